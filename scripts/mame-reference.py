#!/usr/bin/env python3
"""Placement checked against MAME itself.

Builds MAME-shaped sets of real Game & Watch drivers (ROM names and sizes from
`mame -listxml`, stand-in ROM contents, SVG screens and layouts of our own over
coordinate-marked background pictures), imports them with brisolt-cli, and
compares Brisolt's 320x240 preview of each view with MAME's snapshot of the
same view: the markers of the background pictures (red squares) and of the
screen (blue squares of the SVG, drawn by Brisolt in the segment colour) are
located in both pictures and paired; the error of a view is the largest
distance of a pair, in output pixels.

Usage: mame-reference.py --cli BRISOLT_CLI [--mame MAME] [--work DIR] [--keep] [--only NAME]
Exit code 0 when every view is within the bound (1.5 px), 1 otherwise.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
import zlib

BOUND = 1.5

# ---------------------------------------------------------------- PNG files


def write_png(path, width, height, pixel, alpha=False):
    """Writes an 8-bit RGB PNG, or RGBA with alpha; pixel(x, y) gives an (r, g, b) or (r, g, b, a) tuple."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def read_png(path):
    """Reads an 8-bit PNG (grey, RGB, palette, with or without alpha) into rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG picture")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace:
                raise ValueError(path + ": only 8-bit, non-interlaced pictures are read")
        elif kind == b"IDAT":
            idat += body
        elif kind == b"PLTE":
            palette = body
    raw = zlib.decompress(idat)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    stride = width * channels
    prev = bytearray(stride)
    out, i = [], 0
    for _ in range(height):
        kind = raw[i]
        cur = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = cur[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if kind == 1:
                cur[x] = (cur[x] + a) & 255
            elif kind == 2:
                cur[x] = (cur[x] + b) & 255
            elif kind == 3:
                cur[x] = (cur[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[x] = (cur[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if colour == 2:
            out.append([tuple(cur[3 * x:3 * x + 3]) for x in range(width)])
        elif colour == 6:
            out.append([tuple(cur[4 * x:4 * x + 3]) for x in range(width)])
        elif colour == 0:
            out.append([(v, v, v) for v in cur])
        elif colour == 4:
            out.append([(cur[2 * x],) * 3 for x in range(width)])
        else:
            out.append([tuple(palette[3 * v:3 * v + 3]) for v in cur])
        prev = cur
    return width, height, out


# ---------------------------------------------------------------- markers

GREY = (170, 170, 170)
UNIT_GREY = (110, 110, 110)
RED = (255, 0, 0)
# Background markers: fractions of the picture, one off the grid so a turn shows.
BG_MARKS = [(0.12, 0.15), (0.3, 0.15), (0.88, 0.15), (0.12, 0.5), (0.88, 0.5), (0.12, 0.85), (0.5, 0.85), (0.88, 0.85)]
UNIT_MARKS = [(0.04, 0.04), (0.96, 0.04), (0.04, 0.96), (0.96, 0.96)]
# Screen markers: fractions of the SVG.
SVG_MARKS = [(0.3, 0.32), (0.7, 0.32), (0.3, 0.68), (0.7, 0.68)]


def marked_picture(path, width, height, marks, ground, side_fraction=0.035, hole=None):
    """A picture of one colour with red square markers; hole (fractions x0, y0, x1, y1) is left
    transparent, so that what lies below shows through whatever the drawing order."""
    side = max(3, round(side_fraction * width))
    boxes = [(round(fx * width - side / 2), round(fy * height - side / 2)) for fx, fy in marks]

    def pixel(x, y):
        if hole and hole[0] * width <= x < hole[2] * width and hole[1] * height <= y < hole[3] * height:
            return (0, 0, 0, 0)
        for bx, by in boxes:
            if bx <= x < bx + side and by <= y < by + side:
                return RED + (255,) if hole else RED
        return ground + (255,) if hole else ground

    write_png(path, width, height, pixel, alpha=hole is not None)


def svg_text(width, height, corners=False):
    """An SVG of the given size with blue screen markers (untitled, so MAME
    always draws them) and one titled segment on the first marker; corners
    puts drawn dots in the SVG's corners, so that its drawn parts fill it."""
    side = 0.04 * width
    shapes = []
    for fx, fy in SVG_MARKS:
        x, y = fx * width - side / 2, fy * height - side / 2
        shapes.append('<rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" style="fill:#0000ff"/>' % (x, y, side, side))
    x, y = SVG_MARKS[0][0] * width - side / 2, SVG_MARKS[0][1] * height - side / 2
    shapes.append('<rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" style="fill:#0000ff"><title>0.0.0</title></rect>'
                  % (x, y, side, side))
    if corners:
        dot = 0.004 * width
        for x, y in [(0, 0), (width - dot, 0), (0, height - dot), (width - dot, height - dot)]:
            shapes.append('<rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" style="fill:#0000ff"/>' % (x, y, dot, dot))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n%s\n</svg>\n'
            % (width, height, width, height, "\n".join(shapes)))


