#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate and the AppStream metadata
# passes appstreamcli validate --pedantic with no remark at all (without the
# network); both are named by the metadata's id, which its launchable names.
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
out=$(appstreamcli validate --no-net --pedantic --explain "$metainfo" 2>&1) || status=1
echo "$out"
# A pedantic or informational remark still lets the validation succeed.
if grep -q '^[EWIP]: ' <<<"$out"; then
  echo "desktop files: FAILED: appstreamcli has remarks on $metainfo"
  status=1
fi

id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
for name in "$(basename "$desktop")" "$launchable"; do
  if [ "$name" != "$id.desktop" ]; then
    echo "desktop files: FAILED: '$name' is not named by the id '$id'"
    status=1
  fi
done
if [ "$(basename "$metainfo")" != "$id.metainfo.xml" ]; then
  echo "desktop files: FAILED: $(basename "$metainfo") is not named by the id '$id'"
  status=1
fi
exit $status
