#!/usr/bin/env python3
"""Draws the toolbar pictures of the installation: install/Icons/Blue Icon Pack/*.bmp.

Each picture is a 24 x 24 24-bit BMP for an 84 x 41 speed button with its caption below.
The pictures are drawn from a few filled shapes with 4 x 4 supersampling on the button face
colour; the bottom-left pixel is always that face colour, which speed buttons take as the
transparent colour of a glyph.

Usage: tools/make_icons.py [--out FOLDER] [--preview FILE.png] [--check]
With --check nothing is written: the exit status says whether the committed pictures are
those the generator draws.
Only the standard library is used; the output is the same on every run.
"""

import argparse
import math
import os
import struct
import sys
import zlib

SIZE = 24
SAMPLES = 4
FACE = (240, 240, 240)

# The "blue" palette of the pack.
NAVY = (20, 52, 104)
BLUE = (38, 100, 182)
MID = (86, 148, 222)
LIGHT = (176, 208, 244)
PALE = (226, 238, 252)
WHITE = (255, 255, 255)
INK = (70, 86, 110)
GREEN = (40, 150, 80)
RED = (200, 50, 45)
AMBER = (236, 170, 40)
STEEL = (120, 140, 165)


# Shapes: functions of a point (x, y) in pixel units, y downwards, true inside.
def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_in, r_out):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    half2 = (width / 2) ** 2

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half2
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                result = not result
        return result
    return inside


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def render(layers):
    """layers: list of (shape, colour) painted in order over the face colour."""
    pixels = []
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0]
            for oy in offsets:
                for ox in offsets:
                    x, y = px + ox, py + oy
                    colour = FACE
                    for shape, c in layers:
                        if shape(x, y):
                            colour = c
                    acc[0] += colour[0]
                    acc[1] += colour[1]
                    acc[2] += colour[2]
            n = SAMPLES * SAMPLES
            row.append(tuple(int(round(v / n)) for v in acc))
        pixels.append(row)
    # The transparent colour of a glyph is its bottom-left pixel.
    pixels[SIZE - 1][0] = FACE
    return pixels


# Parts shared by several pictures.
def paper(x0=4, y0=2, x1=17, y1=21, fold=4):
    outline = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    inner = polygon([(x0 + 1, y0 + 1), (x1 - fold - 0.4, y0 + 1), (x1 - 1, y0 + fold + 0.4),
                     (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)])
    corner = polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)])
    return [(outline, NAVY), (inner, WHITE), (corner, LIGHT)]


def text_lines(x0, x1, ys, colour=MID):
    return [(rect(x0, y, x1, y + 1), colour) for y in ys]


def badge(cx, cy, r, colour):
    return [(circle(cx, cy, r + 1), WHITE), (circle(cx, cy, r), colour)]


def magnifier(cx, cy, r, handle_to):
    hx, hy = handle_to
    return [
        (line(cx + r * 0.6, cy + r * 0.6, hx, hy, 3.4), NAVY),
        (circle(cx, cy, r + 1.3), NAVY),
        (circle(cx, cy, r), LIGHT),
        (ellipse(cx - r * 0.35, cy - r * 0.35, r * 0.35, r * 0.25), WHITE),
    ]


def printer(y_shift=0):
    s = y_shift
    return [
        (rect(6, 2 + s, 18, 9 + s), NAVY),
        (rect(7, 3 + s, 17, 9 + s), WHITE),
        (round_rect(2, 8 + s, 22, 17 + s, 2), NAVY),
        (round_rect(3, 9 + s, 21, 16 + s, 1.5), MID),
        (rect(3, 12 + s, 21, 13 + s), BLUE),
        (circle(18.5, 10.8 + s, 0.9), (120, 230, 120)),
        (rect(6, 14 + s, 18, 21 + s), NAVY),
        (rect(7, 15 + s, 17, 21 + s), WHITE),
        (rect(8.5, 17 + s, 15.5, 18 + s), LIGHT),
    ]


