#!/usr/bin/env bash
# Measures what hostile pictures cost a conversion: peak memory and time of
# brisolt-cli converting the demo game demo_fishing with its background
# replaced by
#   - a 1 MB PNG carrying a zTXt chunk that inflates to 1 GiB,
#   - a 3 GB file named .png (sparse, PNG signature first),
#   - a valid 4000 x 4000 RGBA PNG (the largest picture read),
#   - a 261 KB interlaced 8192 x 8192 PNG and a 33 KB 16384 x 16384 PNG
#     (refused from their headers),
# then kills a conversion of the 4000 x 4000 picture while the imaging
# library works and checks that the next start removes the killed process's
# scratch folder.
# Usage: bash scripts/picture-bombs.sh [path/to/brisolt-cli]   (default build/src/cli/brisolt-cli)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$root/build/src/cli/brisolt-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$root/demo/input/demo_fishing/artwork/Fishing_Background.png" "$work" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
source, work = open(sys.argv[1], 'rb').read(), sys.argv[2]
packer, text = zlib.compressobj(9), bytearray()
for _ in range(1024):
    text += packer.compress(bytes(1 << 20))
text += packer.flush()
# The zTXt chunk goes right after IHDR (signature 8 bytes, IHDR 25 bytes).
open(work + '/ztxt.png', 'wb').write(source[:33] + chunk(b'zTXt', b'Comment\0\0' + bytes(text)) + source[33:])
w = h = 4000
packer, rows = zlib.compressobj(6), bytearray()
row = b'\0' + bytes((x * 7 + 13) & 255 for x in range(w * 4))
for _ in range(h):
    rows += packer.compress(row)
rows += packer.flush()
open(work + '/large.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                                      + chunk(b'IDAT', bytes(rows)) + chunk(b'IEND', b''))
# Pictures that are small files but declare many pixels: all-zero rows.
def declared(name, w, h, interlaced):
    packer, rows = zlib.compressobj(9), bytearray()
    if interlaced:  # the seven passes of Adam7, each its own rows
        for x0, y0, dx, dy in [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]:
            pw, ph = (w - x0 + dx - 1) // dx, (h - y0 + dy - 1) // dy
            for _ in range(ph if pw else 0):
                rows += packer.compress(bytes(1 + pw))
    else:
        for _ in range(h):
            rows += packer.compress(bytes(1 + w))
    rows += packer.flush()
    open(work + '/' + name, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, int(interlaced)))
                                        + chunk(b'IDAT', bytes(rows)) + chunk(b'IEND', b''))
declared('interlaced.png', 8192, 8192, True)
declared('wide.png', 16384, 16384, False)
PY
truncate -s 3G "$work/huge.png"
printf '\x89PNG\r\n\x1a\n' | dd of="$work/huge.png" conv=notrunc status=none

for picture in ztxt.png huge.png large.png interlaced.png wide.png; do
  rm -rf "$work/input" "$work/output"
  mkdir -p "$work/input"
  cp -r "$root/demo/input/demo_fishing" "$work/input/"
  ln -f "$work/$picture" "$work/input/demo_fishing/artwork/Fishing_Background.png" 2>/dev/null ||
    cp "$work/$picture" "$work/input/demo_fishing/artwork/Fishing_Background.png"
  /usr/bin/time -o "$work/time" -f "%M KB peak, %e s" "$cli" convert --game demo_fishing \
    --catalogue "$root/demo/games.ini" --input "$work/input" --output "$work/output" --no-cache --ignore-crc \
    >"$work/log" 2>/dev/null || true
  printf '%-10s %-24s %s\n' "$picture" "$(tail -1 "$work/time")" "$(grep -E '^(OK|ERROR)' "$work/log" | cut -c1-90)"
done

# A conversion killed while the imaging library works leaves its scratch
# folder; the next conversion's start removes it.
scratch() { find "${TMPDIR:-/tmp}" -maxdepth 1 -name "brisolt-imaging-scratch-$(id -u)-*" -type d | sort; }
rm -rf "$work/input" "$work/output"
mkdir -p "$work/input"
cp -r "$root/demo/input/demo_fishing" "$work/input/"
cp "$work/large.png" "$work/input/demo_fishing/artwork/Fishing_Background.png"
before=$(scratch)
"$cli" convert --game demo_fishing --catalogue "$root/demo/games.ini" --input "$work/input" \
  --output "$work/output" --no-cache --ignore-crc >/dev/null 2>&1 &
pid=$!
sleep 1
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
left=$(comm -13 <(echo "$before") <(scratch) | grep -c . || true)
"$cli" convert --game demo_fishing --catalogue "$root/demo/games.ini" --input "$root/demo/input" \
  --output "$work/output" --no-cache >/dev/null 2>&1 || true
after=$(comm -13 <(echo "$before") <(scratch) | grep -c . || true)
echo "killed conversion: $left scratch folder(s) left behind, $after after the next start"
[ "$after" -eq 0 ]
