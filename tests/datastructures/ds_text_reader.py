"""An independent reader of the data-structure text form.

Reads one hexadecimal text per line and prints one description per line:
the kind name, the header numbers, then each value as kind/number/text with
the number as %.17g and the text as hexadecimal UTF-8 bytes. Any text that
does not decode exactly (bad digits, lower case, short, trailing bytes)
prints "bad".
"""
import struct
import sys

KINDS = {101: "stack", 201: "queue", 301: "list", 401: "map", 501: "priority", 601: "grid"}


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise ValueError("short")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def integer(self):
        return struct.unpack("<i", self.take(4))[0]

    def real(self):
        return struct.unpack("<d", self.take(8))[0]

    def value(self):
        kind = self.integer()
        val = self.real()
        n = self.integer()
        text = self.take(n) if n > 0 else b""
        text.decode("utf-8")
        return "%d/%.17g/%s" % (kind, val, text.hex().upper())


def describe(line):
    if any(c not in "0123456789ABCDEF" for c in line) or len(line) % 2:
        return "bad"
    r = Reader(bytes.fromhex(line))
    kind = KINDS[r.integer()]
    if kind == "queue":
        head = [r.integer(), r.integer(), r.integer()]
        values = [r.value() for _ in range(head[2])]
    elif kind == "grid":
        head = [r.integer(), r.integer()]
        values = [r.value() for _ in range(head[0] * head[1])]
    elif kind in ("map", "priority"):
        head = [r.integer()]
        values = [r.value() for _ in range(2 * head[0])]
    else:
        head = [r.integer()]
        values = [r.value() for _ in range(head[0])]
    if r.pos != len(r.data):
        return "bad"
    return " ".join([kind] + [str(h) for h in head] + values)


for line in open(sys.argv[1]):
    line = line.strip()
    try:
        print(describe(line))
    except (ValueError, KeyError, struct.error, UnicodeDecodeError):
        print("bad")
