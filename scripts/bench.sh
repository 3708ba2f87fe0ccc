#!/usr/bin/env bash
# Benchmarks. Builds nothing: `make bench` builds first.
#
#   scripts/bench.sh [BUILD] [--e2e | --micro | --quick] [--runs N] [--rounds R]
#                    [--base BASE] [--no-batch]
#
# BUILD defaults to build-bench/. With no switch, runs the micro benchmarks
# (every BUILD/*_bench program, briefly) and then the end-to-end table;
# --micro runs only the micro benchmarks, at their full length; --e2e only
# the table. --runs N: about N timed runs per command (default 30), taken in
# --rounds R rounds (default 5). --base BASE: a build directory of an earlier
# state whose calligo-host is timed beside this one on the same blocks.
# --quick: the end-to-end table only, with 10 runs in 3 rounds (a few
# minutes on a busy machine); --runs and --rounds after it still count.
# --no-batch: leaves out the batch against one process per picture.
#
# The whole table on a quiet machine, in one command: `make bench` (builds
# build-bench/, then runs this script with its defaults).
#
# The end-to-end table times three requests with the same style: the standard
# one-line request, a 200-character, 4-line mixed CJK/Latin request, and that
# text ten times (2000 characters, 40 lines), each served by these processes,
# all timed by hyperfine (-N, no shell) in one run:
#   calligo-host    the host process serving the request from a shared block
#                   (made afresh before every run, outside the timing)
#   caller + host   a caller program creating the block, writing the request,
#                   starting the host and reading the reply
#   ImageMagick     `convert` drawing the same picture from the same font file:
#                   blurred offset shadow, stroke under the face, raw RGBA out
#                   (not for 2000 characters: it takes seconds per run)
#   libass          bench/libass_peer_main.cpp: the same picture as ASS events,
#                   composited into an RGBA canvas of ink box + margin, raw out
#   base host       with --base: the earlier state's calligo-host
#   floor           a process that only starts, initialises fontconfig and
#                   opens the font
#   idle host       calligo-host started on a block that does not exist:
#                   process start, libraries and fontconfig, no request
#   bare start      `true`
# and the same render inside one process, warm and as its first request;
# then, with scripts/bench-batch.sh, `calligo render --batch` of 100 standard
# captions against 100 `calligo render` runs, PNG files written by both, in
# R rounds. It prints ratios, since absolute times drift with the machine's
# load: each is the median over the rounds of the ratio within a round, with
# the range. Results are kept in out/bench/ (hyperfine JSON, the table as
# e2e.txt, pictures, batch.txt).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=build-bench
MODE=both
RUNS=30
ROUNDS=5
BASE=""
BATCH=yes
while [[ $# -gt 0 ]]; do
  case "$1" in
    --e2e) MODE=e2e ;;
    --micro) MODE=micro ;;
    --quick) MODE=e2e; RUNS=10; ROUNDS=3 ;;
    --no-batch) BATCH=no ;;
    --runs)
      [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || { echo "bench: --runs needs a positive number" >&2; exit 2; }
      RUNS=$2
      shift
      ;;
    --rounds)
      [[ $# -ge 2 && "$2" =~ ^[1-9][0-9]*$ ]] || { echo "bench: --rounds needs a positive number" >&2; exit 2; }
      ROUNDS=$2
      shift
      ;;
    --base)
      [[ $# -ge 2 && -x "$2/calligo-host" ]] || { echo "bench: --base needs a build directory with calligo-host" >&2; exit 2; }
      BASE=$2
      shift
      ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "bench: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) BUILD=$1 ;;
  esac
  shift
done
cd "$ROOT"
[[ "$BUILD" = /* ]] || BUILD="$ROOT/$BUILD"
if [[ -n "$BASE" && "$BASE" != /* ]]; then BASE="$ROOT/$BASE"; fi
OUT="$ROOT/out/bench"
mkdir -p "$OUT"
# The fonts the tests see, whatever else is installed: every program below
# finds the same faces.
export FONTCONFIG_FILE="$ROOT/tests/fixtures/fonts.conf"

run_micro() {
  local brief=$1
  shopt -s nullglob
  local programs=("$BUILD"/*_bench)
  shopt -u nullglob
  if [[ ${#programs[@]} -eq 0 ]]; then
    echo "bench: no benchmark programs in $BUILD; run 'make bench'" >&2
    exit 1
  fi
  local extra=()
  [[ $brief == yes ]] && extra=(--benchmark_min_time=0.05)
  for program in "${programs[@]}"; do
    local name
    name=$(basename "$program")
    echo "== $name"
    "$program" --benchmark_out="$OUT/$name.json" --benchmark_out_format=json "${extra[@]}"
  done
}

# ---------------------------------------------------------------- end to end

FONT_FILE=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
STANDARD_TEXT='你好，世界！Hello'
# 200 characters in 4 lines.
LONG_LINES=(
  '春眠不觉晓，处处闻啼鸟。Spring sleep, birds sing at dawn. 夜来风雨'
  '花落知多少。Calligo draws 文字 with stroke and shadow, 一字一格'
  '床前明月光，疑是地上霜。Moonlight on the floor; 举头望明月，低头思故乡'
  'Text effects for all: 红色的字，黑色的边，and a soft 阴影 below.'
)
# The style of both requests: 100 px, red face, black stroke of width 20
# (20/300 em = 6.667 px), shadow 50% black at distance 20 (6.667 px) and 45°
# with blur radius 5, margin 25 (12.5 px each side).
STYLE=(--font 黑体 --size 100 --face '0xFFFF0000' --stroke '0xFF000000:20'
       --shadow '0x80000000:20:45:5' --margin 25)
# The same picture for ImageMagick: pixel sizes at 72 dpi, the text's top
# left at the half margin, the shadow 6.667 * cos 45° = 4.7 px further right
# and down, blurred with sigma = radius / 2 as the host's blur does.
IM_POINTSIZE=100
IM_STROKE=6.667
IM_AT=+12+12
IM_SHADOW_AT=+17+17
IM_SIGMA=2.5

BLOCKS=()
WORK=""
CHILD=""
# Runs a long command in the background and waits for it, so that an
# interrupt is handled at once (and ends the command) rather than after it.
in_background() {
  "$@" &
  CHILD=$!
  local status=0
  wait "$CHILD" || status=$?
  CHILD=""
  return "$status"
}
cleanup() {
  local name
  if [[ -n "$CHILD" ]]; then
    kill "$CHILD" 2>/dev/null || true
    wait "$CHILD" 2>/dev/null || true
  fi
  for name in "${BLOCKS[@]}"; do
    "$BUILD/make_block" --remove "$name" 2>/dev/null || rm -f "/dev/shm/$name"
  done
  if [[ -n "$WORK" ]]; then rm -rf "$WORK"; fi
}

need_tools() {
  local missing=() tool
  TRUE_PROGRAM=$(type -P true || echo /bin/true)
  for tool in hyperfine convert python3; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  if [[ ${#missing[@]} -gt 0 ]]; then
    echo "bench: missing ${missing[*]}; run scripts/install-deps.sh" >&2
    exit 1
  fi
  for tool in calligo calligo-host floor make_block e2e_drive e2e_inprocess libass_peer; do
    if [[ ! -x "$BUILD/$tool" ]]; then
      echo "bench: $BUILD/$tool is missing; run 'make bench'" >&2
      exit 1
    fi
  done
  if [[ ! -r "$FONT_FILE" ]]; then
    echo "bench: $FONT_FILE is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
  if [[ ! -d /dev/shm || ! -w /dev/shm ]]; then
    echo "bench: /dev/shm is not writable" >&2
    exit 1
  fi
}

# time_request KEY TEXT: dumps the request, checks the host's reply, and times
# the commands with hyperfine into $OUT/e2e-KEY-ROUND.json.
time_request() {
  local key=$1 text=$2
  local request="$WORK/$key.req" block="calligo-bench-$$-$key"
  BLOCKS+=("$block")

  "$BUILD/calligo" render --text "$text" "${STYLE[@]}" --dump-request "$request" \
    -o "$OUT/e2e-$key.png" >/dev/null
  printf '%s' "$text" >"$WORK/$key.txt"
  local libass_size
  libass_size=$("$BUILD/libass_peer" "$WORK/$key.txt" "$WORK/$key-libass.raw")
  "$BUILD/make_block" "$block" "$request"
  "$BUILD/calligo-host" "$block"
  local size
  if ! size=$("$BUILD/make_block" --check "$block"); then
    echo "bench: calligo-host wrote no reply for the $key request" >&2
    exit 1
  fi
  local width=${size% *} height=${size#* }
  echo "$width $height" >"$WORK/$key.size"
  # The peer must draw every line: a frame too short for the text cuts
  # lines off, and a picture with fewer lines is cheaper to make.
  local libass_height=${libass_size#* }
  if (( libass_height * 10 < height * 9 )); then
    echo "bench: the libass peer drew ${libass_height} px of the ${height} px picture of the $key request" >&2
    exit 1
  fi

  # ImageMagick reads "\n" in -annotate text as a line break.
  local imtext=${text//$'\r\n'/\\n}
  imtext=${imtext//$'\n'/\\n}
  local convert_cmd="convert -size ${width}x${height} xc:none -font $FONT_FILE"
  convert_cmd+=" -density 72 -pointsize $IM_POINTSIZE -gravity northwest"
  convert_cmd+=" ( +clone -fill '#00000080' -stroke none -annotate $IM_SHADOW_AT '$imtext'"
  convert_cmd+=" -blur 0x$IM_SIGMA ) -composite"
  convert_cmd+=" -fill '#FF0000' -stroke '#000000' -strokewidth $IM_STROKE -annotate $IM_AT '$imtext'"
  convert_cmd+=" -stroke none -annotate $IM_AT '$imtext'"
  convert_cmd+=" -depth 8 RGBA:$WORK/$key-im.raw"

  # The commands take turns in ROUNDS rounds, so that a change in the
  # machine's load while the table is made falls on all of them alike.
  local per_round=$(( (RUNS + ROUNDS - 1) / ROUNDS )) round warmup=3
  local optional=()
  if [[ $key != long2k ]]; then optional+=(--prepare true -n imagemagick "$convert_cmd"); fi
  if [[ -n "$BASE" ]]; then
    optional+=(--prepare "$BUILD/make_block $block $request" -n base-host "$BASE/calligo-host $block")
  fi
  echo "timing the $key request (${width}x${height}): $ROUNDS rounds of $per_round runs per command..." >&2
  : >"$OUT/e2e-$key.log"
  for round in $(seq "$ROUNDS"); do
    in_background hyperfine -N --warmup "$warmup" --runs "$per_round" --style basic \
      --export-json "$OUT/e2e-$key-$round.json" \
      --prepare "$BUILD/make_block $block $request" -n host "$BUILD/calligo-host $block" \
      --prepare true -n drive "$BUILD/e2e_drive $request $BUILD/calligo-host" \
      "${optional[@]}" \
      --prepare true -n libass "$BUILD/libass_peer $WORK/$key.txt $WORK/$key-libass.raw" \
      --prepare true -n floor "$BUILD/floor" \
      --prepare true -n idle-host "$BUILD/calligo-host $block-absent" \
      --prepare true -n start "$TRUE_PROGRAM" \
      >>"$OUT/e2e-$key.log" 2>&1 || {
        cat "$OUT/e2e-$key.log" >&2
        echo "bench: hyperfine failed for the $key request" >&2
        exit 1
      }
    warmup=1
  done
  # The block holds the reply of the last timed run.
  if ! "$BUILD/make_block" --check "$block" >/dev/null; then
    echo "bench: a timed calligo-host run wrote no reply for the $key request" >&2
    exit 1
  fi
  # The peers' pictures next to the host's, to compare by eye.
  if [[ $key != long2k ]]; then
    convert -size "${width}x${height}" -depth 8 "RGBA:$WORK/$key-im.raw" \
      "$OUT/e2e-$key-imagemagick.png"
  fi
  convert -size "${libass_size/ /x}" -depth 8 "RGBA:$WORK/$key-libass.raw" "$OUT/e2e-$key-libass.png"
}

run_e2e() {
  need_tools
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/calligo-bench.XXXXXX")
  trap cleanup EXIT
  trap 'exit 130' INT TERM

  # Builds the font cache of the pinned configuration before anything is timed.
  "$BUILD/floor" || { echo "bench: the floor program found no font" >&2; exit 1; }

  rm -f "$OUT"/e2e-*.json
  local long_text
  long_text=$(printf '%s\n' "${LONG_LINES[@]}")
  local long2k_text="$long_text" i
  for i in 2 3 4 5 6 7 8 9 10; do long2k_text+=$'\n'"$long_text"; done
  time_request standard "$STANDARD_TEXT"
  time_request long "$long_text"
  time_request long2k "$long2k_text"

  echo "timing the in-process runs..." >&2
  in_background "$BUILD/e2e_inprocess" --runs "$((RUNS * 2))" "$WORK/standard.req" "$WORK/long.req" \
    "$WORK/long2k.req" >"$WORK/inprocess.txt"

  if [[ $BATCH == yes ]]; then
    echo "timing the batch against one process per picture: $ROUNDS rounds..." >&2
    in_background bash "$ROOT/scripts/bench-batch.sh" "$BUILD" --count 100 --rounds "$ROUNDS" \
      --json "$WORK/batch.json" >"$OUT/batch.txt" 2>&1 || {
        cat "$OUT/batch.txt" >&2
        echo "bench: the batch benchmark failed" >&2
        exit 1
      }
  fi

  python3 - "$OUT" "$WORK" <<'PY' | tee "$OUT/e2e.txt"
import glob, json, re, statistics, sys
out, work = sys.argv[1], sys.argv[2]
keys = ["standard", "long", "long2k"]
heads = {"standard": "standard (1 line)", "long": "200 chars, 4 lines",
         "long2k": "2000 chars, 40 lines"}

# rounds[k]: one {command: hyperfine result} per round.
rounds = {}
for k in keys:
    rounds[k] = []
    for path in sorted(glob.glob(f"{out}/e2e-{k}-*.json")):
        with open(path) as f:
            rounds[k].append({r["command"]: r for r in json.load(f)["results"]})

def has(k, name):
    return all(name in r for r in rounds[k])

def times(k, name):
    return [t for r in rounds[k] for t in r[name]["times"]]

def cpu_ms(k, name):
    rs = [r[name] for r in rounds[k]]
    n = sum(len(r["times"]) for r in rs)
    return 1000 * sum((r["user"] + r["system"]) * len(r["times"]) for r in rs) / n

def ratio(k, a, b, cpu=False):
    # Median over the rounds of the ratio within each round: the two commands
    # of a ratio ran close together. Wall clock: ratio of medians; cpu: ratio
    # of mean user + system times, which waiting for a busy processor does
    # not inflate.
    def value(r):
        return r["user"] + r["system"] if cpu else r["median"]
    each = [value(r[a]) / value(r[b]) for r in rounds[k]]
    return statistics.median(each), min(each), max(each)

inproc, startup = {}, 0.0
with open(f"{work}/inprocess.txt") as f:
    for line in f:
        m = re.match(r"startup=([\d.]+)", line)
        if m:
            startup = float(m.group(1))
            continue
        parts = line.split()
        k = parts[0].rsplit("/", 1)[-1].removesuffix(".req")
        inproc[k] = {n: float(v) for n, v in (p.split("=") for p in parts[2:])}
size = {k: open(f"{work}/{k}.size").read().split() for k in keys}

rows = [("picture", {k: "x".join(size[k]) for k in keys})]
labels = [("host", "calligo-host process"), ("base-host", "base calligo-host (--base)"),
          ("drive", "caller + host"), ("imagemagick", "ImageMagick convert"),
          ("libass", "libass peer"), ("floor", "floor: start, fontconfig, font"),
          ("idle-host", "calligo-host, no request"), ("start", "bare process start")]
labels = [(n, l) for n, l in labels if any(has(k, n) for k in keys)]
for name, label in labels:
    rows.append((label, {k: f"{1000 * statistics.median(times(k, name)):7.1f} ms"
                            f"  (cpu {cpu_ms(k, name):6.1f})" if has(k, name) else "-"
                         for k in keys}))
rows.append(("in-process render, warm", {k: f"{inproc[k]['median']:7.1f} ms" for k in keys}))
rows.append(("in-process render, first", {k: f"{inproc[k]['first']:7.1f} ms" for k in keys}))

def ratio_cell(k, a, b, verdict, cpu=False):
    if not (has(k, a) and has(k, b)):
        return "-"
    mid, lo, hi = ratio(k, a, b, cpu)
    return f"{mid:5.2f}x [{lo:5.2f}-{hi:5.2f}] {verdict(k, mid)}".rstrip()

# Aims per request: (numerator, denominator, label, {key: largest ratio}).
aims = [("host", "libass", "host / libass", {"standard": 0.5, "long": 0.35, "long2k": 0.5}),
        ("host", "floor", "host / floor", {"standard": 1.0}),
        ("host", "base-host", "host / base host", {"long2k": 0.3}),
        ("imagemagick", "host", "ImageMagick / host", {})]
for cpu in (False, True):
    what = "cpu" if cpu else "wall"
    for a, b, label, aim in aims:
        if not any(has(k, b) for k in keys):
            continue
        note = ", ".join(f"{heads[k].split(' (')[0].split(',')[0]} <= {v}" for k, v in aim.items())
        rows.append((f"{label}, {what}" + (f" (aim {note})" if note else ""),
                     {k: ratio_cell(k, a, b,
                                    lambda k, r, aim=aim: ("ok" if r <= aim[k] else "high")
                                    if k in aim else "", cpu) for k in keys}))

w0 = max(len(r[0]) for r in rows)
w = {k: max(len(heads[k]), *(len(r[1][k]) for r in rows)) for k in keys}
print(f"{'':{w0}}  " + "  ".join(f"{heads[k]:>{w[k]}}" for k in keys))
for label, cells in rows:
    print((f"{label:{w0}}  " + "  ".join(f"{cells[k]:>{w[k]}}" for k in keys)).rstrip())
n = min(len(times(k, name)) for k in keys for name, _ in labels if has(k, name))
print(f"wall-clock medians of {n} runs per command in {len(rounds['standard'])} rounds"
      f" (hyperfine -N); cpu = user + system;")
print("ratios: median [min-max] over the rounds of the ratio within each round (wall: of medians,"
      " cpu: of means);"
      f" platform start-up in process: {startup:.1f} ms")
try:
    with open(f"{work}/batch.json") as f:
        batch = json.load(f)
except FileNotFoundError:
    batch = None
if batch:
    each = [s / b for s, b in zip(batch["single"], batch["batch"])]
    mid = statistics.median(each)
    per = 1000 * statistics.median(batch["batch"]) / batch["count"]
    print(f"batch of {batch['count']} standard captions vs one calligo render per picture (PNG files, wall):"
          f" {mid:5.1f}x [{min(each):.1f}-{max(each):.1f}] {'ok' if mid >= 10 else 'low'} (aim >= 10);"
          f" {per:.1f} ms per picture in the batch, {len(each)} rounds")
PY
}

case "$MODE" in
  micro) run_micro no ;;
  e2e) run_e2e ;;
  both) run_micro yes; echo; run_e2e ;;
esac
