#!/usr/bin/env python3
"""Checks a printed page rasterised by pdftoppm (PPM, 60 dpi) against the
picture of print_page.zt: 640 x 480 pixels on an A4 page of 4961 x 7016
pixels at 600 dpi. The largest scale of whole quarters that keeps the
picture within 95 % of the page is 29 quarters (30 would make it 4800
pixels wide, more than 4713), i.e. 4640 x 3480 device pixels, centred
across (left 160) at the top of the portrait page. At 60 dpi that is
464 x 348 pixels from (16, 0), each block 116 pixels a side; the rest of
the page is white."""
import sys

# The standard palette's colours of the blocks, top row first.
BLOCKS = [[(255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 0, 255)],
          [(255, 255, 255), (0, 0, 0), (115, 115, 115), (255, 116, 116)],
          [(128, 255, 128), (72, 80, 255), (255, 0, 0), (255, 255, 0)]]
WHITE = (255, 255, 255)


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    assert fields[0] == b"P6", fields[0]
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    return w, h, lambda x, y: tuple(pixels[3 * (y * w + x):3 * (y * w + x) + 3])


def near(a, b, tol=40):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def main():
    w, h, at = read_ppm(sys.argv[1])
    failures = []
    if w not in (496, 497) or h not in (701, 702):
        failures.append(f"page of {w} x {h} pixels, not A4 at 60 dpi")
    left, top, side = 16, 0, 116
    for r, row in enumerate(BLOCKS):
        for c, colour in enumerate(row):
            # Well inside each block, and just inside its corners.
            for dx, dy in ((58, 58), (4, 4), (111, 111)):
                x, y = left + c * side + dx, top + r * side + dy
                if not near(at(x, y), colour):
                    failures.append(f"block {r},{c} at ({x}, {y}): {at(x, y)} instead of {colour}")
    for x, y in ((10, 10), (left + 4 * side + 10, 100), (100, top + 3 * side + 10), (250, 600)):
        if not near(at(x, y), WHITE, 8):
            failures.append(f"outside the picture at ({x}, {y}): {at(x, y)}")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
