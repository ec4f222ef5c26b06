#!/usr/bin/env bash
# Types the reading of every built-in Japanese phrase with kanji through a
# fresh fcitx5 + Mozc (ime-harness.sh beside this script, one sandbox per
# phrase, so no phrase learns from another), converts it with one Space and
# commits the first candidate with Return; lists the phrases whose commit is
# not the phrase as written and fails when there is any. Exit 77 (skipped)
# when the harness's tools are not installed:
#   apt-get install xvfb xdotool dbus-daemon fcitx5 fcitx5-mozc fcitx5-frontend-qt6
#
# usage: check_phrases.sh PHRASE_GUIDES IME_PROBE [CATEGORY.txt]
#   PHRASE_GUIDES, IME_PROBE: the build's tests/ime programs
#   CATEGORY.txt: default problems/10_日常のフレーズ_phrases.txt
# environment: CHECK_PHRASES_JOBS  phrases typed at once (default 4)
#              CHECK_PHRASES_OUT   folder for the harness output, kept (without
#                                  it a new one, removed when every phrase passes)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
guides=${1:?usage: check_phrases.sh PHRASE_GUIDES IME_PROBE [CATEGORY.txt]}
probe=${2:?usage: check_phrases.sh PHRASE_GUIDES IME_PROBE [CATEGORY.txt]}
category=${3:-$here/../../problems/10_日常のフレーズ_phrases.txt}
jobs=${CHECK_PHRASES_JOBS:-4}

for tool in Xvfb xdotool dbus-daemon fcitx5 fcitx5-remote unshare; do
  command -v "$tool" >/dev/null || { echo "check_phrases: skipped: $tool is not installed"; exit 77; }
done
[[ -x /usr/lib/mozc/mozc_server ]] || { echo "check_phrases: skipped: fcitx5-mozc is not installed"; exit 77; }
compgen -G "/usr/lib/*/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so" >/dev/null ||
  { echo "check_phrases: skipped: fcitx5-frontend-qt6 is not installed"; exit 77; }
unshare --user --map-root-user true 2>/dev/null ||
  { echo "check_phrases: skipped: user namespaces are not allowed here"; exit 77; }

out=${CHECK_PHRASES_OUT:-$(mktemp -d /tmp/check-phrases.XXXXXX)}
mkdir -p "$out"
"$guides" "$category" >"$out/guides.tsv" || { echo "check_phrases: cannot list the phrases of $category"; exit 1; }

# One phrase: "N<TAB>text<TAB>guide" -> the file N.result "text<TAB>commit".
# The probe runs on the harness's X server whatever platform the caller
# chose (the tests run offscreen).
type_one() {
  local n=$1 text=$2 guide=$3 try
  # A harness that could not set itself up (an X server that failed to start
  # on a busy machine, an input context that never came) says FAIL in its
  # log: that is no answer about the phrase, so it is run again.
  for try in 1 2 3; do
    rm -rf "${out:?}/$n"
    "$here/ime-harness.sh" -o "$out/$n" -e 'im mozc' -e "type $guide" -e 'key space' -e 'key Return' \
      -- env QT_QPA_PLATFORM=xcb "$probe" >"$out/$n.log" 2>&1
    grep -q 'FAIL:' "$out/$n/harness.log" 2>/dev/null || break
    if ((try == 3)); then
      printf '%s\t%s\n' "$text" "(the harness could not run: $out/$n/harness.log)" >"$out/$n.result"
      return
    fi
    sleep 1
  done
  local commit
  commit=$(sed -n 's/^COMMIT //p' "$out/$n/program.out" 2>/dev/null | tr -d '\n')
  printf '%s\t%s\n' "$text" "$commit" >"$out/$n.result"
}
export -f type_one
export here out probe

awk -F'\t' '{ printf "%d\t%s\t%s\n", NR, $1, $2 }' "$out/guides.tsv" |
  xargs -d '\n' -P "$jobs" -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r n text guide <<<"$1"; type_one "$n" "$text" "$guide"' _ {}

total=$(wc -l <"$out/guides.tsv")
bad=0
for ((n = 1; n <= total; n++)); do
  IFS=$'\t' read -r text commit <"$out/$n.result" || { echo "phrase $n: no result (see $out/$n.log)"; bad=$((bad + 1)); continue; }
  if [[ $commit != "$text" ]]; then
    guide=$(sed -n "${n}p" "$out/guides.tsv" | cut -f2)
    printf 'NOT FIRST CANDIDATE: %s  (typed %s, got %s)\n' "$text" "$guide" "${commit:-nothing}"
    bad=$((bad + 1))
  fi
done
if ((bad == 0)) && [[ -z ${CHECK_PHRASES_OUT:-} ]]; then
  rm -rf "$out" # nothing to look at
  echo "check_phrases: all $total phrases come out as written with the first candidate"
  exit 0
fi
echo "check_phrases: $((total - bad)) of $total phrases come out as written with the first candidate (output in $out)"
((bad == 0))
