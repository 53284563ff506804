#!/usr/bin/env bash
# Makes every file of icons/ from the one drawing icons/source/icon.svg.
# Needs rsvg-convert (librsvg2-bin), convert (imagemagick) and png2icns (icnsutils).
# The output is committed, so the build itself needs none of these tools.
set -euo pipefail
cd "$(dirname "$0")/.."
src=icons/source/icon.svg
out=icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {  # size file: a 32-bit RGBA PNG, no metadata that changes between runs
  rsvg-convert -w "$1" -h "$1" -f png "$src" -o "$work/raw.png"
  convert "$work/raw.png" -define png:color-type=6 -define png:bit-depth=8 -strip "$2"
}

mkdir -p "$out/windows"
# The Windows icon group, in the order of its directory: 32, 16, 24, 48, 64, 256.
for size in 32 16 24 48 64 256; do
  render "$size" "$out/windows/${size}.png"
done
cp "$out/windows/32.png" "$out/32x32.png"
render 128 "$out/128x128.png"
render 256 "$out/128x128@2x.png"

# icon.ico for the bundle: the same six PNG images in the same order. ImageMagick would store
# them as bitmaps, so the directory is written here: ICONDIR, six ICONDIRENTRY, the PNG data.
byte() { printf "\\$(printf '%03o' "$(($1 & 255))")"; }
le16() { byte "$1"; byte "$(($1 >> 8))"; }
le32() { le16 "$(($1 & 65535))"; le16 "$(($1 >> 16))"; }
sizes=(32 16 24 48 64 256)
{
  le16 0; le16 1; le16 ${#sizes[@]}
  offset=$((6 + 16 * ${#sizes[@]}))
  for size in "${sizes[@]}"; do
    bytes=$(stat -c %s "$out/windows/${size}.png")
    byte "$size"; byte "$size"; byte 0; byte 0  # 256 is written as 0
    le16 1; le16 32; le32 "$bytes"; le32 "$offset"
    offset=$((offset + bytes))
  done
  for size in "${sizes[@]}"; do cat "$out/windows/${size}.png"; done
} >"$out/icon.ico"

# icon.icns: the sizes the format names (16, 32, 48, 128, 256, 512).
for size in 16 32 48 128 256 512; do
  render "$size" "$work/icns-${size}.png"
done
png2icns "$out/icon.icns" "$work"/icns-{16,32,48,128,256,512}.png >/dev/null
echo "icons written to $out/"
