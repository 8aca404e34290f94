#!/usr/bin/env python3
"""Writes expected_results.txt: what compute.txt must produce, computed here
with Python's integers, math module and string handling (run it again after
changing compute.txt)."""
import math
import os

M = 2 ** 32
seed = 0


def set_seed(s):
    global seed
    seed = s % M


def nxt():
    global seed
    seed = (seed * 134775813 + 1) % M
    return seed


def below(n):
    return (nxt() * n) >> 32


def irandom(x):
    return below(math.floor(x) + 1)


def irandom_range(x1, x2):
    a, b = math.floor(x1), math.floor(x2)
    return min(a, b) + below(max(a, b) - min(a, b) + 1)


def string(x):
    """The built-in string of a real."""
    if isinstance(x, str):
        return x
    if x == round(x):
        return str(int(x))
    return "%.2f" % x


def fmt(x, dec):
    return "%.*f" % (dec, x)


def direction(x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    if dx == 0:
        return 270 if dy > 0 else 90 if dy < 0 else 0
    a = math.degrees(math.atan2(dy, dx))
    return 360 - a if a > 0 else -a


def snapped(v):
    r = round(v)
    return r if abs(v - r) < 0.0001 else v


out = []


def put(name, value):
    out.append(name + "=" + value)


set_seed(12345)
put("irandom", "".join(string(irandom(99)) + " " for _ in range(6)))
set_seed(1)
put("irandom9", string(irandom(9)))
set_seed(4294967295)
put("seed", str(seed - M if seed >= 2 ** 31 else seed))
put("random_range", fmt(10 + nxt() / M * 10, 10))
put("irandom_range", string(irandom_range(5, 2)) + " " + string(irandom_range(-3, 3)))
put("random", fmt(nxt() / M * 100, 10))

put("round", " ".join([string(2), string(4), string(-2), string(math.floor(-1.5)), string(math.ceil(1.2)),
                       string(-1), string(-3.75 - math.trunc(-3.75)), string(7), string(1.5 * 1.5)]))
put("sqrt2", fmt(math.sqrt(2), 12))
put("exp1", fmt(math.exp(1), 12))
put("logs", " ".join(fmt(v, 12) for v in [math.log(10), math.log2(1000), math.log10(2),
                                          math.log(81) / math.log(3)]))
put("trig", " ".join(fmt(v, 12) for v in [math.sin(1), math.cos(1), math.tan(1)]))
put("arc", " ".join(fmt(v, 12) for v in [math.asin(0.5), math.acos(-0.5), math.atan(2), math.atan2(-1, -2)]))
put("power", string(2 ** 10) + " " + fmt(2.0 ** -3, 6) + " " + fmt(math.exp(0.5 * math.log(9)), 12) + " "
    + fmt(math.exp(2.5 * math.log(1.5)), 12))
put("angles", fmt(180 * 0.017453292519943295769, 12) + " " + fmt(57.295779513082320877, 12))
put("several", " ".join([string(-2), string(7), string((1 + 2 + 3 + 4) / 4), string(3), string(2), "pear"]))
put("geometry", " ".join([string(math.hypot(3, 4)), fmt(math.sqrt(3 ** 2 + 4 ** 2 + 5 ** 2), 12),
                          string(direction(0, 0, 10, -10)), fmt(direction(1, 1, -2, 3), 10),
                          string(snapped(10 * math.cos(math.radians(60)))),
                          string(snapped(-10 * math.sin(math.radians(90)))),
                          fmt(1 / (1 * math.sqrt(2)), 12)]))

put("string", " ".join([string(1234567.891), string(1 / 200), string(-469 / 200), string(10 ** 15), string(2 / 3)]))
put("format", "[" + fmt(3.14159, 3).rjust(8) + "] [" + fmt(-2.7182, 2) + "] [" + fmt(1 / 3, 18) + "]")
put("real", fmt(12.5, 3) + " " + string(-1000) + " 11")

t = "Hello, héllo wörld"
u16 = t.encode("utf-16-le")
put("length", " ".join([string(len(t)), string(len(t.encode())), string(t.find("wö") + 1),
                        string(t.encode()[8]), string("é".encode()[0]), "A"]))
# string_insert at byte 10, the second byte of "é": before the "é".
tb = t.encode()
put("copy", t[7:12] + "|" + t[8] + "|" + t[7:] + "|" + (tb[:8] + b"[" + tb[8:]).decode())
put("case", "MiXeD 123".upper() + " " + "MiXeD 123".lower())
put("replace", "ab" * 3 + "|" + "a-b-c".replace("-", "+", 1) + "|" + "a-b-c".replace("-", "+") + "|"
    + string("aaaaa".count("aa")) + "|abc")
put("filter", "abC 123 a1b2C3")

# The file writes six decimals cut from the real (2.3 is 2.29999...), and
# the reader sums the digits one by one.
x = 2 + 2 / 10 + 9 / 100 + 9 / 1000 + 9 / 10000 + 9 / 100000 + 9 / 1000000
put("textfile", fmt(x, 6) + " " + fmt(-0.5, 6) + " line two 1")
put("binfile", "5 120 3")
put("fileops", "011 bytes.bin,moved.bin,")
put("deleted", "0")
put("filenames", "save.dat|C:\\games\\|C:\\games|C:|.txt|dir\\save.bak")
put("ini", "Ann " + string(12.5) + " 10 " + "%.15g" % (0.1 + 0.2) + " -1")
put("registry", "Bob " + string(42.25) + " 10")
put("included", "included notes")
put("globals", " ".join([string(2), string(100 - 30.5), "0", "96x64", "0", "4321", "810", "0", "0"]))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "expected_results.txt"), "w", newline="\r\n", encoding="utf-8") as f:
    f.write("\n".join(out) + "\n")