def gear(cx, cy, r):
    def teeth(width):
        return [line(cx + math.cos(k * math.pi / 4) * (r - 1), cy + math.sin(k * math.pi / 4) * (r - 1),
                     cx + math.cos(k * math.pi / 4) * (r + 1.2), cy + math.sin(k * math.pi / 4) * (r + 1.2),
                     width) for k in range(8)]

    return [
        (union(circle(cx, cy, r + 1), *teeth(4.0)), WHITE),
        (union(circle(cx, cy, r), *teeth(2.2)), AMBER),
        (circle(cx, cy, r * 0.4), WHITE),
    ]


def icon_register():
    return (paper() + text_lines(7, 12, [8, 11, 14])
            + badge(17, 17, 5, GREEN)
            + [(rect(14, 16.1, 20, 17.9), WHITE), (rect(16.1, 14, 17.9, 20), WHITE)])


def icon_modify():
    pencil_body = polygon([(17.5, 3), (21, 6.5), (10, 17.5), (6.5, 14)])
    tip = polygon([(6.5, 14), (10, 17.5), (4.5, 19.5)])
    return (paper(3, 2, 15, 21) + text_lines(6, 11, [8, 11])
            + [(polygon([(18, 1.6), (22.4, 6), (10, 18.6), (5.4, 14)]), NAVY),
               (pencil_body, AMBER),
               (line(16.2, 4.6, 19.6, 8, 1.1), (250, 215, 120)),
               (polygon([(16.5, 2.8), (20.2, 6.5), (18.8, 7.9), (15.1, 4.2)]), RED),
               (tip, (240, 215, 170)),
               (polygon([(4.1, 20), (6.6, 19.1), (5, 17.5)]), NAVY)])


def icon_delete():
    return [
        (round_rect(4, 4, 20, 7, 1), NAVY),
        (round_rect(9, 2, 15, 5, 1), NAVY),
        (rect(10, 3, 14, 5), FACE),
        (polygon([(5, 7), (19, 7), (17.5, 22), (6.5, 22)]), NAVY),
        (polygon([(6.2, 8), (17.8, 8), (16.6, 21), (7.4, 21)]), MID),
        (rect(9, 10, 10.2, 19), LIGHT),
        (rect(11.4, 10, 12.6, 19), LIGHT),
        (rect(13.8, 10, 15, 19), LIGHT),
    ] + badge(18, 17.5, 4.5, RED) + [
        (line(16, 15.5, 20, 19.5, 1.6), WHITE),
        (line(20, 15.5, 16, 19.5, 1.6), WHITE),
    ]


def icon_inquiry():
    return magnifier(10, 10, 6, (20.5, 20.5))


def icon_link():
    def link(cx, cy):
        outer = round_rect(cx - 7, cy - 3.6, cx + 7, cy + 3.6, 3.6)
        inner = round_rect(cx - 4.6, cy - 1.2, cx + 4.6, cy + 1.2, 1.2)
        return minus(outer, inner)

    def rotated(shape, angle, ox, oy):
        c, s = math.cos(angle), math.sin(angle)
        return lambda x, y: shape(ox + (x - ox) * c + (y - oy) * s,
                                  oy - (x - ox) * s + (y - oy) * c)

    a = rotated(link(9.2, 14.8), math.pi / 4, 9.2, 14.8)
    b = rotated(link(14.8, 9.2), math.pi / 4, 14.8, 9.2)
    # The second link passes over the first on one side only, so they read as interlocked.
    over = lambda x, y: b(x, y) and (x + y) < 24
    return [(a, NAVY), (b, BLUE), (over, BLUE), (lambda x, y: a(x, y) and (x + y) >= 24, NAVY)]


def icon_close():
    return [
        (circle(12, 12, 10), NAVY),
        (circle(12, 12, 9), BLUE),
        (ellipse(12, 8, 7, 4.5), MID),
        (line(8, 8, 16, 16, 2.8), WHITE),
        (line(16, 8, 8, 16, 2.8), WHITE),
    ]


def icon_print():
    return printer()


