#!/usr/bin/env bash
# Installs what is missing, builds the application in build/app and starts
# it from the build tree (the built-in exercises come from problems/).
# Arguments are passed to the program, e.g. `bash scripts/run.sh -TCLanguage en`.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build/app -G Ninja -DTAPPORA_BUILD_APP=ON >/dev/null
cmake --build build/app --target tappora
exec build/app/app/tappora "$@"
