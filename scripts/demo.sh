#!/usr/bin/env bash
# Renders the demo with the calligo command in BUILD (default build/): the
# standard request (out/demo.png), a labelled contact sheet of every layer
# and layout feature (out/gallery.png) and each tile alone (out/examples/).
# It also renders the README's "Text of every script" pairs: calligo beside
# pango-view (out/examples/script_*.png, pango_*.png).
# It writes under out/ only (or OUT=DIR): a demo run leaves the tracked tree
# as it was. --docs then copies the pictures whose pixels changed over the
# ones the README shows (docs/gallery.png, docs/examples/): `make
# docs-pictures` does that, on purpose, when the pictures should change.
# Builds nothing: `make demo` builds first. Every picture and every label on
# the sheet is rendered by calligo itself; ImageMagick only places the tiles.
set -euo pipefail

BUILD=build
DOCS=0
for arg in "$@"; do
  case $arg in
    --docs) DOCS=1 ;;
    *) BUILD=$arg ;;
  esac
done
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
OUT=${OUT:-out}
CALLIGO="$BUILD/calligo"
if [[ ! -x "$CALLIGO" ]]; then
  echo "demo: $CALLIGO is missing; run 'make demo' (it builds first)" >&2
  exit 1
fi
for tool in convert montage compare; do
  command -v "$tool" >/dev/null || { echo "demo: ImageMagick's $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
command -v pango-view >/dev/null ||
  { echo "demo: pango-view is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT/examples"

# calligo's report (FILE: WxH) is left out; a failure's message is shown.
render() {
  local messages
  if ! messages=$("$CALLIGO" render "$@" 2>&1); then
    echo "$messages" >&2
    return 1
  fi
}

# The standard request.
render --text '你好，世界！Hello' --font 黑体 --size 100 --face red --stroke black:20 \
  --shadow '#00000080:20:45:5' --margin 25 -o "$OUT/demo.png"
cp "$OUT/demo.png" "$OUT/examples/standard.png"
echo "$OUT/demo.png"

# The README's first command, and a title card on a fixed canvas.
render '你好' --background white -o "$OUT/examples/hello.png"
render 'Calligo' --font 'DejaVu Serif' --bold --size 200 --face white --stroke '#5A2A00':20 \
  --shadow 'rgba(0,0,0,0.5):20:45:6' --canvas 640x240 --gravity center --background '#1D2B53' --fit \
  -o "$OUT/examples/card.png"

# Text of every script: calligo's whole-text mode beside an independent
# layout, pango-view, with the same text, font, pixel size and margin (10 px
# a side: calligo's --margin is the sum of both sides), black on white.
# pango-view is told not to hint and to place glyphs at fractions of a
# pixel, as calligo does.
# script NAME FONT SIZE TEXT [-- CALLIGO-OPTIONS [-- PANGO-VIEW-OPTIONS]]
# writes examples/script_NAME.png (calligo) and examples/pango_NAME.png.
script() {
  local name=$1 font=$2 size=$3 text=$4
  shift 4
  local ours=() theirs=()
  [[ ${1-} == -- ]] && shift
  while (($#)) && [[ $1 != -- ]]; do ours+=("$1"); shift; done
  [[ ${1-} == -- ]] && shift
  theirs=("$@")
  render --text "$text" --whole-text --font "$font" --size "$size" --face black \
    --background white --margin 20 "${ours[@]}" -o "$OUT/examples/script_$name.png"
  pango-view --no-display --pixels --hinting=none --hint-metrics=off --subpixel-positions \
    --margin=10 --font="$font ${size}px" --text="$text" "${theirs[@]}" \
    -o "$OUT/examples/pango_$name.png" >/dev/null
}
script arabic 'DejaVu Sans' 48 'السلام عليكم'
script hebrew 'DejaVu Sans' 48 'שלום עולם (1)'
script mixed 'DejaVu Sans' 48 'abc שלום 123'
script devanagari 'Lohit Devanagari' 48 'नमस्ते दुनिया'
script kerned 'DejaVu Serif' 48 'AVATAR WAVE Tyo office'
PARAGRAPH='Whole text wraps at word boundaries and justify widens the spaces of every wrapped line.'
script paragraph 'DejaVu Sans' 28 "$PARAGRAPH" -- --fit wrap:360x300 --align justify -- --width=360 --justify
# The same code points in the forms of two languages, from one CJK font.
script lang_ja 'Noto Sans CJK SC' 64 '直骨海' -- --lang ja -- --language=ja
script lang_zh 'Noto Sans CJK SC' 64 '直骨海' -- --lang zh-Hans -- --language=zh-cn
# A title card: the sentence re-wrapped to the largest size that fits.
render --text 'A title card picks the largest size at which the wrapped text fits' --whole-text \
  --font 'DejaVu Serif' --size 200 --face white --stroke '#1D2B53':12 --background '#3A6EA5' \
  --canvas 640x360 --fit --margin 30 -o "$OUT/examples/script_card.png"

CARD='#F3EFE6'
INK='#2B2B2B'
TILE_W=440
PIC_H=200

# tile NAME TITLE OPTIONS-SHOWN -- calligo render arguments...
# A tile is the picture centred on a card, with its title and the options
# that made it written underneath.
TILES=()
tile() {
  local name=$1 title=$2 shown=$3
  shift 4
  render "$@" -o "$WORK/$name.png"
  cp "$WORK/$name.png" "$OUT/examples/$name.png"
  render --text "$title" --font 'DejaVu Sans' --bold --size 21 --face "$INK" --margin 4 --whole-text \
    -o "$WORK/$name-title.png"
  render --text "$shown" --font 'DejaVu Sans Mono' --size 15 --face '#6A5F4F' --margin 4 --whole-text \
    -o "$WORK/$name-shown.png"
  convert "$WORK/$name.png" -resize "$((TILE_W - 20))x$((PIC_H - 10))>" \
    -background "$CARD" -gravity center -extent "${TILE_W}x${PIC_H}" "$WORK/$name-pic.png"
  convert "$WORK/$name-title.png" -resize "$((TILE_W - 16))x>" -background "$CARD" -gravity center \
    -extent "${TILE_W}x30" "$WORK/$name-t.png"
  convert "$WORK/$name-shown.png" -resize "$((TILE_W - 16))x>" -background "$CARD" -gravity center \
    -extent "${TILE_W}x26" "$WORK/$name-s.png"
  convert "$WORK/$name-pic.png" "$WORK/$name-t.png" "$WORK/$name-s.png" -background "$CARD" -append \
    -gravity south -splice 0x8 "$WORK/$name-tile.png"
  TILES+=("$WORK/$name-tile.png")
}

T='你好 Calligo'
UNEVEN=$'Calligo 文字\n排版\nlays text out'
WRAPPED='Calligo 排版 lays text out by hand'

# Layers, back to front.
tile face 'Face' '--face crimson' -- --text "$T" --face crimson
tile stroke 'Stroke' '--stroke black:20' -- --text "$T" --face gold --stroke black:20
tile outer 'Outer stroke' '--outer-stroke orange:80:2 --margin 40' -- --text "$T" --face white --stroke black:16 --outer-stroke orange:80:2 --margin 40
tile hollow 'Hollow face' '--hollow --stroke navy:16' -- --text "$T" --hollow --stroke navy:16
tile shadow45 'Shadow at 45°' '--shadow #00000080:30:45:5 --margin 40' -- --text "$T" --face '#E03020' --stroke black:12 --shadow '#00000080:30:45:5' --margin 40
tile shadow135 'Shadow at 135°' '--shadow #203080A0:30:135:3 --margin 40' -- --text "$T" --face '#F0C020' --stroke '#203080':12 --shadow '#203080A0:30:135:3' --margin 40
tile shadow270 'Shadow at 270°, unblurred' '--shadow #F07060:40:270:0 --margin 40' -- --text "$T" --face white --stroke teal:12 --shadow '#F07060:40:270:0' --margin 40
tile blur 'Final blur' '--blur 4' -- --text "$T" --face '#3060D0' --stroke white:16 --blur 4
tile background 'Background' '--background #1D2B53' -- --text "$T" --face '#FFEC27' --background '#1D2B53'
# Layout.
tile vertical 'Vertical' '--vertical' -- --text '竖排文字 Text' --vertical --face '#8B0000' --stroke white:12 --size 60
tile vertical_lines 'Vertical columns, right to left' '--vertical --rtl --chars-per-line 5' -- --text '春眠不觉晓处处闻啼鸟' --vertical --rtl --chars-per-line 5 --face black --size 56
tile rtl 'Right to left' '--rtl' -- --text 'Calligo 你好' --rtl --face '#6B3FA0' --stroke white:12
tile near 'Align near' '--align near' -- --text "$UNEVEN" --align near --face black --size 56
tile center 'Align center' '--align center' -- --text "$UNEVEN" --align center --face black --size 56
tile far 'Align far' '--align far' -- --text "$UNEVEN" --align far --face black --size 56
tile justify 'Justify: wrapped lines fill the longest' '--chars-per-line 10 --align justify' -- --text "$WRAPPED" --chars-per-line 10 --align justify --face black --size 44
tile distribute 'Distribute: every line fills it' '--chars-per-line 10 --align distribute' -- --text "$WRAPPED" --chars-per-line 10 --align distribute --face black --size 44
tile spacing 'Character and line spacing' '--char-spacing 16 --line-spacing 20' -- --text "$UNEVEN" --char-spacing 16 --line-spacing 20 --face black --size 44
tile fit_scale 'Fit: scale into 400×80 px' '--fit scale:400x80' -- --text '春眠不觉晓 处处闻啼鸟' --fit scale:400x80 --face '#005F5F' --background '#DCEFEF'
tile fit_wrap 'Fit: wrap into 300×200 px, stretched' '--fit wrap:300x200 --stretch --size 50' -- --text '春眠不觉晓处处闻啼鸟夜来风雨' --fit wrap:300x200 --stretch --size 50 --face '#5F005F' --background '#EFDCEF'
tile whole 'Whole text, italic' '--whole-text --italic --font "DejaVu Serif"' -- --text 'Whole-text shaping: ffi fl' --whole-text --italic --font 'DejaVu Serif' --size 60 --face black --stroke '#C0C0C0':10

# The heading, also rendered by calligo.
render --text 'Calligo' --font 'DejaVu Serif' --bold --size 110 --face '#FFF4D6' --stroke '#5A2A00':24 \
  --outer-stroke '#E0A030:90:2' --shadow '#00000070:40:60:6' --margin 60 -o "$WORK/heading.png"
render --text 'styled text in, pixels out — every picture and label on this sheet is rendered by calligo' \
  --font 'DejaVu Sans' --size 22 --face '#5A4A3A' --margin 4 -o "$WORK/subheading.png"

montage "${TILES[@]}" -tile 3x -geometry +10+10 -background '#DDD6C8' "$WORK/grid.png"
GRID_W=$(identify -format '%w' "$WORK/grid.png")
# +repage: the appended picture must not keep the heading's page size, which
# -extent would otherwise take for the height and cut the subheading off.
convert "$WORK/heading.png" "$WORK/subheading.png" -background '#DDD6C8' -gravity center -append \
  +repage -extent "${GRID_W}x" "$WORK/head.png"
convert "$WORK/head.png" "$WORK/grid.png" -background '#DDD6C8' -gravity center -append \
  -bordercolor '#DDD6C8' -border 12 "$OUT/gallery.png"
echo "$OUT/gallery.png"

# A picture whose pixels did not change keeps its file: encoders and
# ImageMagick's metadata change bytes without changing the picture.
publish() {
  local from=$1 to=$2
  if [[ -f $to ]] && [[ $(compare -metric AE "$from" "$to" null: 2>&1) == 0 ]]; then return; fi
  cp "$from" "$to"
  echo "$to"
}
if ((DOCS)); then
  mkdir -p docs/examples
  publish "$OUT/gallery.png" docs/gallery.png
  for picture in "$OUT"/examples/*.png; do publish "$picture" "docs/examples/${picture##*/}"; done
fi
