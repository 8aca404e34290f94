#!/usr/bin/env python3
"""Writes a stand-alone sprite file and a background file with Python's own
struct and zlib, independently of the runtime's writers.

usage: make_vq_files.py OUTDIR
  OUTDIR/py.vqspr  2 frames of 3 x 2, origin (1, 1), rectangle masks over a
                   manual box, separate masks
  OUTDIR/py.vqbck  a 2 x 2 image
  OUTDIR/pybad.vqbck  the same with body version 709
  OUTDIR/pyhuge.vqspr a frame count far beyond the data
"""
import struct
import sys
import zlib


def i32(*values):
    return b"".join(struct.pack("<i", v) for v in values)


def bitmap(w, h, pixels):
    """The stored bitmap: version, size, then a plain nested block of B, G, R, A bytes."""
    data = b"".join(struct.pack("<I", p) for p in pixels)  # 0xAARRGGBB little-endian = B, G, R, A
    return i32(800, w, h) + (i32(len(data)) + data if w * h > 0 else b"")


def compressed(body):
    packed = zlib.compress(body)
    return i32(len(packed)) + packed


def main(out):
    f0 = [0xFF0000FF, 0x00000000, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF, 0x80123456]
    f1 = [0x00000000] * 5 + [0xFF0000FF]
    body = i32(800, 1, 1, 2) + bitmap(3, 2, f0) + bitmap(3, 2, f1)
    # kind 1 (rectangle), tolerance 0, sepmasks true, bbmode 2, box left 1, right 2, bottom 1, top 0
    body += i32(1, 0, 1, 2) + i32(1, 2, 1, 0)
    with open(out + "/py.vqspr", "wb") as f:
        f.write(i32(1234321) + compressed(body))

    huge = i32(800, 0, 0, 0x7FFFFFF0) + bitmap(1, 1, [0xFFFFFFFF])
    with open(out + "/pyhuge.vqspr", "wb") as f:
        f.write(i32(1234321) + compressed(huge))

    image = bitmap(2, 2, [0xFF112233, 0x00445566, 0xFF778899, 0xFFAABBCC])
    for name, version in (("py.vqbck", 710), ("pybad.vqbck", 709)):
        back = i32(version) + i32(1) + i32(0, 16, 16, 0, 0, 0) + image
        with open(out + "/" + name, "wb") as f:
            f.write(i32(1234321) + compressed(back))


if __name__ == "__main__":
    main(sys.argv[1])
