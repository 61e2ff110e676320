#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need; quick when all are there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libgl-dev openssl
  fonts-noto-cjk xvfb xauth
  libmecab-dev mecab-ipadic-utf8
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(manpages-ja icu-devtools perl python3 sed man-db locales time bc)
fi
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang-14 clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
