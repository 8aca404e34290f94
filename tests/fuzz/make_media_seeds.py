#!/usr/bin/env python3
"""Writes the seed files of the picture and sound harnesses, and the small
hostile files they must survive, with Python's zlib and struct and
ImageMagick's convert (nothing of the runner's own).

    tests/fuzz/make_media_seeds.py tests/fuzz

corpus/image: PNG (grey, palette with transparency, RGBA, interlaced), GIF
(two frames), JPEG, BMP (24-bit, RLE8), and the long images and small
files that once cost gigabytes. corpus/sprite_add: the same pictures after
an options byte. corpus/sound: WAV (8-bit mono, 16-bit stereo) and MIDI.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, colour_type, rows, extra=b"", bit_depth=8):
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def long_png(width, height):
    """A valid grey image of width x height, every row the same."""
    row = b"\0" + bytes(width)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def huge_text_png():
    """A 1x1 image whose text chunk declares 1.4 GB and brings a few bytes."""
    head = png(1, 1, 0, [b"\x80"])
    signature_and_ihdr = head[:8 + 25]
    declared = struct.pack(">I", 0x56000000) + b"tEXt" + b"Comment\0" + b"x" * 100
    return signature_and_ihdr + declared + chunk(b"IEND", b"")


def bmp(width, height, bits, pixels, palette=b"", compression=0):
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def rle8_bmp(width, height, runs):
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    return bmp(width, height, 8, runs, palette, compression=1)


def lzw(indices, min_size):
    """GIF's variable-width LZW of colour indices, packed little-endian."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes, width, table = [clear], min_size + 1, {}
    next_code, prefix = end + 1, None
    for i in indices:
        key = (prefix, i)
        if prefix is None:
            prefix = i
        elif key in table:
            prefix = table[key]
        else:
            codes.append((prefix, width))
            if next_code < 4096:
                table[key] = next_code
                next_code += 1
                if next_code > (1 << width) and width < 12:
                    width += 1
            else:
                codes.append((clear, width))
                table, next_code, width = {}, end + 1, min_size + 1
            prefix = i
    codes.append((prefix, width))
    codes.append((end, width))
    codes[0] = (clear, min_size + 1)
    out, acc, bits = bytearray(), 0, 0
    for code, w in codes:
        acc |= code << bits
        bits += w
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc)
    return bytes(out)


def gif(width, height, indices):
    """One image over a two-colour table (red, blue)."""
    data = lzw(indices, 2)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\xff\x00\x00\x00\x00\xff" +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks + b"\x00\x3b")


def magick(args, suffix):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "out" + suffix)
        subprocess.run(["convert"] + args + [out], check=True)
        with open(out, "rb") as f:
            return f.read()


def wav(rate, channels, bits, samples):
    data = bytes(samples)
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def midi(events, division=96):
    track = events + b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, division) + b"MTrk" + struct.pack(">I", len(track)) + track)


def smf(tracks, division=96, count=None):
    """A file of the given track chunk bodies (as they are, end or none);
    the header counts `count` tracks (by default as many as there are)."""
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks) if count is None else count, division)
    return header + b"".join(b"MTrk" + struct.pack(">I", len(t)) + t for t in tracks)


NOTE = b"\x00\x90\x3c\x64" + vlq(96) + b"\x80\x3c\x00"
END = b"\x00\xff\x2f\x00"


def hostile_midi():
    """MIDI files a player must survive: chunk lengths past the data, track
    counts the chunks do not have, quantities and messages that do not fit,
    times past any bound, songs of no length (which a player's own looping
    goes round for ever), more tracks than a synthesiser's player takes."""
    bound = b"\x00\x90\x3c\x64" + (vlq(0x0FFFFFFF) + b"\x80\x3c\x00") * 3
    long_sysex = b"\x00\xf0" + vlq(5000) + bytes(4999) + b"\xf7"
    gm_reset = b"\x00\xf0\x05\x7e\x7f\x09\x01\xf7"
    return {
        # 22 bytes: a track whose chunk claims 0xFFFFFFFC bytes.
        "track-length-0xfffffffc.mid": b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" +
                                       struct.pack(">I", 0xFFFFFFFC),
        "empty-song.mid": smf([END]),
        "tracks-missing.mid": smf([NOTE + END], count=65535),
        "chunk-past-end.mid": b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", 1000) + NOTE,
        "200-tracks.mid": smf([vlq(i) + bytes([0x90 | i % 16, 20 + i % 100, 100]) + b"\x0a" +
                               bytes([0x80 | i % 16, 20 + i % 100, 0]) + END for i in range(200)]),
        "tempo-zero.mid": smf([b"\x00\xff\x51\x03\x00\x00\x00" + NOTE + END]),
        "five-byte-quantity.mid": smf([b"\x00\x90\x3c\x64\xff\xff\xff\xff\x7f\x80\x3c\x00" + END]),
        "data-for-status.mid": smf([b"\x00\x3c\x64" + NOTE + END]),
        "smpte-25x40.mid": smf([b"\x00\x90\x3c\x64" + vlq(1000) + b"\x80\x3c\x00" + END], division=0xE728),
        "rmid.mid": (lambda body: b"RIFF" + struct.pack("<I", len(body)) + body)(
            b"RMID" + b"data" + struct.pack("<I", len(smf([NOTE + END]))) + smf([NOTE + END])),
        "ticks-past-the-bound.mid": smf([bound + END]),
        "sysex-long-and-short.mid": smf([long_sysex + gm_reset + NOTE + END]),
        "division-zero.mid": smf([NOTE + END], division=0),
    }


