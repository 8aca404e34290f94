#!/usr/bin/env python3
"""Draws the demo's images into assets/ as small RGBA PNG files, and its coin chime as a WAV file.

The files are kept in the repository; run this again only to change them.
"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "assets")


def write_png(name, width, height, pixel):
    """pixel(x, y) gives (r, g, b, a), each 0..255."""
    rows = b""
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row.extend(max(0, min(255, int(c))) for c in pixel(x, y))
        rows += bytes(row)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(rows, 9))
    data += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def coverage(d, r):
    """How much of a pixel at distance d from a centre lies inside radius r."""
    return max(0.0, min(1.0, r - d + 0.5))


def player(x, y):
    # Two frames side by side: a round craft, its flame short then long.
    frame, x = divmod(x, 32)
    cx, cy = 15.5, 13.5
    d = math.hypot(x - cx, y - cy)
    flame = 5 + 4 * frame
    if d > 12.5 and 11 <= x <= 20 and 24 <= y <= 24 + flame:
        t = (y - 24) / flame
        return (255, 200 - 150 * t, 40, 255 * (1 - t) * coverage(abs(x - 15.5), 4.5 - 3 * t))
    a = 255 * coverage(d, 12)
    shade = 1 - 0.35 * (d / 12)
    eye = min(math.hypot(x - 11, y - 11), math.hypot(x - 20, y - 11))
    if eye < 2.5:
        return (255, 255, 255, a)
    return (60 * shade, 170 * shade, 255 * shade, a)


def ball(x, y):
    cx = cy = 11.5
    d = math.hypot(x - cx, y - cy)
    hi = math.hypot(x - 8, y - 7)
    light = max(0.0, 1 - hi / 14)
    return (150 + 105 * light, 30 + 160 * light ** 3, 40 + 150 * light ** 3, 255 * coverage(d, 11))


def coin(x, y):
    # Four frames of a turning coin.
    frame, x = divmod(x, 16)
    half = [7.0, 5.0, 2.5, 5.0][frame]
    dx, dy = (x - 7.5) / half, (y - 7.5) / 7.0
    d = math.hypot(dx, dy)
    if d > 1.0 + 0.5 / half:
        return (0, 0, 0, 0)
    rim = d > 0.72
    return (200, 140, 20, 255) if rim else (255, 215, 60, 255)


def wall(x, y):
    mortar = y % 16 == 15 or (x + (8 if (y // 16) % 2 else 0)) % 16 == 15
    if mortar:
        return (70, 70, 80, 255)
    n = (x * 7 + y * 13) % 5
    return (130 + n * 6, 110 + n * 4, 100 + n * 3, 255)


def sky(x, y):
    # One column of the night sky, from dark at the top to lighter below.
    t = y / 479
    star = (x * 37 + y * 91) % 301 == 0 or (x * 13 + y * 7) % 997 == 0
    if star:
        return (255, 255, 230, 255)
    return (10 + 20 * t, 20 + 30 * t, 60 + 60 * t, 255)


def floor(x, y):
    dark = ((x // 16) + (y // 16)) % 2
    return (34, 52, 40, 255) if dark else (40, 62, 46, 255)


def write_chime(name, rate=22050):
    """Two short rising tones with a quick decay, 16-bit mono."""
    frames = bytearray()
    total = int(rate * 0.22)
    for i in range(total):
        t = i / rate
        v = 0.0
        for freq, start, length in ((988, 0.0, 0.08), (1319, 0.06, 0.16)):
            if start <= t < start + length:
                u = t - start
                v += math.sin(2 * math.pi * freq * u) * math.exp(-u * 30) * min(1.0, u * 400)
        frames += struct.pack("<h", int(max(-1.0, min(1.0, v * 0.45)) * 32767))
    with wave.open(os.path.join(HERE, name), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def main():
    os.makedirs(HERE, exist_ok=True)
    write_png("player.png", 64, 40, player)
    write_png("ball.png", 24, 24, ball)
    write_png("coin.png", 64, 16, coin)
    write_png("wall.png", 32, 32, wall)
    write_png("sky.png", 64, 480, sky)
    write_png("floor.png", 32, 32, floor)
    write_chime("coin.wav")


if __name__ == "__main__":
    main()