def blobs(pixels, width, height, test, max_area):
    """Centroids of the 4-connected regions of pixels passing test, at most max_area pixels each."""
    seen = [[False] * width for _ in range(height)]
    found = []
    for y0 in range(height):
        for x0 in range(width):
            if seen[y0][x0] or not test(pixels[y0][x0]):
                continue
            stack, points = [(x0, y0)], []
            seen[y0][x0] = True
            while stack:
                x, y = stack.pop()
                points.append((x, y))
                for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                    if 0 <= nx < width and 0 <= ny < height and not seen[ny][nx] and test(pixels[ny][nx]):
                        seen[ny][nx] = True
                        stack.append((nx, ny))
            if 4 <= len(points) <= max_area:
                found.append((sum(p[0] for p in points) / len(points) + 0.5,
                              sum(p[1] for p in points) / len(points) + 0.5))
    return found


def is_red(c):
    return c[0] > 150 and c[0] - max(c[1], c[2]) > 80


def is_blue(c):  # MAME: the screen is added to the background
    return c[2] > 150 and c[2] - max(c[0], c[1]) > 50


def is_dark(c):  # Brisolt: segments and static shapes in black
    return max(c) < 70


def pair_errors(reference, candidate):
    """For every candidate marker, the distance to the nearest reference marker."""
    errors = []
    for x, y in candidate:
        errors.append(min(((x - rx) ** 2 + (y - ry) ** 2) ** 0.5 for rx, ry in reference) if reference else 1e9)
    return errors


# ---------------------------------------------------------------- the sets


def lay(elements, views):
    return '<?xml version="1.0"?>\n<mamelayout version="2">\n%s\n%s\n</mamelayout>\n' % (elements, views)


BG_ELEMENT = '<element name="bg"><image file="bg.png"/></element>'
UNIT_ELEMENT = '<element name="unit"><image file="unit.png"/></element>'
SCREEN = '<screen index="0" blend="add"><bounds %s/></screen>'


