#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libbenchmark-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libgcrypt20-dev zlib1g-dev libidn2-dev
  mingw-w64 g++-mingw-w64-x86-64-posix libgcrypt-mingw-w64-dev libz-mingw-w64-dev wine64 xvfb
  xauth xdotool x11-utils minisign nsis wixl openssl imagemagick librsvg2-bin icnsutils python3
  unicode-data
  xdg-utils
  clang-16
  libclang-rt-16-dev
  llvm
  openbox)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
