#!/usr/bin/env bash
# Runs every benchmark program in BUILD (default build-bench/) with the test
# fonts pinned, printing the tables and keeping JSON results in out/bench/.
# Builds nothing: `make bench` builds first.
set -euo pipefail

BUILD=${1:-build-bench}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
mkdir -p out/bench
export FONTCONFIG_FILE="$ROOT/tests/fixtures/fonts.conf"

shopt -s nullglob
programs=("$BUILD"/*_bench)
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "bench: no benchmark programs in $BUILD; run 'make bench'" >&2
  exit 1
fi
for program in "${programs[@]}"; do
  name=$(basename "$program")
  echo "== $name"
  "$program" --benchmark_out="out/bench/$name.json" --benchmark_out_format=json
done
