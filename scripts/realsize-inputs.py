#!/usr/bin/env python3
"""Writes a realistic-size copy of the demo catalogue for speed and memory figures.

The demo's inputs are small (800x600 pictures, SVGs of 16-75 KB); artwork that
people use with MAME is not: backgrounds 1500-3000 px wide, MAME's handheld
SVG screens 314 KB at the median and up to 1.9 MB. This script writes the
demo's games at that size into OUT (OUT/games.ini and OUT/input/):

- every picture of a game is scaled up by one factor (nearest neighbour), so
  that the game's background is --width pixels wide (a portrait background is
  3/4 of --width high), and every pixel gets fine noise in the low three bits
  of each colour channel (alpha untouched), so the PNG files do not pack down
  to nothing as flat colours do;
- every SVG path is subdivided (each line and curve cut into pieces along the
  same geometry) until the file reaches its target size: about 300 KB for
  most games, 750 KB for one and 1.9 MB for another;
- the catalogue is the demo's, with the CRC-32 of every rewritten file, and
  --copies N lists every game N times (drivers <driver>_2 ... <driver>_N
  reading the same files) for a larger Convert All.

Only the Python standard library is used; the noise comes from SHAKE-256 of the
seed, the file and the row, so a run gives the same bytes every time.

  python3 scripts/realsize-inputs.py OUT [--width 2000] [--copies 1] [--seed 30]
      [--games DRIVER...]
"""
import argparse
import hashlib
import operator
import os
import re
import shutil
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(ROOT, "demo")

# Target SVG sizes in bytes, by the demo file's name; others get DEFAULT_SVG_BYTES.
SVG_BYTES = {
    "fishing.svg": 1_900_000,
    "lighthouse.svg": 750_000,
    "juggler.svg": 280_000,
    "kitchen.svg": 330_000,
    "bridge_top.svg": 300_000,
    "bridge_bottom.svg": 260_000,
    "rocket.svg": 360_000,
}
DEFAULT_SVG_BYTES = 300_000


# ---------------------------------------------------------------------------
# PNG reading and writing (8-bit grey, RGB, grey+alpha and RGBA, not interlaced:
# all the demo writes).

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def _chunks(data):
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        yield data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length


def _unfilter(raw, width, height, bpp):
    stride = width * bpp
    rows = []
    prev = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        row = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prev[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                row[i] = (row[i] + pred) & 0xFF
        elif kind != 0:
            raise ValueError("unknown PNG filter %d" % kind)
        rows.append(bytes(row))
        prev = row
    return rows


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG file" % path)
    header, idat = None, b""
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace:
        raise ValueError("%s: only 8-bit, non-interlaced grey/RGB(A) pictures are scaled" % path)
    channels = CHANNELS[colour]
    return width, height, colour, channels, _unfilter(zlib.decompress(idat), width, height, channels)


def _png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(path, width, height, colour, rows):
    header = struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)
    packer = zlib.compressobj(6)
    idat = b"".join(packer.compress(b"\0" + row) for row in rows) + packer.flush()
    data = b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header) + _png_chunk(b"IDAT", idat) + _png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)
    return zlib.crc32(data) & 0xFFFFFFFF