def cases():
    """Each case: driver, layout, pictures {name: (w, h, kind)}, svg sizes per
    screen (None: the driver's screen size), corners, views [(name, kind)]."""
    c = []
    # Bounds as x/y/width/height; the screen inside its background.
    c.append(dict(name="bounds-xywh", driver="gnw_ball",
                  layout=lay(BG_ELEMENT, '<view name="Background Only">'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="650"/></element>'
                             + SCREEN % 'x="60" y="50" width="880" height="569"' + '</view>'),
                  pictures={"bg.png": (800, 520, "bg")}, views=[("Background Only", "plain")]))
    # left/top/right/bottom for the background, centre and size for the screen.
    c.append(dict(name="bounds-ltrb-centre", driver="gnw_flagman",
                  layout=lay(BG_ELEMENT, '<view name="Background Only (No Frame)">'
                             '<element ref="bg"><bounds left="-100.5" top="20" right="899.5" bottom="720"/></element>'
                             + SCREEN % 'xc="399.5" yc="370" width="880" height="629"' + '</view>'),
                  pictures={"bg.png": (1000, 700, "bg")}, views=[("Background Only (No Frame)", "plain")]))
    # Parameters: the layout's own and the pre-defined screen size.
    c.append(dict(name="parameters", driver="gnw_vermin",
                  layout=lay('<param name="ox" value="40"/><param name="half" value="~scr0width~"/>' + BG_ELEMENT,
                             '<view name="Background Only"><param name="oy" value="30"/>'
                             '<element ref="bg"><bounds x="0" y="0" width="1730" height="1140"/></element>'
                             + SCREEN % 'x="~ox~" y="~oy~" width="~scr0width~" height="~scr0height~"' + '</view>'),
                  pictures={"bg.png": (865, 570, "bg")}, views=[("Background Only", "plain")]))
    # A group placed and scaled by its reference.
    c.append(dict(name="groups", driver="gnw_judge",
                  layout=lay(BG_ELEMENT + '<group name="lcd"><bounds x="0" y="0" width="100" height="66"/>'
                             '<element ref="bg"><bounds x="0" y="0" width="100" height="66"/></element>'
                             + SCREEN % 'x="5" y="4" width="90" height="59"' + '</group>',
                             '<view name="Background Only"><group ref="lcd">'
                             '<bounds x="10" y="20" width="500" height="330"/></group></view>'),
                  pictures={"bg.png": (700, 462, "bg")}, views=[("Background Only", "plain")]))
    # Repeats: the unit view's frame pieces come from a repeat and span the view.
    c.append(dict(name="repeats", driver="gnw_helmet",
                  layout=lay(BG_ELEMENT + UNIT_ELEMENT + '<element name="part0"><image file="unit.png"/></element>'
                             '<element name="part1"><image file="bg.png"/></element>',
                             '<view name="Background Only">'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="650"/></element>'
                             + SCREEN % 'x="40" y="40" width="920" height="600"' + '</view>'
                             '<view name="Unit Only">'
                             '<repeat count="2"><param name="n" start="0" increment="1"/>'
                             '<param name="x" start="-300" increment="300"/><param name="y" start="-200" increment="200"/>'
                             '<param name="w" start="1600" increment="-600"/><param name="h" start="1050" increment="-400"/>'
                             '<element ref="part~n~"><bounds x="~x~" y="~y~" width="~w~" height="~h~"/></element>'
                             '</repeat>'
                             + SCREEN % 'x="40" y="40" width="920" height="600"' + '</view>'),
                  pictures={"bg.png": (800, 520, "bg"), "unit.png": (960, 630, "unit")},
                  views=[("Background Only", "plain"), ("Unit Only", "unit")]))
    # Collections: a visible one shows the unit, a hidden one lies far off.
    c.append(dict(name="collections", driver="gnw_lion",
                  layout=lay(BG_ELEMENT + UNIT_ELEMENT,
                             '<view name="Background Only">'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="650"/></element>'
                             + SCREEN % 'x="40" y="30" width="920" height="603"' + '</view>'
                             '<view name="Handheld Layout">'
                             '<collection name="Unit"><element ref="unit">'
                             '<bounds x="-300" y="-200" width="1600" height="1050"/></element></collection>'
                             '<collection name="Far" visible="no"><element ref="unit">'
                             '<bounds x="-3000" y="-200" width="160" height="105"/></element></collection>'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="650"/></element>'
                             + SCREEN % 'x="40" y="30" width="920" height="603"' + '</view>'),
                  pictures={"bg.png": (800, 520, "bg"), "unit.png": (960, 630, "unit")},
                  views=[("Background Only", "plain"), ("Handheld Layout", "unit")]))
    # A view's own bounds, border included, for the plain and the unit view.
    c.append(dict(name="view-bounds", driver="gnw_pchute",
                  layout=lay(BG_ELEMENT + UNIT_ELEMENT,
                             '<view name="Background Only"><bounds x="-100" y="-60" width="1200" height="770"/>'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="650"/></element>'
                             + SCREEN % 'x="40" y="30" width="920" height="620"' + '</view>'
                             '<view name="Unit Only"><bounds x="-250" y="-200" width="1500" height="1000"/>'
                             '<element ref="unit"><bounds x="-200" y="-150" width="1400" height="950"/></element>'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="650"/></element>'
                             + SCREEN % 'x="40" y="30" width="920" height="620"' + '</view>'),
                  pictures={"bg.png": (800, 520, "bg"), "unit.png": (1120, 760, "unit")},
                  views=[("Background Only", "plain"), ("Unit Only", "unit")]))
    # A portrait screen: the picture is turned to fill the landscape output.
    c.append(dict(name="orientation-portrait", driver="gnw_cgrab",
                  layout=lay(BG_ELEMENT, '<view name="Background Only">'
                             '<element ref="bg"><bounds x="0" y="0" width="600" height="1060"/></element>'
                             + SCREEN % 'x="20" y="30" width="560" height="993"' + '</view>'),
                  pictures={"bg.png": (450, 795, "bg")}, views=[("Background Only", "plain")]))
    # Several views, one named as a prefix of another: each chosen by its exact name.
    c.append(dict(name="several-views", driver="gnw_octopus",
                  layout=lay(BG_ELEMENT + '<element name="bg2"><image file="bg2.png"/></element>' + UNIT_ELEMENT,
                             '<view name="Background Only (No Frame)">'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="680"/></element>'
                             + SCREEN % 'x="30" y="20" width="940" height="640"' + '</view>'
                             '<view name="Background Only">'
                             '<element ref="bg2"><bounds x="0" y="0" width="1100" height="700"/></element>'
                             + SCREEN % 'x="100" y="40" width="900" height="613"' + '</view>'
                             '<view name="Handheld Layout">'
                             '<element ref="unit"><bounds x="-300" y="-250" width="1600" height="1180"/></element>'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="680"/></element>'
                             + SCREEN % 'x="30" y="20" width="940" height="640"' + '</view>'),
                  pictures={"bg.png": (900, 612, "bg"), "bg2.png": (880, 560, "bg"), "unit.png": (1000, 737, "unit")},
                  views=[("Background Only (No Frame)", "plain"), ("Background Only", "plain"),
                         ("Handheld Layout", "unit")]))
    # Drawn parts of the screen beyond the background widen the view.
    c.append(dict(name="screen-beyond-background", driver="gnw_popeye", corners=True,
                  layout=lay(BG_ELEMENT, '<view name="Background Only">'
                             '<element ref="bg"><bounds x="0" y="0" width="1000" height="650"/></element>'
                             + SCREEN % 'x="-60" y="-40" width="1120" height="754"' + '</view>'),
                  pictures={"bg.png": (800, 520, "bg")}, views=[("Background Only", "plain")]))
    # An SVG narrower than the driver's screen: scaled uniformly from its top-left corner.
    c.append(dict(name="svg-aspect", driver="gnw_chef", svg_sizes=[(833, 1080)],
                  layout=lay(BG_ELEMENT, '<view name="Background Only">'
                             '<element ref="bg"><bounds x="0" y="0" width="1666" height="1080"/></element>'
                             + SCREEN % 'x="0" y="0" width="1666" height="1080"' + '</view>'),
                  pictures={"bg.png": (833, 540, "bg")}, views=[("Background Only", "plain")]))
    # Two screens one above the other; MAME shows each through a view of its own.
    two = ('<element ref="bg"><bounds x="0" y="0" width="960" height="633"/></element>'
           + '<screen index="0" blend="add"><bounds x="30" y="20" width="900" height="593"/></screen>')
    two_b = ('<element ref="bg2"><bounds x="0" y="700" width="960" height="633"/></element>'
             + '<screen index="1" blend="add"><bounds x="40" y="730" width="880" height="580"/></screen>')
    c.append(dict(name="two-screens", driver="gnw_dkong",
                  layout=lay(BG_ELEMENT + '<element name="bg2"><image file="bg2.png"/></element>',
                             '<view name="Backgrounds Only">' + two + two_b + '</view>'
                             '<view name="Top Only">' + two + '</view><view name="Bottom Only">' + two_b + '</view>'),
                  pictures={"bg.png": (960, 633, "bg"), "bg2.png": (720, 475, "bg")},
                  views=[("Top Only", "screen1"), ("Bottom Only", "screen2")]))
    # Two screens side by side, named by tag, through views of their own.
    left = ('<element ref="bg"><bounds x="0" y="0" width="1129" height="720"/></element>'
            '<screen tag="screen_left" blend="add"><bounds x="30" y="25" width="1069" height="675"/></screen>')
    right = ('<element ref="bg2"><bounds x="1200" y="0" width="1130" height="720"/></element>'
             '<screen tag="screen_right" blend="add"><bounds x="1240" y="20" width="1050" height="669"/></screen>')
    c.append(dict(name="two-screens-by-tag", driver="gnw_mario",
                  layout=lay(BG_ELEMENT + '<element name="bg2"><image file="bg2.png"/></element>',
                             '<view name="Backgrounds Only">' + left + right + '</view>'
                             '<view name="Left">' + left + '</view><view name="Right">' + right + '</view>'),
                  pictures={"bg.png": (903, 576, "bg"), "bg2.png": (1130, 720, "bg")},
                  views=[("Left", "screen1"), ("Right", "screen2")]))
    # The legacy layer items: a backdrop behind the screen, a bezel around it.
    c.append(dict(name="legacy-items", driver="gnw_fire",
                  layout=lay(BG_ELEMENT + UNIT_ELEMENT,
                             '<view name="Background Only"><backdrop element="bg">'
                             '<bounds x="0" y="0" width="1000" height="665"/></backdrop>'
                             + SCREEN % 'x="30" y="30" width="940" height="625"' + '</view>'
                             '<view name="Unit Only"><bezel element="unit">'
                             '<bounds x="-200" y="-150" width="1400" height="965"/></bezel>'
                             '<backdrop element="bg"><bounds x="0" y="0" width="1000" height="665"/></backdrop>'
                             + SCREEN % 'x="30" y="30" width="940" height="625"' + '</view>'),
                  pictures={"bg.png": (800, 532, "bg"), "unit.png": (980, 675, "unit")},
                  views=[("Background Only", "plain"), ("Unit Only", "unit")]))
    return c


