#!/usr/bin/env bash
# A user install into a temporary prefix, from the built tree: `make install`
# builds nothing but what it installs, and what it installs works as a
# developer would use it, with no LD_LIBRARY_PATH: a C file with pkg-config
# (shared and static), a C project with find_package(Calligo), the programs,
# the Python package, and a C++ project that takes only client/ with
# add_subdirectory while pkg-config finds no package at all. Each renders one
# picture.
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
# Nothing found through the environment: what works, works from the install.
unset LD_LIBRARY_PATH CALLIGO_LIBRARY CALLIGO_HOST PYTHONPATH
# This runs under `make test`; the install's own make is not its child.
unset MAKEFLAGS MAKELEVEL MFLAGS

step "make install builds only what is installed"
# The recipe: every build it runs is of the target calligo_installed.
plan=$(make -s -n -C "$SOURCE" install BUILD="$BUILD" PREFIX="$PREFIX")
builds=$(grep -- '--build' <<<"$plan" || true)
if [[ -z $builds ]] || grep -v -- '--target calligo_installed' <<<"$builds"; then
  echo "make install runs a build of more than calligo_installed:"; echo "$plan"; exit 1
fi
# The target: everything it would build, were nothing built yet, and no test.
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$BUILD/CMakeCache.txt")
if [[ $generator == Ninja* ]]; then
  commands=$(cd "$BUILD" && ninja -t commands calligo_installed)
else
  commands=$(cmake --build "$BUILD" --target calligo_installed -- -n -B 2>/dev/null)
fi
for needed in calligo-host 'libcalligo\.so' 'libcalligo\.a' 'calligo\.1'; do
  grep -q -- "$needed" <<<"$commands" || { echo "calligo_installed does not build $needed"; exit 1; }
done
if grep -E 'tests/|bench/|gtest|benchmark' <<<"$commands" | head -5 | grep .; then
  echo "calligo_installed builds tests or benchmarks (above)"; exit 1
fi

step "make install into $PREFIX"
make -s -C "$SOURCE" install BUILD="$BUILD" PREFIX="$PREFIX" >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; exit 1; }
for f in bin/calligo bin/calligo-host include/calligo/calligo.h include/calligo/block_layout.h lib/libcalligo.a \
         lib/pkgconfig/calligo.pc lib/cmake/Calligo/CalligoConfig.cmake share/man/man1/calligo.1 \
         share/bash-completion/completions/calligo share/doc/calligo/LICENSE share/doc/calligo/CHANGELOG.md; do
  [[ -e "$PREFIX/$f" ]] || { echo "missing $f"; exit 1; }
done
ls "$PREFIX"/lib/libcalligo.so.* >/dev/null
if find "$PREFIX" -name '*_tests' -o -name '*bench*' -o -name '*fuzz*' | grep .; then
  echo "test programs installed (above)"; exit 1
fi
# The man page comes from the command's help: each command and option is in it.
for word in render encode decode fonts --batch --canvas --stroke; do
  grep -qF -- "${word//-/\\-}" "$PREFIX/share/man/man1/calligo.1" ||
    { echo "the man page lacks $word"; exit 1; }
done

export PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig
CC=${CC:-cc}

step "pkg-config, shared library"
# shellcheck disable=SC2046
# No rpath of our own and no LD_LIBRARY_PATH: the Libs line finds the library.
$CC -o "$WORK/pc_shared" "$HERE/consumer/main.c" $(pkg-config --cflags --libs calligo)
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
assert callable(calligo.render_many)
print(f"{w}x{h}")'

step "client/ alone, no packages for pkg-config to find, default language level"
PKG_CONFIG_LIBDIR=$WORK/empty PKG_CONFIG_PATH= \
  cmake -S "$HERE/client_only" -B "$WORK/client_only" -DCALLIGO_SOURCE_DIR="$SOURCE" >/dev/null
cmake --build "$WORK/client_only" -j2 >/dev/null
"$WORK/client_only/client_only" "$PREFIX/bin/calligo-host"
echo "all consumers built and rendered"
