#!/usr/bin/env bash
# Installs the Debian packages one use of Calligo needs, and no others:
#
#   install-deps.sh runtime   what the installed programs, library and Python
#                             package load when they run
#   install-deps.sh build     runtime + what builds them (`make install`, pip)
#   install-deps.sh test      build + what the tests and the demo use (`make test`,
#                             `make demo`, `make test-asan`)
#   install-deps.sh bench     build + the benchmarks and their peers (`make bench`)
#   install-deps.sh fuzz      build + clang and its fuzzer runtime (`make fuzz`)
#   install-deps.sh all       every one of the above (the default)
#
# Several groups may be named at once. Safe to run again: packages already
# present are skipped, and nothing is fetched when all of them are there.
set -euo pipefail

# Shared libraries the library and the programs link, a font to draw with,
# and Python for the Python package.
runtime=(
  libfontconfig1 libfreetype6 libharfbuzz0b libicu72 libpng16-16 libwebp7 libdeflate0
  fonts-dejavu-core python3
)
# Compilers, CMake and the headers of everything above; python3-venv gives a
# virtual environment with pip for `pip install .`.
build=(
  build-essential cmake pkg-config
  libfontconfig-dev libfreetype-dev libharfbuzz-dev libicu-dev
  libpng-dev libwebp-dev libdeflate-dev libcli11-dev nlohmann-json3-dev
  python3-venv
)
# The tests' fonts and frameworks, the demo's ImageMagick, the completion
# test's bash-completion, and the cluster test's dask.distributed. The fonts:
# CJK, metric stand-ins, DejaVu's italics and its math face (a fallback taller
# than its line), and a Devanagari face for conjuncts and reordered vowel
# signs. pango-view (an independent layout) and tesseract (reading wrapped
# words back) are what whole-text pictures are held against.
test=(
  libgtest-dev libgmock-dev
  fonts-noto-cjk fonts-liberation2 fonts-dejavu-extra fonts-lohit-deva
  imagemagick bash-completion
  python3-distributed pango1.0-tools tesseract-ocr tesseract-ocr-eng
)
bench=(
  libbenchmark-dev libcairo2-dev libass-dev hyperfine imagemagick git
  fonts-noto-cjk fonts-liberation2
)
# The fuzz targets resolve fonts through the tests' font configuration.
fuzz=(clang libclang-rt-14-dev fonts-noto-cjk fonts-liberation2)

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(all)
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    runtime) packages+=("${runtime[@]}") ;;
    build) packages+=("${runtime[@]}" "${build[@]}") ;;
    test) packages+=("${runtime[@]}" "${build[@]}" "${test[@]}") ;;
    bench) packages+=("${runtime[@]}" "${build[@]}" "${bench[@]}") ;;
    fuzz) packages+=("${runtime[@]}" "${build[@]}" "${fuzz[@]}") ;;
    all) packages+=("${runtime[@]}" "${build[@]}" "${test[@]}" "${bench[@]}" "${fuzz[@]}") ;;
    *)
      echo "install-deps.sh: unknown group '$g' (runtime, build, test, bench, fuzz, all)" >&2
      exit 2
      ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