# ---------------------------------------------------------------- MAME data


def listxml(mame, drivers):
    out = subprocess.run([mame, "-norc", "-listxml"] + drivers, capture_output=True, check=True).stdout
    machines = {}
    for m in ET.fromstring(out).iter("machine"):
        roms = [(r.get("name"), int(r.get("size")), r.get("region")) for r in m.iter("rom")]
        displays = [(int(d.get("width")), int(d.get("height"))) for d in m.iter("display")]
        machines[m.get("name")] = dict(roms=roms, displays=displays, xml=ET.tostring(m, encoding="unicode"))
    return machines, out


def build_set(work, case, machine):
    roms_dir = os.path.join(work, "mame", "roms")
    art_dir = os.path.join(work, "mame", "artwork", case["driver"])
    os.makedirs(roms_dir, exist_ok=True)
    os.makedirs(art_dir, exist_ok=True)
    svgs = [r for r in machine["roms"] if r[0].endswith(".svg")]
    sizes = case.get("svg_sizes") or machine["displays"]
    with zipfile.ZipFile(os.path.join(roms_dir, case["driver"] + ".zip"), "w") as z:
        for name, size, region in machine["roms"]:
            if name.endswith(".svg"):
                w, h = sizes[svgs.index((name, size, region))]
                z.writestr(name, svg_text(w, h, case.get("corners", False)))
            else:
                z.writestr(name, bytes(size))
    with open(os.path.join(art_dir, "default.lay"), "w") as f:
        f.write(case["layout"])
    for name, (w, h, kind) in case["pictures"].items():
        if kind == "bg":
            marked_picture(os.path.join(art_dir, name), w, h, BG_MARKS, GREY)
        else:
            # The handheld's picture, open where the background lies (within 12 % of its edges).
            marked_picture(os.path.join(art_dir, name), w, h, UNIT_MARKS, UNIT_GREY, 0.02, (0.12, 0.12, 0.88, 0.88))


