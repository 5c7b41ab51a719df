#!/usr/bin/env bash
# kestsim --help and the kestsim manual page list the same options and the same
# control commands, each with the same arguments.
#   KestsimManualTest.sh <kestsim> <kestsim.1>
set -u
sim=$1
page=$2
[ -f "$page" ] || { echo "FAIL: no manual page $page (is scdoc installed?)"; exit 1; }

help=$("$sim" --help) || { echo "FAIL: kestsim --help did not exit 0"; exit 1; }
# The rendered page: section headings at the margin, each entry a line indented
# by 7 columns directly followed by its description indented further.
manual=$(groff -man -Tascii -P-cbou -rLL=250n "$page" 2>/dev/null) ||
  { echo "FAIL: groff cannot render $page"; exit 1; }

# Entries of one --help block ("options:" or "control commands:"): the text
# before the description column. Placeholders are written <n> there, n here.
help_entries() {
  awk -v block="$1" '
    /^[a-z ]+:$/ { inside = ($0 == block); next }
    /^$/ { inside = 0 }
    inside && /^  [^ ]/ { sub(/^  /, ""); sub(/  .*/, ""); gsub(/[<>]/, ""); print }
  ' <<<"$help" | sort
}
manual_entries() {
  awk -v section="$1" '
    /^[A-Z]/ { inside = ($0 == section); prev = ""; next }
    inside && /^           / && prev != "" { print prev }
    { prev = ($0 ~ /^       [^ ]/) ? substr($0, 8) : "" }
  ' <<<"$manual" | sort
}

fail=0
compare() {
  local what=$1 from_help=$2 from_manual=$3
  if [ -z "$from_help" ] || [ -z "$from_manual" ]; then
    echo "FAIL: no $what found (--help: ${#from_help} chars, manual: ${#from_manual} chars)"
    fail=1
  elif [ "$from_help" != "$from_manual" ]; then
    echo "FAIL: $what differ (< kestsim --help, > manual page):"
    diff <(echo "$from_help") <(echo "$from_manual") | grep '^[<>]'
    fail=1
  else
    echo "ok: $(wc -l <<<"$from_help") $what agree"
  fi
}
compare options "$(help_entries options:)" "$(manual_entries OPTIONS)"
compare "control commands" "$(help_entries 'control commands:')" "$(manual_entries 'CONTROL COMMANDS')"
exit $fail
