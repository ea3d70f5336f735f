#!/usr/bin/env python3
"""Makes the sprite screenshot tests: the programs and their expected pictures.

The sprites' phase images are drawn here, stored as SPRITE records (a
header, then every phase image in the picture codec's compressed form), and
the programs move, turn, stack and label them. The expected PNG places the
tiles and the phase images directly where the sprite rules put them after
the given number of ticks, with the drawing order of levels and positions,
transparency and shadow, and the status bars; nothing of the runtime's
painting is used. Run it after changing a fixture:
    tests/screenshots/make_sprite_fixtures.py
"""
import os
import struct

import make_fixtures as mf

HERE = os.path.dirname(os.path.abspath(__file__))

BASE = [(255, 0, 0), (255, 72, 72), (255, 116, 116), (255, 166, 158), (255, 220, 210), (255, 114, 0),
        (255, 198, 150), (255, 182, 0), (255, 192, 96), (255, 255, 0), (255, 255, 128), (255, 255, 192),
        (178, 255, 0), (0, 255, 0), (128, 255, 128), (192, 255, 192), (0, 255, 146), (138, 255, 222),
        (0, 255, 255), (0, 186, 255), (124, 222, 255), (0, 128, 255), (0, 0, 255), (72, 80, 255),
        (128, 144, 255), (154, 192, 255), (210, 238, 255), (114, 0, 255), (174, 0, 255), (198, 162, 255),
        (255, 0, 255), (255, 128, 255), (255, 0, 138), (255, 128, 192), (255, 186, 210)]
FACTORS = [256, 216, 176, 132, 88, 44]
WHITE, BLACK, RED, YELLOW, GREEN = 212, 223, 2, 56, 80


