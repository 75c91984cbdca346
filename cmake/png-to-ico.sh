#!/usr/bin/env bash
# Wraps one PNG (at most 256 px a side) as a one-image .ico: Windows reads PNG-compressed icon
# images, so tarvo.exe carries the same picture the Linux package installs.
#   cmake/png-to-ico.sh IN.png OUT.ico
set -euo pipefail
png=$1
out=$2
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "$png is not a PNG" >&2; exit 1; }
side() { od -An -tu1 -j"$1" -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
width=$(side 16)
height=$(side 20)
if [ "$width" -gt 256 ] || [ "$height" -gt 256 ]; then
  echo "$png is ${width}x${height}; an icon image is at most 256x256" >&2
  exit 1
fi
size=$(stat -c %s "$png")
byte() { printf "\\x$(printf %02x "$1")"; }
le32() { byte $(($1 & 255)); byte $((($1 >> 8) & 255)); byte $((($1 >> 16) & 255)); byte $((($1 >> 24) & 255)); }
{
  printf '\x00\x00\x01\x00\x01\x00'  # reserved, type 1 (icon), one image
  byte $((width & 255)); byte $((height & 255))  # 256 is written as 0
  printf '\x00\x00\x01\x00\x20\x00'  # no palette, reserved, one plane, 32 bits per pixel
  le32 "$size"
  le32 22  # the image follows the 6-byte header and the 16-byte entry
  cat "$png"
} >"$out.tmp"
mv "$out.tmp" "$out"
