#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR SECONDS: runs each fuzz target for SECONDS, one after
# the other on one core. fuzz/run.sh BUILD_DIR --ci: the same with a fixed seed
# and a fixed number of runs (about a minute each), so that CI repeats exactly
# the same inputs every time and only a regression turns it red. Inputs come
# from the seeds the caller library writes, the saved
# regression inputs and the corpus kept in BUILD_DIR from earlier runs.
# Exits non-zero when a target found an input that crashes, leaks, hangs or
# fails a reply check; the input is left in BUILD_DIR/artifacts/ and belongs
# in fuzz/regressions/ (fuzz/font-regressions/ for the font target) once fixed.
set -uo pipefail
build=${1:?build directory}
seconds=${2:?seconds per target, or --ci}
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$build/seeds" "$build/font-seeds" "$build/artifacts"
"$build/calligo-fuzz-seeds" "$build/seeds" >/dev/null || exit 1
"$build/calligo-font-seeds" "$build/font-seeds" >/dev/null || exit 1

# fontconfig's lifetime patterns are not leaks (see tests/lsan.supp).
export LSAN_OPTIONS="suppressions=$here/../tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# The whole run resolves fonts, and keeps their index here rather than in
# the user's cache.
export XDG_CACHE_HOME="$build/font-index-cache"

# Per target: input size cap, per-input time-out (s), memory cap (MiB). The
# whole run may legitimately make a bitmap of up to 2^28 pixels (1 GiB), so
# its caps leave room for one. Every saved input and seed takes well under a
# second under the sanitizers (pens millions of pixels wide included); mutated
# inputs that paint large canvases take a few seconds of processor time under
# the instrumentation, more on a loaded machine, so a run of 20 s is a hang.
declare -A options=(
  [request_reader_fuzzer]="-max_len=16384 -timeout=5 -rss_limit_mb=1024"
  [request_run_fuzzer]="-max_len=4096 -timeout=20 -rss_limit_mb=3072 -malloc_limit_mb=2048"
  [font_file_fuzzer]="-max_len=65536 -timeout=10 -rss_limit_mb=2048"
)
# Per target: seed folders, saved regressions, and a dictionary if any.
declare -A inputs=(
  [request_reader_fuzzer]="$build/seeds $here/regressions -dict=$here/request.dict"
  [request_run_fuzzer]="$build/seeds $here/regressions -dict=$here/request.dict"
  [font_file_fuzzer]="$build/font-seeds $here/font-regressions"
)

# Runs per target under --ci: about a minute each on this kind of machine.
declare -A ci_runs=(
  [request_reader_fuzzer]=2000000
  [request_run_fuzzer]=8000
  [font_file_fuzzer]=20000
)

status=0
for target in request_reader_fuzzer request_run_fuzzer font_file_fuzzer; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  if [ "$seconds" = "--ci" ]; then
    budget="-seed=1 -runs=${ci_runs[$target]}"
    echo "== $target: ${ci_runs[$target]} runs from seed 1"
  else
    budget="-max_total_time=$seconds"
    echo "== $target: $seconds s"
  fi
  # shellcheck disable=SC2086
  "$build/$target" ${options[$target]} $budget -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" ${inputs[$target]} 2>"$build/$target.log"
  rc=$?
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log"
  if [ $rc -ne 0 ]; then
    echo "!! $target stopped with $rc; the input is in $build/artifacts/, the log in $build/$target.log"
    grep -E 'ERROR|SUMMARY|fuzz check failed' "$build/$target.log" | head -5
    status=1
  fi
done
exit $status
