#!/usr/bin/env bash
# `make demo` leaves the tracked tree as it was: scripts/demo.sh runs in a
# scratch copy of the tree, with stand-ins for calligo and ImageMagick that
# create each file they are told to write, and afterwards every new file lies
# under out/. Only --docs (make docs-pictures) writes into docs/.
# Usage: demo_writes_only_out_test.sh SOURCE_DIR
set -euo pipefail

SOURCE=$1
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
TREE=$SCRATCH/tree
mkdir -p "$TREE/scripts" "$TREE/docs/examples" "$SCRATCH/bin" "$SCRATCH/build"
cp "$SOURCE/scripts/demo.sh" "$TREE/scripts/"

# calligo and pango-view: write the file after -o. (POSIX sh: the stand-ins
# run some 190 times per demo, and sh starts faster than bash.)
cat >"$SCRATCH/build/calligo" <<'STUB'
#!/bin/sh
previous=
for word in "$@"; do
  if [ "$previous" = -o ]; then printf 'picture' >"$word"; fi
  previous=$word
done
STUB
# convert and montage write their last argument; identify names a width.
cat >"$SCRATCH/bin/convert" <<'STUB'
#!/bin/sh
for last in "$@"; do :; done
printf 'picture' >"$last"
STUB
cp "$SCRATCH/bin/convert" "$SCRATCH/bin/montage"
printf '#!/bin/sh\necho 100\n' >"$SCRATCH/bin/identify"
# compare: every picture differs from the one in docs/.
printf '#!/bin/sh\necho 1 >&2\n' >"$SCRATCH/bin/compare"
cp "$SCRATCH/build/calligo" "$SCRATCH/bin/pango-view"
chmod +x "$SCRATCH/build/calligo" "$SCRATCH/bin/"*

new_files() { (cd "$TREE" && find . -type f ! -path ./scripts/demo.sh | sed 's|^\./||' | sort); }

(cd "$SCRATCH" && PATH="$SCRATCH/bin:$PATH" bash "$TREE/scripts/demo.sh" "$SCRATCH/build" >/dev/null)
outside=$(new_files | grep -v '^out/' || true)
if [[ -n $outside ]]; then
  echo "FAIL: make demo wrote outside out/:" >&2
  echo "$outside" >&2
  exit 1
fi
for expected in out/demo.png out/gallery.png out/examples/standard.png; do
  [[ -f $TREE/$expected ]] || { echo "FAIL: the demo did not write $expected" >&2; exit 1; }
done

(cd "$SCRATCH" && PATH="$SCRATCH/bin:$PATH" bash "$TREE/scripts/demo.sh" "$SCRATCH/build" --docs >/dev/null)
for expected in docs/gallery.png docs/examples/standard.png docs/examples/hello.png \
  docs/examples/script_devanagari.png docs/examples/pango_devanagari.png; do
  [[ -f $TREE/$expected ]] || { echo "FAIL: --docs did not write $expected" >&2; exit 1; }
done
echo "demo writes under out/ only; --docs updates docs/"