# ---------------------------------------------------------------- the two pictures


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)


def brisolt_picture(cli, work, case, view, kind, out):
    catalogue = os.path.join(work, "cat-%s-%s.ini" % (case["name"], abs(hash(view)) % 10000))
    if os.path.exists(catalogue):
        os.remove(catalogue)
    cmd = [cli, "import", "--input", os.path.join(work, "mame"), "--catalogue", catalogue,
           "--dat", os.path.join(work, "listxml.xml")]
    if kind == "plain":
        cmd += ["--view-plain", view]
    elif kind == "unit":
        cmd += ["--view-unit", view]
    else:
        cmd += ["--view-plain", "Backgrounds Only"]
    r = run(cmd)
    if r.returncode != 0 and "imported" not in r.stdout:
        raise RuntimeError("import failed: " + r.stdout + r.stderr)
    # The sets hold stand-in ROM and SVG contents, which MAME's data (the DAT)
    # does not certify: the preview takes them as they are.
    cmd = [cli, "preview", "--catalogue", catalogue, "--game", case["driver"], "--out", out, "--fullscreen",
           "--no-cache", "--ignore-crc"]
    if kind == "unit":
        cmd.append("--with-unit")
    if kind == "screen2":
        cmd += ["--screen", "1"]
    r = run(cmd)
    if r.returncode != 0:
        raise RuntimeError("preview failed: " + r.stdout + r.stderr)
    section, rotate = None, False
    with open(catalogue) as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]").lower()
            elif section == case["driver"] and line == "007=1":
                rotate = True
    return rotate


