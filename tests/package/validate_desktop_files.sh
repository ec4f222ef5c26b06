#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate and the AppStream metadata
# passes appstreamcli validate (without the network: the screenshot's and
# the home page's addresses are not fetched).
#
#   validate_desktop_files.sh DESKTOP_ENTRY METAINFO
#
# Exit status 77 (skipped) when either tool is missing.
set -uo pipefail
desktop=${1:?usage: validate_desktop_files.sh DESKTOP_ENTRY METAINFO}
metainfo=${2:?usage: validate_desktop_files.sh DESKTOP_ENTRY METAINFO}

for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    echo "desktop files: SKIPPED: '$tool' is missing (bash scripts/setup.sh installs it)"
    exit 77
  fi
done

status=0
desktop-file-validate "$desktop" || status=1
appstreamcli validate --no-net --pedantic --explain "$metainfo" || status=1
exit $status
