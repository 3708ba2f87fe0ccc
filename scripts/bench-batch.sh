#!/usr/bin/env bash
# Batch rendering against one `calligo render` run per picture.
#
#   scripts/bench-batch.sh [BUILD] [--count N] [--rounds R] [--json FILE]
#
# Renders N copies (default 100) of the standard caption (你好，世界！Hello,
# 黑体 100 px, red face, black stroke 20, 50% black shadow at distance 20,
# 45°, blur 5, margin 25) twice per round: once as one `calligo render
# --batch` run, once as N `calligo render` runs through the host. Both write
# PNGs. Prints the median of R rounds (default 3) for each, per picture, and
# the ratio; the two alternate within each round so machine load hits both.
# --json FILE also writes the times of every round there (scripts/bench.sh
# puts the ratio in its table from it).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$ROOT/build
COUNT=100
ROUNDS=3
JSON=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --count) COUNT=$2; shift ;;
    --rounds) ROUNDS=$2; shift ;;
    --json) JSON=$2; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) BUILD=$(cd "$1" && pwd) ;;
  esac
  shift
done
CALLIGO=$BUILD/calligo
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export FONTCONFIG_FILE=$ROOT/tests/fixtures/fonts.conf

TEXT='你好，世界！Hello'
STYLE=(--font 黑体 --size 100 --face '0xFFFF0000' --stroke '0xFF000000:20'
       --shadow '0x80000000:20:45:5' --margin 25)
REQUEST='{"text": "'$TEXT'", "fontInfo": {"faceName": "黑体", "size": 100},
  "styleInfo": {"face": {"color": "0xFFFF0000"}, "stroke": {"enabled": 1, "color": "0xFF000000", "width": 20},
                "shadow": {"enabled": 1, "color": "0x80000000", "width": 20, "angle": 45, "blur": {"radius": 5}}},
  "layoutInfo": {"margin": 25}'
REQUEST=$(echo "$REQUEST" | tr -d '\n')
for i in $(seq -w 1 "$COUNT"); do echo "$REQUEST, \"output\": \"batch/c$i.png\"}"; done > "$WORK/captions.jsonl"

now() { date +%s.%N; }
batch_times=()
single_times=()
for round in $(seq 1 "$ROUNDS"); do
  rm -rf "$WORK/batch" "$WORK/single"; mkdir -p "$WORK/single"
  t0=$(now)
  "$CALLIGO" render --batch "$WORK/captions.jsonl" > "$WORK/batch.txt"
  t1=$(now)
  for i in $(seq -w 1 "$COUNT"); do
    "$CALLIGO" render --text "$TEXT" "${STYLE[@]}" -o "$WORK/single/c$i.png" > /dev/null 2>&1 ||
      { echo "calligo render failed on picture $i" >&2; exit 1; }
  done
  t2=$(now)
  batch_times+=("$(echo "$t1 - $t0" | bc -l)")
  single_times+=("$(echo "$t2 - $t1" | bc -l)")
  echo "round $round: batch $(printf %.3f "${batch_times[-1]}") s, $COUNT runs $(printf %.3f "${single_times[-1]}") s" >&2
done
python3 - "$JSON" "$COUNT" "${#batch_times[@]}" "${batch_times[@]}" "${single_times[@]}" "$(tail -1 "$WORK/batch.txt")" <<'PY'
import json, statistics, sys
out, count, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
batch = [float(x) for x in sys.argv[4:4 + rounds]]
single = [float(x) for x in sys.argv[4 + rounds:4 + 2 * rounds]]
if out:
    with open(out, "w") as f:
        json.dump({"count": count, "batch": batch, "single": single}, f)
b, s = statistics.median(batch), statistics.median(single)
each = [x / y for x, y in zip(single, batch)]
print(f"{count} standard captions, median of {rounds} rounds")
print(f"  calligo render --batch      {b:7.3f} s   {1000 * b / count:6.1f} ms per picture")
print(f"  {count} x calligo render       {s:7.3f} s   {1000 * s / count:6.1f} ms per picture")
print(f"  ratio (runs / batch)        {statistics.median(each):7.1f}x   [{min(each):.1f}-{max(each):.1f}] (aim >= 10)")
print(f"  batch summary: {sys.argv[4 + 2 * rounds]}")
PY
