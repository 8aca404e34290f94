#!/usr/bin/env python3
"""Writes images longer than the largest texture in PNG, BMP and GIF with
Python's own struct and zlib, independently of the runtime's readers.

usage: make_large_images.py OUTDIR LENGTH...
  For each LENGTH n: OUTDIR/wide_n.{png,bmp,gif} of n x 2 pixels and
  OUTDIR/tall_n.{png,bmp,gif} of 2 x n pixels. Along the long side the first
  half is red, the second half blue, and the last pixel green; the short side
  is uniform. Every pixel is opaque.
"""
import struct
import sys
import zlib

RED, BLUE, GREEN = (255, 0, 0), (0, 0, 255), (0, 255, 0)


def colour(i, n):
    if i == n - 1:
        return GREEN
    return RED if i < n // 2 else BLUE


def rows(w, h, along_x):
    """Rows of (r, g, b) from the top."""
    n = w if along_x else h
    for y in range(h):
        if along_x:
            yield [colour(x, n) for x in range(w)]
        else:
            yield [colour(y, n)] * w


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(w, h, along_x):
    raw = b"".join(b"\0" + bytes(c for p in row for c in (*p, 255)) for row in rows(w, h, along_x))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp(w, h, along_x):
    stride = (w * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(list(rows(w, h, along_x))):  # bottom-up
        line = bytes(c for p in row for c in (p[2], p[1], p[0]))
        body += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(body), 0, 0, 14 + len(header)) + header + bytes(body)


def gif(w, h, along_x):
    palette = [RED, BLUE, GREEN, (0, 0, 0)]
    indexes = [palette.index(p) for row in rows(w, h, along_x) for p in row]
    # Code size 2: clear 4, end 5. A clear before every second literal keeps
    # every code 3 bits wide (no code ever enters the table's fourth bit).
    codes = []
    for i, v in enumerate(indexes):
        if i % 2 == 0:
            codes.append(4)
        codes.append(v)
    codes.append(5)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = b"".join(bytes([len(out[i:i + 255])]) + bytes(out[i:i + 255]) for i in range(0, len(out), 255))
    screen = struct.pack("<6sHHBBB", b"GIF89a", w, h, 0xF1, 0, 0) + bytes(c for p in palette for c in p)
    image = b"," + struct.pack("<HHHHB", 0, 0, w, h, 0) + b"\x02" + blocks + b"\0"
    return screen + image + b";"


def main():
    out = sys.argv[1]
    for n in map(int, sys.argv[2:]):
        for name, w, h, along_x in (("wide", n, 2, True), ("tall", 2, n, False)):
            for ext, writer in (("png", png), ("bmp", bmp), ("gif", gif)):
                with open(f"{out}/{name}_{n}.{ext}", "wb") as f:
                    f.write(writer(w, h, along_x))


if __name__ == "__main__":
    main()
