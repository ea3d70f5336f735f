#!/usr/bin/env python3
"""Makes the screenshot test programs and their expected pictures.

Each program's tiles are drawn here from a few palette colours, stored in
the picture codec's compressed form, and laid out in a map; the expected
PNG is built from the same tiles by placing them directly, independently of
the runtime's painting. Run it after changing a fixture:
    tests/screenshots/make_fixtures.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Entries of the standard palette that the fixtures use.
PALETTE = {
    0: (149, 34, 140), 2: (255, 0, 0), 14: (255, 116, 116), 56: (255, 255, 0),
    80: (0, 255, 0), 86: (128, 255, 128), 134: (0, 0, 255), 140: (72, 80, 255),
    212: (255, 255, 255), 218: (115, 115, 115), 223: (0, 0, 0),
}
BLACK = (0, 0, 0)


class BitWriter:
    """Bits in 16-bit little-endian words, least significant bit first; a
    word is placed in the stream when its first bit is written, literal
    bytes follow wherever they are written."""

    def __init__(self):
        self.out = bytearray()
        self.word_at = None
        self.used = 16

    def bit(self, b):
        if self.used == 16:
            self.word_at = len(self.out)
            self.out += b"\0\0"
            self.used = 0
        if b:
            w = self.out[self.word_at] | (self.out[self.word_at + 1] << 8)
            w |= 1 << self.used
            self.out[self.word_at] = w & 0xFF
            self.out[self.word_at + 1] = w >> 8
        self.used += 1

    def bits(self, *bs):
        for b in bs:
            self.bit(b)

    def k(self, k):
        self.bits(k & 1, (k >> 1) & 1, (k >> 2) & 1)

    def byte(self, v):
        self.out.append(v)


def encode(px, r=32):
    w = BitWriter()
    i, n = 0, len(px)
    while i < n:
        def run(dist):
            m = 0
            while i + m < n and i + m - dist >= 0 and px[i + m] == px[i + m - dist]:
                m += 1
            return m
        above = run(r) if i >= r else 0
        left = run(1) if i >= 1 else 0
        if above >= 2 and above >= left:
            k = 22 if above >= 22 else min(above, 7)
            w.bits(1, 1, 1)
            w.k(0 if k == 22 else k)
            i += k
        elif left >= 2:
            k = 22 if left >= 22 else min(left, 7)
            w.bits(1, 0, 1)
            w.k(0 if k == 22 else k)
            i += k
        elif left == 1:
            w.bits(1, 0, 0)
            i += 1
        elif above == 1:
            w.bits(1, 1, 0)
            i += 1
        else:
            w.bit(0)
            w.byte(px[i])
            i += 1
    return bytes(w.out)


def decode(data, n, r=32):
    """The reader's side, to check the encoder."""
    pos = 0
    word, left = 0, 0
    out = []

    def byte():
        nonlocal pos
        v = data[pos] if pos < len(data) else 0
        pos += 1
        return v

    def bit():
        nonlocal word, left
        if left == 0:
            word = byte() | (byte() << 8)
            left = 16
        b = word & 1
        word >>= 1
        left -= 1
        return b

    def k3():
        return bit() | (bit() << 1) | (bit() << 2)

    while len(out) < n:
        if bit() == 0:
            out.append(byte())
        elif bit() == 0:
            if bit() == 0:
                out.append(out[-1])
            else:
                k = k3()
                if k == 1:
                    out.append(out[-2])
                else:
                    out += [out[-1]] * (22 if k == 0 else k)
        else:
            if bit() == 0:
                out.append(out[-r])
            else:
                k = k3()
                if k == 1:
                    out.append(out[-r + 1])
                else:
                    for _ in range(22 if k == 0 else k):
                        out.append(out[-r])
    return out[:n]


def tile(fn):
    """A 32 x 32 tile from fn(x, y) with y counted from the top; stored
    bottom row first."""
    rows = [[fn(x, y) for x in range(32)] for y in range(32)]
    return rows


def picture_record(rows):
    px = [v for row in reversed(rows) for v in row]
    data = encode(px)
    assert decode(data, 1024) == px
    return struct.pack("<I", len(data)) + data


def hex_lines(b, indent):
    h = b.hex()
    return "\n".join(indent + h[i:i + 96] for i in range(0, len(h), 96))


def write_png(path, width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))
    def chunk(kind, body):
        c = struct.pack(">I", len(body)) + kind + body
        return c + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def shown(v):
    # Transparent pixels show the graphics layer, black at the start.
    return BLACK if v == 0 else PALETTE[v]


# ---- The tiles

# A red field with a yellow top edge and a white corner at the top left:
# any flip or turn of the picture shows.
def marked(x, y):
    if x < 4 and y < 4:
        return 212
    if y < 3:
        return 56
    return 2

# Green with a blue diagonal from the bottom left to the top right.
def diagonal(x, y):
    return 134 if x + y == 31 or x + y == 32 else 80

