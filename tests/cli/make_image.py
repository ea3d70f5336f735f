#!/usr/bin/env python3
"""Writes a small valid program image: a main function with an empty body
and its title in English and Czech. Usage: make_image.py OUT [MAGIC]"""
import struct
import sys

NAMES = ["IMPORT", "CLASS", "GLOBAL", "LOCAL", "PROGRAM", "STRUC", "REAL", "TEXT",
         "BOOL", "PICTURE", "MAP", "BACKGRND", "SPRITE", "SOUND", "MUSIC", "PALETTE"]


def item(ref_buffer, ref_index, data_buffer, data_index, name, code):
    return struct.pack("<Iiiiiiii", 0, ref_buffer, ref_index, data_buffer, data_index, -1, name, code)


def text_block(language, code_page, texts):
    out = struct.pack("<II", language, code_page)
    for t in texts:
        out += struct.pack("<I", len(t)) + t
    return out


def main():
    out = sys.argv[1]
    magic = sys.argv[2].encode("latin-1") if len(sys.argv) > 2 else b"ZRK\x01"
    buffers = [(b"", 0)] * 16
    buffers[0] = (bytes([8]) + b"function", 1)
    buffers[2] = (item(0, 0, 3, 0, 0, 47), 1)
    buffers[3] = (item(2, 0, 4, 0, -1, 47), 1)
    buffers[4] = (item(2, 0, -1, -1, -1, 47), 1)
    buffers[7] = (text_block(9, 1252, [b"CLI test program"]) +
                  text_block(5, 1250, [b"Testovac\xed program"]), 1)
    buffers[15] = (bytes(224 * 4), 224)
    extras = {7: (1, 2, 0, 0), 9: (1, 0, 0, 0), 11: (1, 0, 0, 0), 12: (1, 0, 0, 0)}
    header = magic + struct.pack("<III", 2220, 528, 16)
    for i, (data, count) in enumerate(buffers):
        header += struct.pack("<II", len(data), count) + NAMES[i].ljust(8).encode()
        header += struct.pack("<IIII", *extras.get(i, (0, 0, 0, 0)))
    with open(out, "wb") as f:
        f.write(header + b"".join(d for d, _ in buffers))


main()
