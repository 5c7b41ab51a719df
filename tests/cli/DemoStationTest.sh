#!/usr/bin/env bash
# scripts/demo-station.sh for a few seconds, not on a terminal (JSON lines): every reader is
# found, every tag read is read once and stored once, nothing fails, the demo ends with
# status 0 and leaves none of its simulators behind.
#   DemoStationTest.sh <demo-station.sh> <build-dir>
set -u
demo=$1
build=$2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
fail() {
  echo "FAIL: $*"
  cat "$out"
  exit 1
}

"$demo" "$build" 5 >"$out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the demo ended with status $status"

for port in COM3 COM4 COM5; do
  grep -q "^{\"event\":\"found\",\"port\":\"$port\"" "$out" || fail "$port was not found"
done
grep -q '^{"event":"summary",.*"failed":0,' "$out" || fail "no summary, or a tag failed"

done_uids=$(sed -n 's/^{"event":"done",.*"uid":"\([0-9A-F]*\)".*/\1/p' "$out" | sort)
[ "$(wc -l <<<"$done_uids")" -ge 3 ] || fail "fewer than three tags read"
[ -z "$(uniq -d <<<"$done_uids")" ] || fail "a tag was read twice"
placed=$(sed -n 's/^  COM[0-9] \([0-9A-F]*\)$/\1/p' "$out" | sort)
[ -z "$(comm -23 <(echo "$done_uids") <(echo "$placed"))" ] || fail "a tag read was never placed"
# The archive list: one run per tag read, each with one read.
stored=$(awk '$1 ~ /^[0-9]+$/ && $2 ~ /^E0/ { print $2, $5 }' "$out" | sort)
[ "$stored" = "$(sed 's/$/ 1/' <<<"$done_uids")" ] || fail "the archive does not hold each tag read once"

for pid in $(sed -n 's/^# kestsim (pid \([0-9]*\)).*/\1/p' "$out"); do
  ! kill -0 "$pid" 2>/dev/null || fail "kestsim $pid still runs"
done
echo "ok: $(wc -l <<<"$done_uids") tags read once each"