def mame_picture(mame, work, case, view, size, out):
    scratch = os.path.join(work, "scratch")
    for sub in ("home", "cfg", "nvram", "snap", "diff", "input", "artwork"):
        shutil.rmtree(os.path.join(scratch, sub), ignore_errors=True)
        os.makedirs(os.path.join(scratch, sub))
    # MAME's -snapview takes the first view whose name starts with the text given: the artwork
    # MAME sees has every other view of such a name renamed, which moves nothing.
    art = os.path.join(scratch, "artwork", case["driver"])
    shutil.copytree(os.path.join(work, "mame", "artwork", case["driver"]), art)
    layout_file = os.path.join(art, "default.lay")
    with open(layout_file) as f:
        text = f.read()
    text = re.sub(r'<view name="([^"]*)"',
                  lambda m: m.group(0) if m.group(1) == view or not m.group(1).lower().startswith(view.lower())
                  else '<view name="other %s"' % m.group(1), text)
    with open(layout_file, "w") as f:
        f.write(text)
    script = os.path.join(scratch, "snap.lua")
    with open(script, "w") as f:
        f.write("local frames = 0\n"
                "emu.register_frame_done(function()\n"
                "  frames = frames + 1\n"
                "  if frames == 10 then manager.machine.video:snapshot() end\n"
                "  if frames == 11 then manager.machine:exit() end\n"
                "end)\n")
    env = dict(os.environ, HOME=os.path.join(scratch, "home"))
    cmd = [mame, "-norc", case["driver"],
           "-rompath", os.path.join(work, "mame", "roms"), "-artpath", os.path.join(scratch, "artwork"),
           "-cfg_directory", os.path.join(scratch, "cfg"), "-nvram_directory", os.path.join(scratch, "nvram"),
           "-diff_directory", os.path.join(scratch, "diff"), "-input_directory", os.path.join(scratch, "input"),
           "-snapshot_directory", os.path.join(scratch, "snap"), "-snapsize", "%dx%d" % size, "-snapview", view,
           "-video", "none", "-sound", "none", "-seconds_to_run", "5", "-skip_gameinfo", "-nothrottle",
           "-autoboot_script", script]
    run(cmd, env=env, timeout=300)
    snap = os.path.join(scratch, "snap", case["driver"], "0000.png")
    if not os.path.exists(snap):
        raise RuntimeError("MAME wrote no snapshot for " + case["driver"])
    shutil.copy(snap, out)