def icon_excel():
    layers = [(rect(2, 3, 22, 21), NAVY), (rect(3, 4, 21, 20), WHITE), (rect(3, 4, 21, 8), BLUE),
              (rect(3, 4, 7, 20), LIGHT), (rect(3, 4, 7, 8), BLUE)]
    for x in (7, 12, 17):
        layers.append((rect(x, 4, x + 0.9, 20), STEEL))
    for y in (8, 12, 16):
        layers.append((rect(3, y, 21, y + 0.9), STEEL))
    layers += [(rect(12.9, 12.9, 17, 16), GREEN)]
    return layers


def icon_query():
    top, bottom, rx, ry = 6, 18, 8, 3

    def drum(y0, y1):
        return union(rect(12 - rx, y0, 12 + rx, y1), ellipse(12, y1, rx, ry))

    return [
        (union(drum(top, bottom), ellipse(12, top, rx, ry)), NAVY),
        (union(rect(12 - rx + 1, top, 12 + rx - 1, bottom),
               ellipse(12, bottom, rx - 1, ry - 1)), MID),
        (ellipse(12, 10.5, rx - 1, ry - 1), NAVY),
        (minus(ellipse(12, 10, rx - 1, ry - 1), ellipse(12, 11, rx - 1, ry - 1)), MID),
        (ellipse(12, 14.5, rx - 1, ry - 1), NAVY),
        (minus(ellipse(12, 14, rx - 1, ry - 1), ellipse(12, 15, rx - 1, ry - 1)), MID),
        (ellipse(12, top, rx - 1, ry - 1), LIGHT),
        (ellipse(10, top - 0.5, 3, 1), WHITE),
    ]


def icon_preview():
    return paper(2, 1, 16, 22) + text_lines(5, 13, [7, 10, 13, 16]) + magnifier(
        14.5, 13.5, 4.5, (21.5, 21.5))


def icon_print_setup():
    return printer() + gear(17.5, 17.5, 3.6)


ICONS = [
    ("등록.bmp", icon_register),
    ("수정.bmp", icon_modify),
    ("삭제.bmp", icon_delete),
    ("조회.bmp", icon_inquiry),
    ("연결.bmp", icon_link),
    ("닫기.bmp", icon_close),
    ("인쇄.bmp", icon_print),
    ("엑셀.bmp", icon_excel),
    ("쿼리.bmp", icon_query),
    ("미리보기.bmp", icon_preview),
    ("인쇄설정.bmp", icon_print_setup),
]


def bmp_bytes(pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for row in reversed(pixels):  # bottom-up rows
        line_bytes = bytearray()
        for r, g, b in row:
            line_bytes += bytes((b, g, r))
        line_bytes += b"\0" * (stride - len(line_bytes))
        data += line_bytes
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 3780, 3780, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(data), 0, 0,
                              14 + len(header))
    return file_header + header + data


def png_bytes(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def contact_sheet(images, scale=6, gap=4):
    """All pictures side by side, enlarged, for a look at them."""
    width = len(images) * (SIZE * scale + gap) + gap
    height = SIZE * scale + 2 * gap
    sheet = [[(200, 200, 200)] * width for _ in range(height)]
    for i, pixels in enumerate(images):
        x0 = gap + i * (SIZE * scale + gap)
        for y in range(SIZE * scale):
            for x in range(SIZE * scale):
                sheet[gap + y][x0 + x] = pixels[y // scale][x // scale]
    return sheet


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "install", "Icons",
                                                      "Blue Icon Pack"))
    parser.add_argument("--preview", help="also write an enlarged PNG of all pictures")
    parser.add_argument("--check", action="store_true",
                        help="compare the pictures in the folder with the drawings")
    args = parser.parse_args()
    if not args.check:
        os.makedirs(args.out, exist_ok=True)
    images = []
    stale = []
    for name, draw in ICONS:
        pixels = render(draw())
        images.append(pixels)
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path, "rb") as f:
                    if f.read() != bmp_bytes(pixels):
                        stale.append(name)
            except OSError:
                stale.append(name)
            continue
        with open(path, "wb") as f:
            f.write(bmp_bytes(pixels))
    if stale:
        print("pictures that differ from tools/make_icons.py: " + ", ".join(stale))
        return 1
    if args.preview:
        with open(args.preview, "wb") as f:
            f.write(png_bytes(contact_sheet(images)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
