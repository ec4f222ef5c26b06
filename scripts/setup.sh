#!/usr/bin/env bash
# Installs the Debian packages the project needs when they are missing.
# Idempotent: does nothing when everything is there. Uses sudo only when not
# running as root.
#
#   bash scripts/setup.sh [PACKAGE...]   also the Debian packages named (a
#                                        script's own, e.g. scripts/bench.sh's)
set -euo pipefail

packages=(
  # build and tests of the core
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev sqlite3 googletest libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzers
  clang libclang-rt-dev
  # desktop application, its tests and screenshots
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev fonts-noto-cjk
  # the key click and the error sound (QSoundEffect; the package's
  # dependency on libqt6multimedia6 is computed from the program)
  qt6-multimedia-dev
  xvfb xauth xdotool x11-utils imagemagick
  # a window manager for the end-to-end tests that minimise, raise and
  # resize windows
  openbox
  # the screen reader's view in the end-to-end test: a session bus, the
  # AT-SPI bus and registry, and Python's AT-SPI bindings
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  # Qt's own texts (file dialogs, standard buttons) in Japanese
  qt6-translations-l10n
  # the Debian package: dependencies from the binary, desktop entry and
  # AppStream metadata checks, the package's own check
  dpkg-dev desktop-file-utils appstream lintian
  # the start-up benchmark's probe (scripts/startup_probe.c)
  libx11-dev libxdamage-dev
  # classes: libpq for the program, a PostgreSQL server and openssl for the
  # class tests' throwaway cluster and its certificates
  libpq-dev postgresql openssl
  # locale data: the app tests check numbers under a decimal-comma locale
  locales
  # the word lists the built-in courses are made from (scripts/make_courses.py)
  python3 wamerican-small edict mecab-ipadic
)
packages+=("$@")

# Generates de_DE.UTF-8 from the installed locale data (offline) when it is
# missing; the test that needs it skips itself when this is not possible.
comma_locale() {
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    local s=""
    if [ "$(id -u)" -ne 0 ]; then s="sudo"; fi
    $s localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  comma_locale
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
comma_locale