# Grey bricks.
def bricks(x, y):
    if y % 8 == 7:
        return 212
    offset = 0 if (y // 8) % 2 == 0 else 8
    return 212 if (x + offset) % 16 == 15 else 218

# A ring with transparent inside and outside.
def ring(x, y):
    d = (x - 15.5) ** 2 + (y - 15.5) ** 2
    return 140 if 64 <= d <= 196 else 0

TILES = [marked, diagonal, bricks, ring]


def program(name, comment, maps, title, status, ticks, body=()):
    recs = [picture_record(tile(t)) for t in TILES]
    lines = [f"# {l}" for l in comment] + ["languages: en=9:1252"]
    for t, r in zip(TILES, recs):
        lines.append(f"picture {t.__name__} = x\"\"")
        lines[-1] = f"picture {t.__name__} = x\"{r.hex()}\""
    for mname, (w, h, cells) in maps:
        rec = struct.pack("<II", w, h)
        for pic in cells:
            rec += struct.pack("<II", pic, 0)
        lines.append(f"map {mname} = x\"{rec.hex()}\"")
    lines += [
        "function main",
        "  body:",
        "    window_title",
        f"      \"{title}\"",
        "    status_text",
        f"      \"{status}\"",
        *body,
        "    while",
        "      while_cond",
        "        true",
        "      while_body",
        "        wait",
        "          0.1",
    ]
    with open(os.path.join(HERE, name + ".zt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(HERE, name + ".args"), "w") as f:
        f.write(f"--ticks {ticks}\n")


def scene_view(cw, ch, W, H):
    """Where each client pixel takes its scene pixel from: the zoom is the
    largest multiple of 1/32 at which the scene fits with 4 pixels to
    spare, the scaled scene is centred (it may overhang by up to 2 pixels)
    and copied by nearest neighbour."""
    z = min((cw + 4) / W, (ch + 4) / H)
    z = max(int(z * 32) / 32, 1 / 32)
    sw, sh = round(W * z), round(H * z)
    ox, oy = int((cw - sw) / 2), int((ch - sh) / 2)
    def source(x, y):
        j, i = x - ox, y - oy
        if j < 0 or i < 0 or j >= sw or i >= sh:
            return None
        return min(int(j / z), W - 1), min(int(i / z), H - 1)
    return source


def expected(name, w, h, cells, client=None):
    rows = [tile(t) for t in TILES]
    # The window's client area is the scene's size at zoom 1 unless given.
    cw, ch = client or (w * 32, h * 32)
    source = scene_view(cw, ch, w * 32, h * 32)
    def pixel(x, y):
        sx, sy = source(x, y)
        # Map row 0 is the bottom row of the scene.
        pic = cells[(h - 1 - sy // 32) * w + sx // 32]
        return shown(rows[pic][sy % 32][sx % 32])
    write_png(os.path.join(HERE, name + ".png"), cw, ch, pixel)


def main():
    # 3 x 2 cells: bottom row marked, diagonal, bricks; top row ring,
    # marked, diagonal. In a client area of the scene's own size the
    # 4-pixel tolerance makes the zoom 33/32, overhanging by 1 to 2 pixels.
    cells = [0, 1, 2, 3, 0, 1]
    program("tiles", ["A 3 x 2 background map of four pictures, with a title and a status",
                      "text; the window shows the map at zoom 1, bottom row at the bottom."],
            [("scene", (3, 2, cells))], "Tiles", "Ready", 8)
    expected("tiles", 3, 2, cells)
    # No map at all: the default map of 15 x 10 cells of picture 0.
    program("default_map", ["Without a map the scene is the default map of 15 x 10 cells, each",
                            "showing the first picture: a 480 x 320 client area."],
            [], "Default", "", 6)
    expected("default_map", 15, 10, [0] * 150)
    # Assigning a larger map to map variable 0 resizes the window around its
    # centre. The first scene, 2 x 1 cells in a 64 x 32 client area, is
    # shown at 34/32 and that zoom is kept as the windowed zoom, so the new
    # 128 x 96 scene gets a client area of ceil(128 x 34/32) x ceil(96 x
    # 34/32) = 136 x 102, in which it is shown at 35/32.
    big = [2, 3, 2, 3, 0, 1, 0, 1, 3, 2, 3, 2]
    program("map_replaced", ["A new background map of 4 x 3 cells replaces the first one of 2 x 1:",
                             "the window grows to show it."],
            [("scene", (2, 1, [0, 1])), ("big", (4, 3, big))], "Maps", "", 8,
            body=["    wait", "      0.2", "    scene", "      big"])
    z = int(min(68 / 64, 36 / 32) * 32) / 32
    expected("map_replaced", 4, 3, big, client=(math.ceil(128 * z), math.ceil(96 * z)))


if __name__ == "__main__":
    main()