def rgb(i):
    """The standard palette: 35 hue groups of 6 shades, then 12 greys."""
    if i == 0:
        return (149, 34, 140)
    if i == 1:
        return (97, 30, 111)
    if 2 <= i < 212:
        k, s = divmod(i - 2, 6)
        return tuple(c * FACTORS[s] // 256 for c in BASE[k])
    if 212 <= i < 224:
        v = (11 - (i - 212)) * 255 // 11
        return (v, v, v)
    return (0, 0, 0)


def shade(i):
    """What a shadow pixel makes of the pixel below it."""
    if 2 <= i < 212:
        return BLACK if (i - 2) % 6 == 5 else i + 1
    if 212 <= i < 222:
        return i + 2
    return BLACK


def hue(k, s=0):
    return 2 + 6 * k + s


class Image:
    """A phase image: rows[y][x] with y counted from the bottom."""

    def __init__(self, w, h, fn):
        self.w, self.h = w, h
        self.rows = [[fn(x, y) for x in range(w)] for y in range(h)]

    def pixels(self):
        return [v for row in self.rows for v in row]


def sprite_record(phases, directions, still, images, delay=55, level=1000, steps=8.0):
    """images[p + phases * d], all of one size."""
    w, h = images[0].w, images[0].h
    rec = struct.pack("<IIIHHIid", phases, directions, still, w, h, delay, level, steps)
    for im in images:
        px = im.pixels()
        data = mf.encode(px, w)
        assert mf.decode(data, len(px), w) == px
        rec += struct.pack("<I", len(data)) + data
    return rec


class Scene:
    """The composite picture, y up: black where no tile pixel covers it."""

    def __init__(self, w, h, cells):
        self.tw, self.th = w, h
        self.cells = cells
        self.px = [[BLACK] * (32 * w) for _ in range(32 * h)]
        self.tiles = [mf.tile(t) for t in mf.TILES]

    def draw(self, im, x0, y0):
        for y in range(im.h):
            for x in range(im.w):
                sx, sy = x0 + x, y0 + y
                if not (0 <= sx < 32 * self.tw and 0 <= sy < 32 * self.th):
                    continue
                v = im.rows[y][x]
                if v == 0:
                    continue
                self.px[sy][sx] = shade(self.px[sy][sx]) if v == 1 else v

    def draw_tiles(self):
        for ty in range(self.th):
            for tx in range(self.tw):
                rows = self.tiles[self.cells[ty * self.tw + tx]]
                # Tile rows are given from the top.
                self.draw(Image(32, 32, lambda x, y: rows[31 - y][x]), 32 * tx, 32 * ty)

    def status(self, x0, y0, w, h, value):
        """The frame and bar over the visible part (x0, y0, w, h)."""
        if w <= 2 or h <= 4:
            return
        for x in range(x0, x0 + w):
            self.px[y0][x] = WHITE
        for y in range(y0 + 1, y0 + h):
            self.px[y][x0] = self.px[y][x0 + w - 1] = WHITE
        bar = w if value >= 1 else (round(value * w) if value > 0 else 0)
        colour = GREEN if value >= 0.5 else YELLOW if value >= 0.25 else RED
        for y in range(y0 + h - 3, y0 + h):
            for x in range(w):
                self.px[y][x0 + x] = colour if x < bar else BLACK

    def write(self, name):
        W, H = 32 * self.tw, 32 * self.th
        source = mf.scene_view(W, H, W, H)

        def pixel(x, y):
            sx, sy = source(x, y)
            return rgb(self.px[H - 1 - sy][sx])

        mf.write_png(os.path.join(HERE, name + ".png"), W, H, pixel)


def program(name, comment, w, h, cells, sprites, body, ticks, extra=(), after=()):
    recs = [mf.picture_record(mf.tile(t)) for t in mf.TILES]
    lines = [f"# {l}" for l in comment] + ["languages: en=9:1252"]
    for t, r in zip(mf.TILES, recs):
        lines.append(f"picture {t.__name__} = x\"{r.hex()}\"")
    rec = struct.pack("<II", w, h)
    for pic in cells:
        rec += struct.pack("<II", pic, 0)
    lines.append(f"map scene = x\"{rec.hex()}\"")
    for sname, srec in sprites:
        lines.append(f"sprite {sname} = x\"{srec.hex()}\"")
    lines += list(extra)
    lines += ["function main", "  body:"]
    for b in body:
        lines.append("    " + b)
    lines += ["    while", "      while_cond", "        true", "      while_body", "        wait", "          0.1"]
    lines += list(after)
    with open(os.path.join(HERE, name + ".zt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(HERE, name + ".args"), "w") as f:
        f.write(f"--ticks {ticks}\n")


def set_(target, value):
    """An element with its value under it."""
    return [target, f"  {value}"]


def place(sprite, x, y, visible=True):
    """Placed while invisible (at once), then shown."""
    out = set_(f"{sprite}.sprite_x", x) + set_(f"{sprite}.sprite_y", y)
    if visible:
        out += set_(f"{sprite}.sprite_visible", "true")
    return out


# ---- The phase images

def figure(colour, mark, p):
    """A 24 x 28 figure: transparent around it, a shadow at its feet, a body
    of `colour` and a band of `mark` at height 4 + 4p (so each phase shows)."""
    def fn(x, y):
        if y < 2:
            return 1 if 4 <= x < 20 else 0
        if 4 <= x < 20 and y < 26:
            return mark if 4 + 4 * p <= y < 8 + 4 * p else colour
        return 0
    return Image(24, 28, fn)


def walk():
    # A walker of 5 phases (1 still, 4 moving) moves from cell (1, 1) to
    # (2, 1): 8 steps of 4 pixels, one a tick. After tick 8 it stands on the
    # target's pixels showing its 8th moving phase: 1 2 3 4 1 2 3 4 -> 4.
    walker = [figure(hue(21), WHITE, p) for p in range(5)]
    # A standing sprite with 3 still phases, two ticks a phase: phase 0,
    # then 1 after tick 2, 2 after tick 4, 0 after 6, 1 after 8.
    dancer = [figure(hue(30), hue(9), p) for p in range(3)]
    # A bricks field with a ring row: the ring's transparent pixels show
    # the black graphics layer, the figures' shadows darken what is below.
    cells = [2, 2, 2, 2, 2, 3, 0, 3, 2, 3]
    sprites = [("walker", sprite_record(5, 1, 1, walker)),
               ("dancer", sprite_record(3, 1, 3, dancer, delay=110))]
    body = place("walker", 1, 1) + place("dancer", 3, 1) + set_("walker.sprite_x", 2)
    program("sprite_walk", ["A walker moves one cell in 8 ticks, one step and one moving phase a tick,",
                            "beside a standing sprite that animates its three still phases."],
            5, 2, cells, sprites, body, 8)
    s = Scene(5, 2, cells)
    s.draw_tiles()
    s.draw(dancer[1], 96, 32)
    s.draw(walker[4], 64, 32)
    s.write("sprite_walk")


def directions():
    # Eight sprites of 8 directions leave the centre cell (2, 2) for its 8
    # neighbours; each then shows the image of its direction d (angle d x
    # 45 degrees, counter-clockwise from east). The diagonal ones get both
    # coordinates before a tick passes, so they head straight there.
    imgs = []
    for d in range(8):
        col = hue(3 * d + 2)
        # An arrow-less but lopsided mark: a notch at the bottom left.
        imgs.append(Image(32, 32, lambda x, y, col=col: 0 if (x < 6 and y < 6) else col))
    moves = [(1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1)]
    sprites, body = [], []
    for i, (dx, dy) in enumerate(moves):
        n = f"arrow{i}"
        sprites.append((n, sprite_record(1, 8, 1, imgs)))
        body += place(n, 2, 2)
        if dx:
            body += set_(f"{n}.sprite_x", 2 + dx)
        if dy:
            body += set_(f"{n}.sprite_y", 2 + dy)
    cells = [2] * 25
    program("sprite_directions", ["Eight sprites with 8 directions move to the eight neighbours of the centre",
                                  "cell and show the phase image of the direction they took."],
            5, 5, cells, sprites, body, 16)
    s = Scene(5, 5, cells)
    s.draw_tiles()
    for d, (dx, dy) in enumerate(moves):
        s.draw(imgs[d], 32 * (2 + dx), 32 * (2 + dy))
    s.write("sprite_directions")


def below():
    # A level -1 sprite of 64 x 24 under a ring tile and a bricks tile: it
    # shows through the ring's transparent pixels only. A level 0 sprite
    # beside it is drawn over the tiles.
    under = Image(64, 24, lambda x, y: hue(5) if (x + y) % 8 < 4 else hue(18))
    over = Image(16, 16, lambda x, y: hue(27))
    cells = [3, 2, 2, 3, 2, 3, 3, 2, 2, 2]
    sprites = [("mole", sprite_record(1, 1, 1, [under], level=-1)),
               ("bird", sprite_record(1, 1, 1, [over], level=0))]
    body = place("mole", 0.25, 0.25) + place("bird", 3.5, 0.5)
    program("sprite_below", ["A sprite of level -1 under the map shows only through the transparent",
                             "pixels of the ring tile; a sprite of level 0 covers the tiles."],
            5, 2, cells, sprites, body, 4)
    s = Scene(5, 2, cells)
    s.draw(under, 8, 8)
    s.draw_tiles()
    s.draw(over, 112, 16)
    s.write("sprite_below")


def queue():
    # Overlapping sprites, drawn by increasing level, lower ones in front
    # within a level, and of two at the same level and height the one
    # queued first (shown first) in front.
    def square(col, hole):
        # A shadow stripe at the left shows what lies below it.
        return Image(40, 40, lambda x, y: 0 if hole(x, y) else (1 if x < 6 else col))
    a = square(hue(0), lambda x, y: False)
    b = square(hue(13), lambda x, y: False)
    c = square(hue(22), lambda x, y: x > 30 and y > 30)
    d = square(hue(30), lambda x, y: False)
    e = square(hue(9), lambda x, y: (x // 5 + y // 5) % 2 == 0)
    sprites = [("high", sprite_record(1, 1, 1, [a], level=20)),
               ("low", sprite_record(1, 1, 1, [b], level=3)),
               ("front", sprite_record(1, 1, 1, [c], level=20)),
               ("first", sprite_record(1, 1, 1, [d], level=7)),
               ("second", sprite_record(1, 1, 1, [e], level=7))]
    body = (place("high", 1, 1.25) + place("low", 1.5, 1) + place("front", 1.5, 0.75) +
            place("first", 4, 1) + place("second", 4.5, 1))
    cells = [0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2, 1]
    program("sprite_queue", ["Overlapping sprites: a higher level in front, within a level the lower",
                             "sprite in front, and of two at one height the one shown first."],
            6, 2, cells, sprites, body, 4)
    s = Scene(6, 2, cells)
    s.draw_tiles()
    for im, x, y in [(b, 48, 32), (a, 32, 40), (c, 48, 24), (e, 144, 32), (d, 128, 32)]:
        s.draw(im, x, y)
    s.write("sprite_queue")


def status():
    # Status bars: the visible part of each sprite gets a white frame at the
    # bottom and sides and a bar in its top 3 rows, nearest(value x width)
    # pixels of green (>= 0.5), yellow (>= 0.25) or red, black beyond.
    # The last sprite stands half outside the scene: only its visible part
    # is framed. A value of -1 takes the bar away again.
    body_img = Image(30, 20, lambda x, y: hue(25))
    values = [("hp1", 0.75, 0.25, 0.5), ("hp2", 0.3, 1.5, 0.5), ("hp3", 0.1, 2.75, 0.5),
              ("hp4", 1.0, -0.5, 1.25), ("hp5", 0.5, 3.5, 1.25)]
    sprites = [(n, sprite_record(1, 1, 1, [body_img])) for n, _, _, _ in values]
    body = []
    for n, v, x, y in values:
        body += place(n, x, y) + set_(f"{n}.sprite_status", v)
    body += set_("hp5.sprite_status", -1)
    cells = [2] * 8
    program("sprite_status", ["Status bars over sprites: frame and bar by value, clipped to the scene,",
                              "and taken away again with -1."],
            4, 2, cells, sprites, body, 4)
    s = Scene(4, 2, cells)
    s.draw_tiles()
    W = 32 * 4
    for n, v, x, y in values:
        px, py = round(x * 32), round(y * 32)
        s.draw(body_img, px, py)
        if n == "hp5":
            continue
        x0, x1 = max(px, 0), min(px + 30, W)
        s.status(x0, py, x1 - x0, 20, v)
    s.write("sprite_status")


def frames():
    # A sprite local to a function is shown while the function waits and
    # leaves the scene with the function's frame. A global sprite then gets
    # another sprite's image set by assignment and shows it.
    ghost = Image(32, 32, lambda x, y: hue(31) if (x // 4) % 2 else 0)
    first = Image(32, 32, lambda x, y: hue(2))
    second = Image(32, 32, lambda x, y: hue(16) if y > 8 else 1)
    sprites = [("hero", sprite_record(1, 1, 1, [first])), ("costume", sprite_record(1, 1, 1, [second]))]
    body = ["visit"] + place("hero", 3, 0) + ["wait", "  0.2", "hero", "  costume"]
    after = ["function visit", "  locals:", f"    sprite ghost = x\"{sprite_record(1, 1, 1, [ghost]).hex()}\"",
             "  body:"] + ["    " + b for b in place("ghost", 1, 0) + ["wait", "  0.2"]]
    cells = [3, 2, 3, 2, 3, 2, 3, 2]
    program("sprite_frames", ["A local sprite vanishes with its function's frame; a global sprite shows",
                              "the image set assigned to it."],
            4, 2, cells, sprites, body, 12, after=after)
    s = Scene(4, 2, cells)
    s.draw_tiles()
    s.draw(second, 96, 0)
    s.write("sprite_frames")


def main():
    frames()
    walk()
    directions()
    below()
    queue()
    status()


if __name__ == "__main__":
    main()
