#!/usr/bin/env python3
"""Draws the program's icon: a small LED caption board on its stand, "K21"
lit in amber dots among the dark ones. Writes kestrova21.svg (scalable) and
kestrova21-48.png, kestrova21-256.png beside this script. Pure Python, so the
icon can be redrawn anywhere:  python3 packaging/make_icon.py
"""
import os
import struct
import zlib

# 5 x 7 dot-matrix letters, top row first.
GLYPHS = {
    "K": ["X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"],
    "2": [".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"],
    "1": ["..X..", ".XX..", "..X..", "..X..", "..X..", "..X..", ".XXX."],
}
TEXT = "K21"
COLS = len(TEXT) * 6 - 1  # one dark column between letters
ROWS = 7

# Geometry on a 64 x 64 canvas.
SIZE = 64
BOARD = (3.0, 13.0, 58.0, 34.0, 4.0)  # x, y, w, h, corner radius
FACE = (6.0, 16.0, 52.0, 28.0, 2.0)
STAND = [(20.0, 47.0, 4.0, 9.0, 1.0), (40.0, 47.0, 4.0, 9.0, 1.0), (14.0, 55.0, 36.0, 4.0, 2.0)]
PITCH = 52.0 / (COLS + 1)
DOT_R = PITCH * 0.38
DOT_X0 = FACE[0] + PITCH
DOT_Y0 = FACE[1] + (FACE[3] - (ROWS - 1) * PITCH) / 2

BEZEL = "#4a4036"
FACE_COLOUR = "#15120f"
STAND_COLOUR = "#6b5d4f"
UNLIT = "#3a2a14"
LIT = "#ffb000"


def dots():
    for r in range(ROWS):
        for c in range(COLS):
            letter, col = divmod(c, 6)
            lit = col < 5 and GLYPHS[TEXT[letter]][r][col] == "X"
            yield DOT_X0 + c * PITCH, DOT_Y0 + r * PITCH, lit


def svg():
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">',
           "  <title>Kestrova 21</title>"]
    for x, y, w, h, rx in STAND:
        out.append(f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{rx:g}" fill="{STAND_COLOUR}"/>')
    x, y, w, h, rx = BOARD
    out.append(f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{rx:g}" fill="{BEZEL}"/>')
    x, y, w, h, rx = FACE
    out.append(f'  <rect x="{x:g}" y="{y:g}" width="{w:g}" height="{h:g}" rx="{rx:g}" fill="{FACE_COLOUR}"/>')
    for cx, cy, lit in dots():
        out.append(f'  <circle cx="{cx:.2f}" cy="{cy:.2f}" r="{DOT_R:.2f}" fill="{LIT if lit else UNLIT}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def rgb(hexcolour):
    return tuple(int(hexcolour[i:i + 2], 16) for i in (1, 3, 5))


def inside_round_rect(px, py, rect):
    x, y, w, h, r = rect
    if px < x or px > x + w or py < y or py > y + h:
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def colour_at(px, py, dot_list):
    """The colour (r, g, b, a) of the canvas point, last shape on top."""
    colour = (0, 0, 0, 0)
    for rect in STAND:
        if inside_round_rect(px, py, rect):
            colour = rgb(STAND_COLOUR) + (255,)
    if inside_round_rect(px, py, BOARD):
        colour = rgb(BEZEL) + (255,)
    if inside_round_rect(px, py, FACE):
        colour = rgb(FACE_COLOUR) + (255,)
        for cx, cy, lit in dot_list:
            if (px - cx) ** 2 + (py - cy) ** 2 <= DOT_R * DOT_R:
                colour = rgb(LIT if lit else UNLIT) + (255,)
                break
    return colour


def png(pixels):
    """4 x 4 samples a pixel; straight (not premultiplied) alpha."""
    scale = SIZE / pixels
    dot_list = list(dots())
    rows = []
    n = 4
    for j in range(pixels):
        row = bytearray([0])
        for i in range(pixels):
            acc = [0, 0, 0, 0]
            for sj in range(n):
                for si in range(n):
                    r, g, b, a = colour_at((i + (si + 0.5) / n) * scale, (j + (sj + 0.5) / n) * scale, dot_list)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row += bytes([round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(alpha)])
            else:
                row += bytes(4)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", pixels, pixels, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "kestrova21.svg"), "w", encoding="ascii", newline="\n") as f:
        f.write(svg())
    for pixels in (48, 256):
        with open(os.path.join(here, f"kestrova21-{pixels}.png"), "wb") as f:
            f.write(png(pixels))


if __name__ == "__main__":
    main()
