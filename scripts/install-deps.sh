#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the demo and the
# benchmarks need. Safe to run again: packages already present are skipped,
# and nothing is fetched when all of them are there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libfontconfig-dev libfreetype-dev libharfbuzz-dev libicu-dev
  libpng-dev libwebp-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev
  fonts-noto-cjk fonts-dejavu-core fonts-liberation2
  clang libclang-rt-14-dev
  hyperfine imagemagick python3 bash-completion libass-dev
  pango1.0-tools
)

missing=()
for p in "${packages[@]}"; do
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