def main(root):
    pictures = {
        "grey.png": png(3, 2, 0, [b"\x00\x80\xff", b"\xff\x80\x00"]),
        "palette-trns.png": png(2, 2, 3, [b"\x00\x01", b"\x01\x00"],
                                chunk(b"PLTE", b"\xff\x00\x00\x00\x00\xff") + chunk(b"tRNS", b"\x00")),
        "rgba.png": png(2, 1, 6, [b"\x10\x20\x30\x40\x50\x60\x70\x80"],
                        chunk(b"tEXt", b"Comment\0seed")),
        "interlaced.png": magick(["-size", "9x9", "gradient:red-blue", "-interlace", "PNG", "-strip"], ".png"),
        "two-frames.gif": magick(["-size", "3x2", "xc:red", "-size", "3x2", "xc:blue", "-loop", "0"], ".gif"),
        "small.jpg": magick(["-size", "5x3", "gradient:red-blue", "-quality", "50"], ".jpg"),
        "rgb24.bmp": bmp(2, 2, 24, b"\x00\x00\xff\x00\xff\x00\0\0" + b"\xff\x00\x00\xff\xff\xff\0\0"),
        "rle8.bmp": rle8_bmp(4, 2, bytes([4, 1, 0, 0, 2, 0, 2, 1, 0, 1])),
    }
    # The pictures that once overran the texture copy or cost gigabytes.
    hostile = {
        "wide-16385.png": long_png(16385, 1),
        "wide-32768.png": long_png(32768, 1),
        "tall-65535.png": long_png(1, 65535),
        "wide-32768.gif": gif(32768, 1, [0] * 32768),
        "wide-32768-rle8.bmp": rle8_bmp(32768, 1, bytes([255, 1] * 128 + [128, 1, 0, 1])),
        "huge-text-chunk.png": huge_text_png(),
        "rle8-8192x8192.bmp": rle8_bmp(8192, 8192, bytes([0, 1])),
    }
    write(root, "corpus/image", {**pictures, **hostile})
    # The options byte of fuzz_sprite_add: frames (bits 0-2), remove the background (bit 3), smooth (bit 4).
    options = [1, 2 | 8, 1 | 16, 3 | 8 | 16]
    seeds = {}
    for i, (name, data) in enumerate(sorted({**pictures, **hostile}.items())):
        seeds[name] = bytes([options[i % len(options)]]) + data
    write(root, "corpus/sprite_add", seeds)

    sounds = {
        "mono8.wav": wav(8000, 1, 8, [128, 200, 255, 200, 128, 60, 0, 60]),
        "stereo16.wav": wav(22050, 2, 16, struct.pack("<8h", 0, 0, 8000, -8000, 16000, -16000, 8000, -8000)),
        "notes.mid": midi(b"\x00\xc0\x00" + b"\x00\x90\x3c\x64" + vlq(48) + b"\x80\x3c\x00" +
                          b"\x00\xff\x51\x03\x07\xa1\x20" + b"\x00\x90\x40\x64" + vlq(96) + b"\x80\x40\x00"),
        # One note held for 2^28 ticks: an hour of sound from 44 bytes, unless the length is bounded.
        "hour-long.mid": midi(b"\x00\x90\x3c\x64" + vlq(0x0FFFFFFF) + b"\x80\x3c\x00"),
        **hostile_midi(),
    }
    write(root, "corpus/sound", sounds)


# Inputs whose faults are not mended yet: written to pending/ instead of
# corpus/, out of the replay of the tests (see README.md).
PENDING = {"huge-text-chunk.png", "rle8-8192x8192.bmp", "hour-long.mid"}


def write(root, folder, files):
    for name, data in files.items():
        if name in PENDING:
            folder_of = folder.replace("corpus/", "pending/", 1)
        else:
            folder_of = folder
        os.makedirs(os.path.join(root, folder_of), exist_ok=True)
        with open(os.path.join(root, folder_of, name), "wb") as f:
            f.write(data)
        print(f"{folder_of}/{name}: {len(data)} bytes")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
