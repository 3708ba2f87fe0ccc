#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and builds programs against
# it as a developer would: a C file with pkg-config (shared and static), a C
# project with find_package(Calligo), the Python package, and a C++ project
# that takes only client/ with add_subdirectory while pkg-config finds no
# package at all. Each renders one picture.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$1
SOURCE=$2
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
step() { echo "== $*"; }

step "install into $PREFIX"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null
for f in bin/calligo bin/calligo-host include/calligo/calligo.h include/calligo/block_layout.h lib/libcalligo.a \
         lib/pkgconfig/calligo.pc lib/cmake/Calligo/CalligoConfig.cmake; do
  [[ -e "$PREFIX/$f" ]] || { echo "missing $f"; exit 1; }
done
ls "$PREFIX"/lib/libcalligo.so.* >/dev/null

export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
CC=${CC:-cc}

step "pkg-config, shared library"
# shellcheck disable=SC2046
$CC -o "$WORK/pc_shared" "$HERE/consumer/main.c" $(pkg-config --cflags --libs calligo) \
  -Wl,-rpath,"$PREFIX/lib"
"$WORK/pc_shared"

step "pkg-config --static, static library"
# shellcheck disable=SC2046
$CC -o "$WORK/pc_static" "$HERE/consumer/main.c" $(pkg-config --cflags calligo) \
  "$PREFIX/lib/libcalligo.a" $(pkg-config --libs-only-l --static calligo | sed 's/-lcalligo//')
# Linked into the program, the library cannot tell where it was installed.
CALLIGO_HOST=$PREFIX/bin/calligo-host "$WORK/pc_static"

step "the installed programs"
"$PREFIX/bin/calligo" render --text Hi --font "Liberation Sans" --size 40 -o "$WORK/cli.png" >/dev/null

for variant in calligo calligo_static; do
  step "find_package(Calligo), Calligo::$variant"
  cmake -S "$HERE/consumer" -B "$WORK/cmake_$variant" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCALLIGO_VARIANT=$variant >/dev/null
  cmake --build "$WORK/cmake_$variant" >/dev/null
  if [[ $variant == calligo ]]; then
    "$WORK/cmake_$variant/consumer"  # finds bin/calligo-host beside its lib/
  else
    CALLIGO_HOST=$PREFIX/bin/calligo-host "$WORK/cmake_$variant/consumer"
  fi
done

step "python package"
PYTHONPATH=$(echo "$PREFIX"/lib/python3*/site-packages) python3 -c '
import calligo
w, h, px = calligo.render(text="Hi", font="Liberation Sans", size=40, face="red", stroke=("black", 20))
assert len(px) == 4 * w * h, (w, h, len(px))
assert calligo.default_host_path().endswith("/bin/calligo-host"), calligo.default_host_path()
print(f"{w}x{h}")'

step "client/ alone, no packages for pkg-config to find, default language level"
PKG_CONFIG_LIBDIR=$WORK/empty PKG_CONFIG_PATH= \
  cmake -S "$HERE/client_only" -B "$WORK/client_only" -DCALLIGO_SOURCE_DIR="$SOURCE" >/dev/null
cmake --build "$WORK/client_only" -j2 >/dev/null
"$WORK/client_only/client_only" "$PREFIX/bin/calligo-host"
echo "all consumers built and rendered"
