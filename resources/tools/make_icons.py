#!/usr/bin/env python3
"""Draws the program's own small icons as 32x32 PNG files (graphics/*.png).

Run from the resources folder: python3 tools/make_icons.py
"""
import struct
import zlib

SIZE = 32


def png(pixels):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def canvas():
    return [[(0, 0, 0, 0) for _ in range(SIZE)] for _ in range(SIZE)]


def rect(p, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(SIZE, y1 + 1)):
        for x in range(max(0, x0), min(SIZE, x1 + 1)):
            p[y][x] = c


def disc(p, cx, cy, r, c):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                p[y][x] = c


def upload():
    p = canvas()
    blue, dark = (40, 110, 200, 255), (20, 60, 120, 255)
    rect(p, 4, 25, 27, 28, dark)                      # tray
    rect(p, 13, 12, 18, 23, blue)                     # shaft
    for i in range(9):                                # arrow head
        rect(p, 15 - i, 3 + i, 16 + i, 3 + i, blue)
    return p


def online():
    p = canvas()
    disc(p, 16, 16, 14, (30, 140, 70, 255))
    disc(p, 16, 16, 11, (250, 250, 250, 255))
    rect(p, 15, 13, 17, 23, (30, 140, 70, 255))       # "i"
    rect(p, 15, 8, 17, 10, (30, 140, 70, 255))
    return p


def edit():
    p = canvas()
    rect(p, 5, 3, 22, 28, (250, 250, 250, 255))       # sheet
    for y in (3, 28):
        rect(p, 5, y, 22, y, (90, 90, 90, 255))
    for x in (5, 22):
        rect(p, x, 3, x, 28, (90, 90, 90, 255))
    for y in (8, 12, 16, 20):
        rect(p, 8, y, 19, y, (150, 150, 150, 255))     # lines
    for i in range(12):                               # pencil
        rect(p, 14 + i, 27 - i * 2, 16 + i, 28 - i * 2, (220, 160, 30, 255))
    return p


def help_():
    p = canvas()
    blue, white = (40, 110, 200, 255), (250, 250, 250, 255)
    disc(p, 16, 16, 14, blue)
    rect(p, 12, 7, 19, 9, white)                      # "?"
    rect(p, 10, 9, 12, 12, white)
    rect(p, 19, 9, 21, 14, white)
    rect(p, 15, 14, 20, 16, white)
    rect(p, 15, 16, 17, 19, white)
    rect(p, 15, 22, 17, 24, white)
    return p


def frame(p, x0, y0, x1, y1, c):
    for y in (y0, y1):
        rect(p, x0, y, x1, y, c)
    for x in (x0, x1):
        rect(p, x, y0, x, y1, c)


def export():
    p = canvas()
    grey, green = (90, 90, 90, 255), (30, 140, 70, 255)
    rect(p, 3, 5, 20, 27, (250, 250, 250, 255))       # sheet
    frame(p, 3, 5, 20, 27, grey)
    for y in (10, 14, 18, 22):
        rect(p, 6, y, 17, y, (150, 150, 150, 255))     # rows
    rect(p, 14, 15, 23, 18, green)                    # arrow out of the sheet
    for i in range(7):
        rect(p, 24 + i // 2, 10 + i, 24 + i // 2, 23 - i, green)
    return p


def wizard():
    p = canvas()
    wand, star = (120, 80, 40, 255), (230, 180, 20, 255)
    for i in range(18):                               # wand
        rect(p, 4 + i, 27 - i, 6 + i, 28 - i, wand)
    rect(p, 21, 4, 23, 16, star)                      # star
    rect(p, 16, 9, 28, 11, star)
    for i in range(4):
        rect(p, 18 + i, 6 + i, 18 + i, 6 + i, star)
        rect(p, 26 - i, 6 + i, 26 - i, 6 + i, star)
    return p


def catalog():
    p = canvas()
    blue, dark = (40, 110, 200, 255), (20, 60, 120, 255)
    for k, x in enumerate((4, 11, 18)):               # three books on a shelf
        rect(p, x, 6 + 2 * k, x + 5, 26, (blue, (30, 140, 70, 255), (200, 70, 50, 255))[k])
        rect(p, x + 1, 9 + 2 * k, x + 4, 10 + 2 * k, (250, 250, 250, 255))
    rect(p, 2, 27, 29, 29, dark)                      # shelf
    rect(p, 25, 8, 27, 26, dark)                      # a fourth, leaning
    return p


def note1():
    p = canvas()
    grey = (90, 90, 90, 255)
    rect(p, 5, 3, 26, 28, (255, 245, 170, 255))       # note
    frame(p, 5, 3, 26, 28, grey)
    for y, w in ((8, 16), (12, 12), (16, 16), (20, 9), (24, 14)):
        rect(p, 8, y, 8 + w, y, (60, 60, 60, 255))     # lines of a listing
    return p


for name, draw in (("upload", upload), ("online", online), ("edit", edit), ("help", help_), ("export", export),
                   ("wizard", wizard), ("catalog", catalog), ("note1", note1)):
    with open(f"graphics/{name}.png", "wb") as f:
        f.write(png(draw()))
