#!/usr/bin/env bash
# tmxctl's bash completion as bash runs it: the script parses, registers itself for tmxctl,
# and offers for each command line what tmxctl takes there.
#   CompletionTest.sh <completion script>
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

bash -n "$script" || {
  echo "FAIL: $script does not parse"
  exit 1
}
# shellcheck source=/dev/null
. "$script"
complete -p tmxctl | grep -q -- '-F _tmxctl tmxctl' || {
  echo "FAIL: the script registers no completion for tmxctl"
  exit 1
}

touch "$work/run.csv" "$work/run.json" "$work/my notes.txt"
mkdir "$work/data"

# The words offered for a command line whose last word is being typed, sorted, one a line.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tmxctl
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# expect <context> <expected words, blank-separated, or -> -- <command line...>
expect() {
  local context=$1 want=$2
  shift 3
  local got
  got=$(offered "$@" | tr '\n' ' ' | sed 's/ $//')
  [ "$want" = - ] && want=
  want=$(tr ' ' '\n' <<<"$want" | sort | tr '\n' ' ' | sed 's/^ //; s/ $//')
  if [ "$got" != "$want" ]; then
    echo "FAIL: $context: '$*'"
    echo "  expected: $want"
    echo "  offered:  $got"
    failures=$((failures + 1))
  fi
}

expect "the subcommands" "scan read inventory reader-default status stop calibrate start archive ports serve station" \
  -- tmxctl ''
expect "subcommands by their start" "start station status stop" -- tmxctl st
expect "behind global options and their values" "read reader-default" -- tmxctl --port COM3 -q rea
expect "archive's subcommands" "list show import export sync compare" -- tmxctl archive ''
expect "archive's behind the program's --archive" "show sync" -- tmxctl --archive x.sqlite archive s
expect "read's options behind one with its value" "--report" -- tmxctl read --dump run.csv --re
expect "read's --force" "--force" -- tmxctl read --fo
expect "start's options" "--mode" -- tmxctl start --mo
expect "start's --force" "--force" -- tmxctl start --fo
expect "compare's options" "--plot --plot-size" -- tmxctl archive compare 1 2 --pl
expect "show's options" "--read --report" -- tmxctl archive show 1 --re
expect "list's options" "--uid --unsent" -- tmxctl archive list --u
expect "a command without options of its own: the program's" "--timeout --trace" -- tmxctl scan --t
expect "--mode's values" "continuous outband" -- tmxctl start --mode ''
expect "--temperature's values" "on off" -- tmxctl start --temperature ''
expect "--touch's values" "off" -- tmxctl start --touch of
expect "--port's COM names" "COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM8 COM9" -- tmxctl --port ''
expect "a number to type: nothing" "-" -- tmxctl start --interval ''
expect "an output file" "$work/run.csv $work/run.json" -- tmxctl read --csv "$work/run"
expect "a folder on the way to a file" "$work/data" -- tmxctl read --pdf "$work/da"
expect "read's --json takes a file" "$work/run.json" -- tmxctl read --json "$work/run.j"
expect "the program's --json takes none" "scan" -- tmxctl --json sca
expect "dumps to import" "$work/my notes.txt" -- tmxctl archive import "$work/my"
expect "a run number: nothing" "-" -- tmxctl archive show ''
expect "serve's options" "--listen" -- tmxctl serve --l
expect "an address to type: nothing" "-" -- tmxctl serve --listen ''
expect "station's subcommands" "read start" -- tmxctl --port COM3 station ''
expect "station read's options behind --poll and its value" "--report" -- tmxctl station read --poll 200 --again --re
expect "station start's options" "--poll --port --preset" -- tmxctl station start --p
expect "--events' value" "json" -- tmxctl station read --events ''
expect "serve's token file" "$work/run.csv $work/run.json" -- tmxctl serve --token-file "$work/run"

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "completion: passed"
