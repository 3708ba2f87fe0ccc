#!/usr/bin/env bash
# Two builds side by side: in-process render time of the standard request
# through the C API, and batch time per picture.
#
#   scripts/bench-compare.sh BASE [BUILD] [--rounds R] [--runs N] [--count N]
#
# BASE and BUILD (default build/) are build directories, each with
# lib/libcalligo.so and calligo. Each round times both builds, in turns whose
# order alternates from round to round, so a change in the machine's load
# falls on both alike:
#   C API    bench/capi_render_time.c (compiled here) opens the build's
#            library and renders the standard request (你好，世界！Hello, 黑体
#            100 px, red face, black stroke 20, shadow 50% black at 20 and
#            45° with blur 5, margin 25) once, then N times (default 40):
#            median wall time of one render and processor time per render
#   batch    `calligo render --batch` of that request COUNT times (default
#            50) into PNG files: wall time and the processor time of the
#            command and its workers, per picture
# and prints, over R rounds (default 7), the median [min-max] of the ratio
# BASE / BUILD within each round (above 1: BUILD is faster), the medians of
# the times, and the load average before and after.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BASE=""
BUILD=$ROOT/build
ROUNDS=7
RUNS=40
COUNT=50
number() { [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || { echo "bench-compare: $1 needs a positive number" >&2; exit 2; }; }
while [[ $# -gt 0 ]]; do
  case "$1" in
    --rounds) number "$@"; ROUNDS=$2; shift ;;
    --runs) number "$@"; RUNS=$2; shift ;;
    --count) number "$@"; COUNT=$2; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench-compare: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) if [[ -z "$BASE" ]]; then BASE=$1; else BUILD=$1; fi ;;
  esac
  shift
done
[[ -n "$BASE" ]] || { echo "bench-compare: name the BASE build directory (see --help)" >&2; exit 2; }
for dir in "$BASE" "$BUILD"; do
  for file in lib/libcalligo.so calligo; do
    [[ -e "$dir/$file" ]] || { echo "bench-compare: $dir/$file is missing" >&2; exit 2; }
  done
done
WORK=$(mktemp -d "${TMPDIR:-/tmp}/calligo-compare.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export FONTCONFIG_FILE=$ROOT/tests/fixtures/fonts.conf
cc -O2 -std=gnu11 -I"$ROOT/include" "$ROOT/bench/capi_render_time.c" -ldl -o "$WORK/capi_render_time"

python3 - "$WORK" "$(cd "$BASE" && pwd)" "$(cd "$BUILD" && pwd)" "$ROUNDS" "$RUNS" "$COUNT" <<'PY'
import json, os, resource, statistics, subprocess, sys, time
work, base, build = sys.argv[1:4]
rounds, runs, count = map(int, sys.argv[4:7])
request = {"text": "你好，世界！Hello", "fontInfo": {"faceName": "黑体", "size": 100},
           "styleInfo": {"face": {"color": "0xFFFF0000"},
                         "stroke": {"enabled": 1, "color": "0xFF000000", "width": 20},
                         "shadow": {"enabled": 1, "color": "0x80000000", "width": 20,
                                    "angle": 45, "blur": {"radius": 5}}},
           "layoutInfo": {"margin": 25}}
with open(f"{work}/standard.json", "w") as f:
    json.dump(request, f, ensure_ascii=False)
with open(f"{work}/captions.jsonl", "w") as f:
    for i in range(count):
        f.write(json.dumps(dict(request, output=f"out/c{i:04d}.png"), ensure_ascii=False) + "\n")

sides = {"base": base, "build": build}
env = {}
for name in sides:
    os.makedirs(f"{work}/{name}/cache", exist_ok=True)
    env[name] = dict(os.environ, XDG_CACHE_HOME=f"{work}/{name}/cache")

def capi(name):
    out = subprocess.run([f"{work}/capi_render_time", f"{sides[name]}/lib/libcalligo.so",
                          f"{work}/standard.json", str(runs)], env=env[name], check=True,
                         capture_output=True, text=True).stdout
    return {k: float(v) for k, v in (p.split("=") for p in out.split())}

def batch(name):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.monotonic()
    subprocess.run([f"{sides[name]}/calligo", "render", "--batch", f"{work}/captions.jsonl"],
                   cwd=f"{work}/{name}", env=env[name], check=True, stdout=subprocess.DEVNULL)
    wall = time.monotonic() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return {"wall": 1000 * wall / count, "cpu": 1000 * cpu / count}

def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])

load_before = load()
for name in sides:  # fonts, caches and the font index before anything is timed
    capi(name)
    batch(name)
results = {name: [] for name in sides}
for r in range(rounds):
    for name in (["base", "build"] if r % 2 == 0 else ["build", "base"]):
        c, b = capi(name), batch(name)
        results[name].append({"capi wall": c["median"], "capi cpu": c["cpu"],
                              "batch wall": b["wall"], "batch cpu": b["cpu"]})
    print(f"round {r + 1}: " + ", ".join(
        f"{n} capi {results[n][-1]['capi wall']:.2f} ms batch {results[n][-1]['batch wall']:.2f} ms"
        for n in sides), file=sys.stderr)
load_after = load()

print(f"base:  {base}\nbuild: {build}")
print(f"{rounds} rounds; C API: {runs} renders per round; batch: {count} pictures per round;"
      f" {os.cpu_count()} processors, load average {load_before} before, {load_after} after")
print(f"{'per render / per picture':28} {'base ms':>9} {'build ms':>9}   base/build: median [min-max]")
labels = {"capi wall": "C API render, wall (median)", "capi cpu": "C API render, processor",
          "batch wall": "batch picture, wall", "batch cpu": "batch picture, processor"}
for key, label in labels.items():
    b = statistics.median(x[key] for x in results["base"])
    n = statistics.median(x[key] for x in results["build"])
    ratios = [x[key] / y[key] for x, y in zip(results["base"], results["build"])]
    print(f"{label:28} {b:9.2f} {n:9.2f}   {statistics.median(ratios):5.2f}x"
          f" [{min(ratios):.2f}-{max(ratios):.2f}]")
PY
