#!/usr/bin/env python3
"""Reference values of number literals, computed exactly with fractions.

Each argument is a literal text; each output line is the float.hex() of its
value under the digit-by-digit rule: per digit v = v*10 + d (or v*16 + d for
hexadecimal), per fraction digit s = s/10 then v = v + d*s, every new v and s
rounded once to the nearest double (the products and sums are exact).
"""
import sys
from fractions import Fraction


def rnd(x):
    return float(Fraction(x))  # correctly rounded, ties to even


def value(text):
    v, s = 0.0, 1.0
    hexa = frac = False
    for c in text:
        if c == '$':
            hexa = True
            continue
        if c == '.':
            frac = True
            continue
        d = int(c, 16)
        if hexa:
            v = rnd(Fraction(v) * 16 + d)
        elif frac:
            s = rnd(Fraction(s) / 10)
            v = rnd(Fraction(v) + d * Fraction(s))
        else:
            v = rnd(Fraction(v) * 10 + d)
    return v


for arg in sys.argv[1:]:
    print(value(arg).hex())
