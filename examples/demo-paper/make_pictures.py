#!/usr/bin/python3
"""Draws the demo paper's small pictures (PNG, standard library only).

Run from this folder to regenerate them; the outputs are kept in the tree.
"""
import struct
import zlib


def png(width, height, shapes, background=(255, 255, 255)):
    """A PNG of `background` with filled rectangles (x, y, w, h, colour)."""
    pixels = [[background] * width for _ in range(height)]
    for x0, y0, w, h, colour in shapes:
        for y in range(max(0, y0), min(height, y0 + h)):
            for x in range(max(0, x0), min(width, x0 + w)):
                pixels[y][x] = colour
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def save(path, data):
    with open(path, "wb") as f:
        f.write(data)


BLUE, RED, GREY, DARK = (60, 110, 180), (200, 60, 50), (170, 170, 170), (30, 30, 30)
GREEN, YELLOW = (70, 160, 90), (235, 190, 60)

# A circuit: a battery, a lamp and the wire between them (rich-text stem).
save("stems/circuit.png", png(160, 90, [
    (20, 20, 120, 4, DARK), (20, 66, 120, 4, DARK), (20, 20, 4, 50, DARK), (136, 20, 4, 50, DARK),
    (10, 36, 24, 4, BLUE), (15, 46, 14, 4, BLUE), (122, 34, 32, 22, YELLOW)]))

# A formatted notice: a heading and lines of body text.
save("data/通知样张.png", png(240, 320, [(60, 24, 120, 14, DARK)] + [
    (24, 60 + 18 * i, 192 - (40 if i % 4 == 3 else 0), 6, GREY) for i in range(12)]))

# A score table with a chart below it.
save("data/成绩表样张.png", png(260, 220, [
    (20, 20 + 22 * r, 220, 2, GREY) for r in range(6)] + [
    (20 + 73 * c, 20, 2, 112, GREY) for c in range(4)] + [
    (40, 200 - h, 30, h, BLUE) for h in (40, 55)] + [(110, 150, 30, 50, RED), (180, 170, 30, 30, GREEN)]))

# A console window with the program's output.
save("data/运行样例.png", png(280, 120, [(0, 0, 280, 16, GREY)] + [
    (10, 26 + 14 * i, w, 6, (220, 220, 220)) for i, w in enumerate((150, 90, 200, 60))],
    background=DARK))
save("data/三角形样例.png", png(200, 120, [
    (100 - 8 * i, 16 + 16 * i, 16 * i + 8, 8, YELLOW) for i in range(6)], background=DARK))

# The poster task: a background picture, a logo and the sample result.
save("data/海报素材/背景.png", png(300, 400, [(0, 300, 300, 100, GREEN)], background=(150, 200, 240)))
save("data/海报素材/标志.png", png(80, 80, [(10, 10, 60, 60, RED), (30, 30, 20, 20, (255, 255, 255))]))
save("data/海报素材/样张.png", png(300, 400, [
    (0, 300, 300, 100, GREEN), (110, 40, 80, 80, RED), (40, 160, 220, 24, DARK), (70, 200, 160, 12, GREY)],
    background=(150, 200, 240)))
save("data/图标素材/样张.png", png(128, 128, [(16, 16, 96, 96, BLUE), (44, 44, 40, 40, YELLOW)]))