def scale_png(source, target, factor, seed, name):
    """Scales source by factor (nearest neighbour) with noise in the colour
    channels' low three bits; returns the CRC-32 of the written file."""
    width, height, colour, channels, rows = read_png(source)
    out_w, out_h = max(1, round(width * factor)), max(1, round(height * factor))
    picks = [(x * width // out_w) * channels + c for x in range(out_w) for c in range(channels)]
    pick = operator.itemgetter(*picks)
    # Noise only in colour channels: alpha (the last channel of 2 and 4) stays.
    keep = bytes(0 if (channels in (2, 4) and c == channels - 1) else 7 for c in range(channels)) * out_w
    low_bits = bytes(i & 7 for i in range(256))
    scaled_rows = {}
    out_rows = []
    for y in range(out_h):
        sy = y * height // out_h
        if sy not in scaled_rows:
            scaled_rows = {sy: bytes(pick(rows[sy]))}
        row = scaled_rows[sy]
        noise = hashlib.shake_256(b"%d:%s:%d" % (seed, name.encode(), y)).digest(len(row)).translate(low_bits)
        noise = bytes(a & b for a, b in zip(noise, keep)) if channels in (2, 4) else noise
        mixed = int.from_bytes(row, "big") ^ int.from_bytes(noise, "big")
        out_rows.append(mixed.to_bytes(len(row), "big"))
    return write_png(target, out_w, out_h, colour, out_rows)


# ---------------------------------------------------------------------------
# SVG path subdivision

TOKEN = re.compile(r"[MmLlHhVvCcSsQqTtAaZz]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")
ARGS = {"M": 2, "L": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "T": 2, "A": 7, "Z": 0}


def _fmt(v):
    s = "%.3f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def _lerp(p, q, t):
    return (p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t)


def _split_bezier(points, t):
    """De Casteljau: the curve's control points before and after t."""
    left, right, level = [points[0]], [points[-1]], list(points)
    while len(level) > 1:
        level = [_lerp(level[i], level[i + 1], t) for i in range(len(level) - 1)]
        left.append(level[0])
        right.append(level[-1])
    return left, right[::-1]


def _pieces(points, k):
    """The curve (or line, two points) cut into k pieces of the same geometry."""
    out = []
    rest = list(points)
    for i in range(k - 1):
        left, rest = _split_bezier(rest, 1.0 / (k - i))
        out.append(left)
    out.append(rest)
    return out


def subdivide_path(d, k):
    tokens = TOKEN.findall(d)
    out = []
    cur = start = (0.0, 0.0)
    last_ctrl, last_cmd = None, ""
    i = 0
    cmd = None
    while i < len(tokens):
        if tokens[i].isalpha():
            cmd = tokens[i]
            i += 1
            if cmd in "Zz":
                if cur != start:
                    for piece in _pieces([cur, start], k)[:-1]:
                        out.append("L %s,%s" % (_fmt(piece[-1][0]), _fmt(piece[-1][1])))
                out.append("Z")
                cur, last_cmd = start, "Z"
                continue
        n = ARGS[cmd.upper()]
        vals = [float(v) for v in tokens[i:i + n]]
        i += n
        rel = cmd.islower()
        up = cmd.upper()
        ox, oy = cur if rel else (0.0, 0.0)
        if up == "M":
            cur = start = (vals[0] + ox, vals[1] + oy)
            out.append("M %s,%s" % (_fmt(cur[0]), _fmt(cur[1])))
            cmd = "l" if rel else "L"  # further pairs are lines
            last_cmd = "M"
            continue
        if up in "LHV":
            if up == "L":
                end = (vals[0] + ox, vals[1] + oy)
            elif up == "H":
                end = (vals[0] + (cur[0] if rel else 0.0), cur[1])
            else:
                end = (cur[0], vals[0] + (cur[1] if rel else 0.0))
            for piece in _pieces([cur, end], k):
                out.append("L %s,%s" % (_fmt(piece[-1][0]), _fmt(piece[-1][1])))
            cur, last_cmd = end, "L"
            continue
        if up in "CS":
            if up == "C":
                c1 = (vals[0] + ox, vals[1] + oy)
                c2, end = (vals[2] + ox, vals[3] + oy), (vals[4] + ox, vals[5] + oy)
            else:
                c1 = (2 * cur[0] - last_ctrl[0], 2 * cur[1] - last_ctrl[1]) if last_cmd == "C" else cur
                c2, end = (vals[0] + ox, vals[1] + oy), (vals[2] + ox, vals[3] + oy)
            for piece in _pieces([cur, c1, c2, end], k):
                out.append("C " + " ".join("%s,%s" % (_fmt(x), _fmt(y)) for x, y in piece[1:]))
            cur, last_ctrl, last_cmd = end, c2, "C"
            continue
        if up in "QT":
            if up == "Q":
                c1, end = (vals[0] + ox, vals[1] + oy), (vals[2] + ox, vals[3] + oy)
            else:
                c1 = (2 * cur[0] - last_ctrl[0], 2 * cur[1] - last_ctrl[1]) if last_cmd == "Q" else cur
                end = (vals[0] + ox, vals[1] + oy)
            for piece in _pieces([cur, c1, end], k):
                out.append("Q " + " ".join("%s,%s" % (_fmt(x), _fmt(y)) for x, y in piece[1:]))
            cur, last_ctrl, last_cmd = end, c1, "Q"
            continue
        # Arcs are kept whole, their end point made absolute.
        end = (vals[5] + ox, vals[6] + oy)
        out.append("A %s %s %s %d %d %s,%s" % (_fmt(vals[0]), _fmt(vals[1]), _fmt(vals[2]), int(vals[3]),
                                              int(vals[4]), _fmt(end[0]), _fmt(end[1])))
        cur, last_cmd = end, "A"
    return " ".join(out)


PATH_D = re.compile(r'(<path\b[^>]*?\sd=")([^"]*)(")', re.S)


def subdivide_svg(text, k):
    return PATH_D.sub(lambda m: m.group(1) + subdivide_path(m.group(2), k) + m.group(3), text)


def scale_svg(source, target, goal):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    # The fewest pieces per line or curve that reach the goal size.
    lo, hi = 1, 2
    while len(subdivide_svg(text, hi).encode()) < goal and hi < 4096:
        lo, hi = hi, hi * 2
    while lo < hi:
        mid = (lo + hi) // 2
        if len(subdivide_svg(text, mid).encode()) < goal:
            lo = mid + 1
        else:
            hi = mid
    data = subdivide_svg(text, lo).encode()
    with open(target, "wb") as f:
        f.write(data)
    return zlib.crc32(data) & 0xFFFFFFFF


# ---------------------------------------------------------------------------
# Catalogue

def read_sections(path):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\r\n")
    head, sections = [], []
    for line in lines:
        if line.startswith("["):
            sections.append([line])
        elif sections:
            sections[-1].append(line)
        else:
            head.append(line)
    return head, sections


def find_file(base, rel):
    """The file a catalogue name means (names may differ from the disk in letter case)."""
    path = base
    for part in rel.replace("\\", "/").split("/"):
        names = {n.lower(): n for n in os.listdir(path)}
        if part.lower() not in names:
            return None
        path = os.path.join(path, names[part.lower()])
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--width", type=int, default=2000, help="width of every game's background (default 2000)")
    parser.add_argument("--copies", type=int, default=1, help="times every game is listed (default 1)")
    parser.add_argument("--seed", type=int, default=30)
    parser.add_argument("--games", nargs="+", help="only these drivers (default: every demo game)")
    args = parser.parse_args()

    source_input = os.path.join(DEMO, "input")
    out_input = os.path.join(args.out, "input")
    if os.path.exists(out_input):
        shutil.rmtree(out_input)
    head, sections = read_sections(os.path.join(DEMO, "games.ini"))

    crcs = {}  # real path of a demo file -> CRC-32 of its rewritten copy
    out_sections = []
    if args.games:
        sections = [s for s in sections if s[0][1:-1] in args.games]
    for section in sections:
        keys = {}
        for line in section[1:]:
            if "=" in line:
                key, value = line.split("=", 1)
                keys[key] = value
        background = find_file(source_input, keys["100"])
        width, height = read_png(background)[:2]
        factor = args.width / width if width >= height else (args.width * 3 / 4) / height

        lines = [section[0]]
        pending_crc = None
        for line in section[1:]:
            key, _, value = line.partition("=")
            if pending_crc is not None and key == "%03d" % (int(pending_crc[0]) + 1):
                line = "%s=%08x" % (key, pending_crc[1])
                pending_crc = None
            elif "=" in line and ("\\" in value or "." in value) and key.isdigit():
                real = find_file(source_input, value)
                if real and os.path.isfile(real):
                    if real not in crcs:
                        rel = os.path.relpath(real, source_input)
                        target = os.path.join(out_input, rel)
                        os.makedirs(os.path.dirname(target), exist_ok=True)
                        lower = real.lower()
                        if lower.endswith(".png"):
                            crcs[real] = scale_png(real, target, factor, args.seed, rel)
                        elif lower.endswith(".svg"):
                            goal = SVG_BYTES.get(os.path.basename(lower), DEFAULT_SVG_BYTES)
                            crcs[real] = scale_svg(real, target, goal)
                        else:
                            shutil.copyfile(real, target)
                            with open(target, "rb") as f:
                                crcs[real] = zlib.crc32(f.read()) & 0xFFFFFFFF
                        print("%-50s %9d bytes" % (rel, os.path.getsize(target)), flush=True)
                    pending_crc = (key, crcs[real])
            lines.append(line)
        out_sections.append(lines)

    catalogue = ["; Realistic-size demo catalogue, written by scripts/realsize-inputs.py (--width %d)." % args.width,
                 "; File names are relative to the input folder (input)."]
    for copy in range(1, args.copies + 1):
        for lines in out_sections:
            renamed = list(lines)
            if copy > 1:
                renamed[0] = "[%s_%d]" % (lines[0][1:-1], copy)
                renamed = [("000=%s (%d)" % (l[4:], copy)) if l.startswith("000=") else l for l in renamed]
            catalogue.extend(renamed)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "games.ini"), "wb") as f:
        f.write("\r\n".join(catalogue).encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