def compare(brisolt_png, mame_png, rotate):
    bw, bh, bp = read_png(brisolt_png)
    mw, mh, mp = read_png(mame_png)
    limit = 900
    b_red = blobs(bp, bw, bh, is_red, limit)
    b_screen = blobs(bp, bw, bh, lambda c: is_dark(c) or is_blue(c), limit)
    m_red = blobs(mp, mw, mh, is_red, limit)
    m_screen = blobs(mp, mw, mh, is_blue, limit)
    if rotate:  # Brisolt turns a portrait view a quarter turn clockwise into its landscape screen
        m_red = [(mh - y, x) for x, y in m_red]
        m_screen = [(mh - y, x) for x, y in m_screen]
    red = pair_errors(b_red, m_red) + pair_errors(m_red, b_red)
    screen = pair_errors(m_screen, b_screen)
    return dict(red=len(m_red), red_b=len(b_red), screen=len(b_screen), screen_m=len(m_screen),
                error=max(red + screen) if red + screen else float("nan"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--mame", default=shutil.which("mame") or "/usr/games/mame")
    parser.add_argument("--work")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--only")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="mame-reference-")
    os.makedirs(work, exist_ok=True)
    all_cases = [c for c in cases() if not args.only or c["name"] == args.only]
    machines, xml = listxml(args.mame, sorted({c["driver"] for c in all_cases}))
    with open(os.path.join(work, "listxml.xml"), "wb") as f:
        f.write(xml)
    for case in all_cases:
        build_set(work, case, machines[case["driver"]])
    worst, failed = 0.0, 0
    print("%-26s %-28s %8s %6s %8s" % ("case", "view", "markers", "error", ""))
    for case in all_cases:
        for view, kind in case["views"]:
            tag = "%s-%s" % (case["name"], view.replace(" ", "_").replace("(", "").replace(")", ""))
            b_png = os.path.join(work, tag + "-brisolt.png")
            m_png = os.path.join(work, tag + "-mame.png")
            try:
                rotate = brisolt_picture(args.cli, work, case, view, kind, b_png)
                mame_picture(args.mame, work, case, view, (240, 320) if rotate else (320, 240), m_png)
                r = compare(b_png, m_png, rotate)
                counts_ok = r["red"] == r["red_b"] and r["screen"] > 0
                ok = counts_ok and r["error"] <= BOUND
                note = "" if counts_ok else "markers differ: red %d/%d, screen %d/%d" % (
                    r["red_b"], r["red"], r["screen"], r["screen_m"])
                print("%-26s %-28s %8d %6.2f %8s %s" % (case["name"], view, r["red"] + r["screen"], r["error"],
                                                       "ok" if ok else "FAIL", note))
                worst = max(worst, r["error"])
            except (RuntimeError, subprocess.SubprocessError, ValueError) as e:
                ok = False
                print("%-26s %-28s %8s %6s %8s %s" % (case["name"], view, "-", "-", "FAIL", str(e).strip()[:300]))
            failed += 0 if ok else 1
            sys.stdout.flush()
    print("%d views, %d beyond %.1f px or failed; largest error %.2f px" % (
        sum(len(c["views"]) for c in all_cases), failed, BOUND, worst))
    if not args.keep and not args.work:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("pictures kept in " + work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
