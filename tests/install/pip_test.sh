#!/usr/bin/env bash
# `pip install` of the source tree into a fresh virtual environment, offline
# (--no-index) and without build isolation, as the README tells it. The wheel
# is built from BUILD_DIR (already built: nothing is compiled again). The
# environment then renders in process and through the bundled calligo-host,
# and its `calligo` command and render_many run, with nothing set that
# points at the build tree.
#
#   pip_test.sh BUILD_DIR SOURCE_DIR PYTHON
set -euo pipefail
BUILD=$1
SOURCE=$2
PYTHON=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
step() { echo "== $*"; }
unset LD_LIBRARY_PATH CALLIGO_LIBRARY CALLIGO_HOST CALLIGO_COMMAND PYTHONPATH PYTHONHOME
unset MAKEFLAGS MAKELEVEL MFLAGS

step "a fresh virtual environment"
"$PYTHON" -m venv "$WORK/env"

step "pip install --no-index --no-build-isolation $SOURCE"
CALLIGO_BUILD_DIR=$BUILD "$WORK/env/bin/pip" install --no-index --no-build-isolation "$SOURCE" \
  >"$WORK/pip.log" 2>&1 || { cat "$WORK/pip.log"; exit 1; }

cd "$WORK"  # away from the source tree, whose python/ must not be what is imported
step "import calligo"
"$WORK/env/bin/python" - "$WORK" <<'PY'
import os, sys
import calligo

work = sys.argv[1]
assert calligo.__file__.startswith(os.path.join(work, "env")), calligo.__file__
host = calligo.default_host_path()
assert host.startswith(os.path.join(work, "env")), host
local = calligo.render(text="Hi", font="Liberation Sans", size=40, face="red", stroke=("black", 20))
hosted = calligo.render(text="Hi", font="Liberation Sans", size=40, face="red", stroke=("black", 20),
                        host=True, timeout=60)
assert (local.width, local.height) == (hosted.width, hosted.height), (local[:2], hosted[:2])
assert len(local.pixels) == 4 * local.width * local.height

results = calligo.render_many([{"text": "one", "output": "a/1.png"}, {"text": "two", "output": "2.png"}],
                              os.path.join(work, "many"))
assert [r.ok for r in results] == [True, True], results
assert os.path.getsize(os.path.join(work, "many", "a", "1.png")) > 0
print(f"{local.width}x{local.height}, render_many: {[r[1:3] for r in results]}")
PY

step "the calligo command on the environment's PATH"
"$WORK/env/bin/calligo" render Hi --font "Liberation Sans" --size 40 -o "$WORK/cli.png"
[[ -s "$WORK/cli.png" ]]
echo "pip install gives a working package"
