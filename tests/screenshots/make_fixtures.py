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
    1: (97, 30, 111),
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
    drawing_fixture()
    background_ops_fixture()
    text_fixture()



# ---- Drawing into the graphics layer
#
# The programs below draw with the drawing elements and show the results
# through fully transparent tiles. The expected scene is computed here from
# the pixel rules of each shape, written out independently of the runtime.

CLEAR = [[0] * 32 for _ in range(32)]


def draw_program(name, comment, w, h, body, decls=(), ticks=6, tiles=()):
    """A program whose map of w x h cells shows only the graphics layer
    (picture 0 is fully transparent); `tiles` are further pictures."""
    lines = [f"# {l}" for l in comment] + ["languages: en=9:1252"]
    lines.append(f"picture clear = x\"{picture_record(CLEAR).hex()}\"")
    for tname, rows in tiles:
        lines.append(f"picture {tname} = x\"{picture_record(rows).hex()}\"")
    rec = struct.pack("<II", w, h) + b"".join(struct.pack("<II", 0, 0) for _ in range(w * h))
    lines.append(f"map scene = x\"{rec.hex()}\"")
    lines += list(decls)
    lines += ["function main", "  body:", *body,
              "    while", "      while_cond", "        true", "      while_body",
              "        wait", "          0.1"]
    with open(os.path.join(HERE, name + ".zt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(HERE, name + ".args"), "w") as f:
        f.write(f"--ticks {ticks}\n")


def element(name, *params, indent=4):
    """An element with (slot, value) parameters; a value that is a list is
    written as nested lines."""
    pad = " " * indent
    out = [pad + name]
    for slot, value in params:
        out.append(pad + "  " + slot)
        if isinstance(value, list):
            out += [pad + "    " + l for l in value]
        else:
            out.append(pad + "    " + str(value))
    return out


class Layer:
    """The graphics layer: W x H palette indices, row 0 at the bottom,
    black at the start."""

    def __init__(self, W, H):
        self.W, self.H = W, H
        self.px = [[223] * W for _ in range(H)]

    def set(self, x, y, c):
        if 0 <= x < self.W and 0 <= y < self.H:
            self.px[y][x] = c

    def dot(self, x, y, w, c):
        if w <= 0:
            return
        if w == 1:
            self.set(x, y, c)
        elif w == 3:
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    self.set(x + dx, y + dy, c)
        else:
            raise ValueError("pen width not used by the fixtures")

    def line(self, x1, y1, x2, y2, w, c):
        """The thick line: strokes along the longer axis, then the end dots."""
        if x1 > x2:
            x1, y1, x2, y2 = x2, y2, x1, y1
        dx = x2 - x1
        rnd = lambda v: int(v + 0.5)
        if (dx, y1) != (0, y2):
            if y2 < y1:
                dy = y1 - y2
                if dy < dx:
                    s = dy / dx
                    n = int(w * math.sqrt(s * s + 1) + 0.4)
                    for i in range(n):
                        xs = int(x1 - s * ((n - 2) * 0.5 - i) * 0.7)
                        v = s * (x1 - xs) + y1 + i - (n - 1) // 2
                        for _ in range(dx):
                            self.set(xs, rnd(v), c)
                            xs += 1
                            v -= s
                else:
                    t = dx / dy
                    n = int(w * math.sqrt(t * t + 1) + 0.4)
                    for i in range(n):
                        ys = int(y1 - t * ((n - 2) * 0.5 - i) * 0.7)
                        v = t * (y1 - ys) + x1 + i - (n - 1) // 2
                        for _ in range(dy):
                            self.set(rnd(v), ys, c)
                            ys -= 1
                            v += t
            else:
                dy = y2 - y1
                if dy < dx:
                    s = dy / dx
                    n = int(w * math.sqrt(s * s + 1) + 0.4)
                    k = (n + 1) // 2
                    for i in range(n):
                        xs = rnd(x1 + s * k * 0.7)
                        v = s * (xs - x1) + y1 + i - (n - 1) // 2
                        for _ in range(dx):
                            self.set(xs, rnd(v), c)
                            xs += 1
                            v += s
                        k -= 1
                else:
                    t = dx / dy
                    n = int(w * math.sqrt(t * t + 1) + 0.4)
                    k = (n + 1) // 2
                    for i in range(n):
                        ys = rnd(y1 + t * k * 0.7)
                        v = t * (ys - y1) + x1 + i - (n - 1) // 2
                        for _ in range(dy):
                            self.set(rnd(v), ys, c)
                            ys += 1
                            v += t
                        k -= 1
        self.dot(x1, y1, w, c)
        self.dot(x2, y2, w, c)

    def box(self, x1, y1, x2, y2, w, c):
        x1, x2 = sorted((x1, x2))
        y1, y2 = sorted((y1, y2))
        b = (w - 1) // 2
        for ey in (y1, y2):
            for y in range(ey - b, ey - b + w):
                for x in range(x1, x2 + 1):
                    self.set(x, y, c)
        for ex in (x1, x2):
            for x in range(ex - b, ex - b + w):
                for y in range(y1, y2 + 1):
                    self.set(x, y, c)
        for x, y in ((x1, y1), (x2, y1), (x1, y2), (x2, y2)):
            self.dot(x, y, w, c)

    def box_fill(self, x1, y1, x2, y2, c):
        x1, x2 = sorted((max(0, min(x1, self.W)), max(0, min(x2, self.W))))
        y1, y2 = sorted((max(0, min(y1, self.H)), max(0, min(y2, self.H))))
        for y in range(y1, y2):
            for x in range(x1, x2):
                self.px[y][x] = c

    def fill(self, x, y, c):
        seed = self.px[y][x]
        if seed == c:
            return
        todo = [(x, y)]
        while todo:
            x, y = todo.pop()
            if 0 <= x < self.W and 0 <= y < self.H and self.px[y][x] == seed:
                self.px[y][x] = c
                todo += [(x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)]

    def ring(self, x, y, w, R, c):
        r = int(2 * (32 * R + 0.2)) / 2
        inner = r - (w - 0.4) / 2
        m = w - 0.4
        if inner < 0.5:
            m -= 0.5 - inner
            inner = 0.5
        j = 0
        while m - 0.7 * j > 0:
            rho = inner + 0.7 * j
            for k in range(int(0.72 * rho + 0.8), -1, -1):
                F = int(math.sqrt(max(0.0, rho * rho - k * k)) + 0.5)
                for px, py in ((x + k, y + F), (x - k, y + F), (x + k, y - F), (x - k, y - F),
                               (x + F, y + k), (x - F, y + k), (x + F, y - k), (x - F, y - k)):
                    self.set(px, py, c)
            j += 1

    def put(self, pic, x, y):
        """A background picture (rows bottom first) with its bottom left at
        (x, y): transparent pixels leave the layer."""
        for r, row in enumerate(pic):
            for col, v in enumerate(row):
                if v != 0:
                    self.set(x + col, y + r, v)


def layer_png(name, layer):
    cw, ch = layer.W, layer.H
    source = scene_view(cw, ch, layer.W, layer.H)
    def pixel(x, y):
        sx, sy = source(x, y)
        return PALETTE[layer.px[layer.H - 1 - sy][sx]]
    write_png(os.path.join(HERE, name + ".png"), cw, ch, pixel)


WHITE, RED, BLUE, YELLOW, GREEN = 0xFFFFFF, 0x0000FF, 0xFF0000, 0x00FFFF, 0x00FF00
INDEX = {WHITE: 212, RED: 2, BLUE: 134, YELLOW: 56, GREEN: 80, -1: 0, 0x70000000: 1}


def cells(v):
    return f"{v / 32:g}"


def drawing_fixture():
    L = Layer(128, 96)
    body = []

    def cmd(name, *params):
        body.extend(element(name, *params))

    # A line of width 1 from cell (0, 0) to (1, 1): the pixels (k, k), k = 0 ... 32.
    cmd("line", ("graph_color", WHITE), ("line_x2", 1), ("line_y2", 1))
    L.line(0, 0, 32, 32, 1, INDEX[WHITE])
    # A falling thick line.
    cmd("line", ("graph_color", GREEN), ("graph_width", 3), ("line_x1", cells(40)), ("line_y1", cells(30)),
        ("line_x2", cells(60)), ("line_y2", cells(4)))
    L.line(40, 30, 60, 4, 3, INDEX[GREEN])
    # A box outline, a filled box, and a transparent and a shadow box in it.
    cmd("box", ("graph_color", RED), ("box_x1", cells(70)), ("box_y1", cells(6)), ("box_x2", cells(90)),
        ("box_y2", cells(26)))
    L.box(70, 6, 90, 26, 1, INDEX[RED])
    cmd("box_fill", ("graph_color", BLUE), ("box_fill_x1", cells(96)), ("box_fill_y1", cells(0)),
        ("box_fill_x2", cells(128)), ("box_fill_y2", cells(32)))
    L.box_fill(96, 0, 128, 32, INDEX[BLUE])
    cmd("box_fill", ("graph_color", -1), ("box_fill_x1", cells(100)), ("box_fill_y1", cells(4)),
        ("box_fill_x2", cells(110)), ("box_fill_y2", cells(14)))
    L.box_fill(100, 4, 110, 14, 0)
    cmd("box_fill", ("graph_color", 0x70000000), ("box_fill_x1", cells(112)), ("box_fill_y1", cells(18)),
        ("box_fill_x2", cells(124)), ("box_fill_y2", cells(28)))
    L.box_fill(112, 18, 124, 28, 1)
    # An outline of width 3 filled inside, then a fill that finds its
    # colour already there.
    cmd("box", ("graph_color", YELLOW), ("graph_width", 3), ("box_x1", cells(6)), ("box_y1", cells(42)),
        ("box_x2", cells(40)), ("box_y2", cells(70)))
    L.box(6, 42, 40, 70, 3, INDEX[YELLOW])
    cmd("fill", ("graph_color", GREEN), ("fill_x", cells(20)), ("fill_y", cells(60)))
    L.fill(20, 60, INDEX[GREEN])
    cmd("fill", ("graph_color", GREEN), ("fill_x", cells(20)), ("fill_y", cells(60)))
    # Rings: half a cell of width 1, and one of width 4.
    cmd("circle", ("graph_color", WHITE), ("circle_x", cells(64)), ("circle_y", cells(56)), ("circle_r", 0.5))
    L.ring(64, 56, 1, 0.5, INDEX[WHITE])
    cmd("circle", ("graph_color", RED), ("graph_width", 4), ("circle_x", cells(104)), ("circle_y", cells(60)),
        ("circle_r", 0.625))
    L.ring(104, 60, 4, 0.625, INDEX[RED])
    # Points: width 0 draws nothing, width 1 one pixel, width 3 a block.
    cmd("point", ("graph_color", WHITE), ("graph_width", 0), ("point_x", cells(50)), ("point_y", cells(80)))
    cmd("point", ("graph_color", WHITE), ("point_x", cells(56)), ("point_y", cells(80)))
    L.dot(56, 80, 1, INDEX[WHITE])
    cmd("point", ("graph_color", YELLOW), ("graph_width", 3), ("point_x", cells(62)), ("point_y", cells(80)))
    L.dot(62, 80, 3, INDEX[YELLOW])
    draw_program("drawing", ["Lines, boxes, fills, rings, points of width 0, 1 and 3, and",
                             "transparent and shadow colour numbers in the graphics layer, seen",
                             "through fully transparent tiles."], 4, 3, body)
    layer_png("drawing", L)


def turned(pic, m):
    """Rotation counter-clockwise by m (not a quarter turn), nearest neighbour."""
    h, w = len(pic), len(pic[0])
    v = math.sqrt(w * w + h * h)
    phi = math.atan2(h, w)
    assert 0 < m < math.pi / 2
    nw = max(1, min(32768, round(v * math.cos(m - phi) + 0.4)))
    nh = max(1, min(32768, round(v * math.sin(m + phi) + 0.4)))
    out = [[0] * nw for _ in range(nh)]
    for i in range(nh):
        for j in range(nw):
            dx, dy = j - nw // 2, i - nh // 2
            rho = math.sqrt(dx * dx + dy * dy)
            beta = math.atan2(dy, dx) - m
            sx = round(rho * math.cos(beta)) + w // 2
            sy = round(rho * math.sin(beta)) + h // 2
            if 0 <= sx < w and 0 <= sy < h:
                out[i][j] = pic[sy][sx]
    return out


def background_ops_fixture():
    def bottom_up(fn):
        return list(reversed(tile(fn)))
    src = bottom_up(marked)       # rows bottom first
    mask_pic = bottom_up(ring)
    brick = bottom_up(bricks)
    L = Layer(256, 128)
    body = []

    def cmd(name, *params):
        body.extend(element(name, *params))

    def show(value_lines, x, y):
        cmd("background_out", ("background_out_src", value_lines), ("background_out_x", cells(x)),
            ("background_out_y", cells(y)))

    src_bg = ["background_picture", "  marked"]
    red10 = ["background_replace", "  clear10", "  background_replace_a", "    -1",
             "  background_replace_b", f"    {RED}"]
    results = []
    results.append((src_bg, src))
    results.append((["background_mirror", "  " + src_bg[0], "    marked"], [row[::-1] for row in src]))
    results.append((["background_flip", "  " + src_bg[0], "    marked"], src[::-1]))
    # Quarter turn counter-clockwise: result (column j, row i) = old (i, h - 1 - j).
    results.append((["background_rotate", "  " + src_bg[0], "    marked", "  background_rotate_angle",
                     "    1.5707963267948966"], [[src[31 - j][i] for j in range(32)] for i in range(32)]))
    results.append((["background_rotate", "  " + src_bg[0], "    marked", "  background_rotate_angle",
                     "    3.141592653589793"], [row[::-1] for row in src[::-1]]))
    # Half size by nearest neighbour, and mirrored through a negative width.
    half = [[src[i * 2][j * 2] for j in range(16)] for i in range(16)]
    results.append((["background_size", "  " + src_bg[0], "    marked", "  background_size_w", "    0.5",
                     "  background_size_h", "    0.5"], half))
    results.append((["background_size", "  " + src_bg[0], "    marked", "  background_size_w", "    -1",
                     "  background_size_h", "    1"], [row[::-1] for row in src]))
    results.append((["background_mask", "  " + src_bg[0], "    marked", "  background_mask_src",
                     "    background_picture", "      ring"],
                    [[v if mask_pic[y][x] else 0 for x, v in enumerate(row)] for y, row in enumerate(src)]))
    # Red and yellow swapped; then red replaced by blue.
    sw = {2: 56, 56: 2}
    results.append((["background_swap", "  " + src_bg[0], "    marked", "  background_swap_a", f"    {RED}",
                     "  background_swap_b", f"    {YELLOW}"], [[sw.get(v, v) for v in row] for row in src]))
    results.append((["background_replace", "  " + src_bg[0], "    marked", "  background_replace_a",
                     f"    {RED}", "  background_replace_b", f"    {BLUE}"],
                    [[134 if v == 2 else v for v in row] for row in src]))
    # Brightness 0 turns every colour black, 1000 every grey of the bricks white.
    results.append((["background_bright", "  " + src_bg[0], "    marked", "  background_bright_factor", "    0"],
                    [[223 for v in row] for row in src]))
    results.append((["background_bright", "  background_picture", "    bricks", "  background_bright_factor",
                     "    -1000"], [[212 for v in row] for row in brick]))
    # The background picture of a map: a 1 x 1 map of the marked tile.
    results.append((["background_map", "  map_input", "    one"], src))
    slots = [(x * 32, 96) for x in range(8)] + [(x * 32, 48) for x in range(5)]
    # White under the picture that brightness 0 turns black.
    cmd("box_fill", ("graph_color", WHITE), ("box_fill_x1", cells(60)), ("box_fill_y1", cells(44)),
        ("box_fill_x2", cells(100)), ("box_fill_y2", cells(84)))
    L.box_fill(60, 44, 100, 84, 212)
    for (value, pic), (x, y) in zip(results, slots):
        show(value, x, y)
        L.put(pic, x, y)
    # A 10 x 10 red square turned by pi/4: 15 x 15 with transparent
    # corners, shown over white so that the corners show.
    cmd("box_fill", ("graph_color", WHITE), ("box_fill_x1", cells(176)), ("box_fill_y1", cells(40)),
        ("box_fill_x2", cells(200)), ("box_fill_y2", cells(64)))
    L.box_fill(176, 40, 200, 64, 212)
    square = [[2] * 10 for _ in range(10)]
    eighth = turned(square, math.pi / 4)
    assert len(eighth) == 15 and len(eighth[0]) == 15 and eighth[0][0] == 0
    show(["background_rotate", "  " + red10[0], *["  " + l for l in red10[1:]], "  background_rotate_angle",
          "    0.7853981633974483"], 180, 44)
    L.put(eighth, 180, 44)
    one = struct.pack("<II", 1, 1) + struct.pack("<II", 1, 0)
    draw_program("background_ops", ["Background picture operations shown with background_out: mirror,",
                                    "flip, quarter and half turns, half size, a negative width, a",
                                    "mask, colour swap and replacement, brightness 0 and 1000, the",
                                    "picture of a map, and a 10 x 10 square turned by pi/4."],
                 8, 4, body, ticks=6, tiles=[("marked", tile(marked)), ("ring", tile(ring)),
                                            ("bricks", tile(bricks))],
                 decls=["background clear10 = x\"0a0000000a00000000000000\"",
                        f"map one = x\"{one.hex()}\""])
    layer_png("background_ops", L)



# ---- Text in the four fixed fonts
#
# Rendered here through FreeType's Python binding (the faces found by
# fc-match, sized from their own OS/2 tables read below), without
# antialiasing: the cell height is the font's height, the average
# character width its width, glyphs sit on the baseline one ascent below
# the cell's top and advance by their hinted widths in whole pixels.

def os2_metrics(path):
    with open(path, "rb") as f:
        data = f.read()
    (count,) = struct.unpack(">H", data[4:6])
    tables = {}
    for i in range(count):
        tag, _, off, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        tables[tag] = off
    head, os2 = tables[b"head"], tables[b"OS/2"]
    (upem,) = struct.unpack(">H", data[head + 18:head + 20])
    (avg,) = struct.unpack(">h", data[os2 + 2:os2 + 4])
    win_a, win_d = struct.unpack(">HH", data[os2 + 74:os2 + 78])
    return upem, avg, win_a, win_d


def face_file(pattern):
    import subprocess
    return subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True, capture_output=True,
                          text=True).stdout


def render_text(layer, pattern, height, width, text, left, top, colour, step):
    import freetype
    path = face_file(pattern)
    upem, avg, win_a, win_d = os2_metrics(path)
    em = height * upem / (win_a + win_d)
    ascent = int(math.floor(height * win_a / (win_a + win_d) + 0.5))
    xscale = width / (avg * em / upem)
    face = freetype.Face(path)
    face.set_char_size(int(math.floor(em * xscale * 64 + 0.5)), int(math.floor(em * 64 + 0.5)), 72, 72)
    flags = freetype.FT_LOAD_DEFAULT | freetype.FT_LOAD_TARGET_MONO | freetype.FT_LOAD_NO_BITMAP
    for n, line in enumerate(text.split("\r\n")):
        pen = left
        base = top + n * step + ascent
        for ch in line:
            face.load_char(ch, flags)
            slot = face.glyph
            slot.render(freetype.FT_RENDER_MODE_MONO)
            bm = slot.bitmap
            for r in range(bm.rows):
                for c in range(bm.width):
                    if bm.buffer[r * bm.pitch + (c >> 3)] & (0x80 >> (c & 7)):
                        x, y = pen + slot.bitmap_left + c, base - slot.bitmap_top + r
                        layer.set(x, layer.H - 1 - y, colour)
            pen += (slot.advance.x + 32) >> 6


def text_fixture():
    L = Layer(256, 96)
    body = []
    # (flags, face, cell height, width, line step, first line lowered)
    fonts = [((), "Liberation Sans", 14, 5, 13, 3, WHITE),
             (("textout_courier",), "Liberation Mono", 13, 10, 10, 6, YELLOW),
             (("textout_bold",), "Liberation Sans:bold", 16, 6, 16, 0, GREEN),
             (("textout_bold", "textout_courier"), "Liberation Mono:bold", 16, 8, 15, 1, RED)]
    places = [(8, 80), (136, 80), (8, 32), (136, 32)]
    text = "Zirko Ag!\r\nline 2, jq"
    for (flags, pattern, h, w, step, lowered, colour), (x, y) in zip(fonts, places):
        params = [("textout_text", '"Zirko Ag!\\r\\nline 2, jq"'), ("graph_color", colour),
                  ("textout_x", cells(x)), ("textout_y", cells(y))]
        params += [(f, "true") for f in flags]
        body.extend(element("textout", *params))
        # The first line's top: 16 pixels (the default height) above y,
        # lowered as the fixed font asks.
        render_text(L, pattern, h, w, text, x, 96 - y - 16 + lowered, INDEX[colour], step)
    draw_program("text_fonts", ["Two lines of text in each of the four fixed fonts: Arial, Courier",
                                "New, bold Arial and bold Courier New at the default height."], 8, 3, body)
    layer_png("text_fonts", L)


if __name__ == "__main__":
    main()
