"""A model of the list sort: a plain insertion sort with the containers'
comparison (reals equal within the precision, strings by UTF-16 code units,
reals before strings).

Reads cases from the file named on the command line:
    case <precision as a hexadecimal float> <1 ascending, 0 descending> <count>
    r <real as a hexadecimal float, or inf, -inf, nan>
    s <UTF-8 bytes in hexadecimal>
and prints for each case one line: the positions the entries came from, in
their sorted order.
"""
import sys


def read_real(token):
    if "nan" in token:
        return float("nan")
    return float.fromhex(token)


def compare(a, b, precision):
    (ka, va), (kb, vb) = a, b
    if ka == 0 and kb == 0:
        if va == vb:
            return 0
        tol = precision
        if tol == 0:
            tol = max(min(abs(va), abs(vb)) * 1e-12, 1e-12)
        if abs(va - vb) <= tol:
            return 0
        return -1 if va < vb else 1
    if ka == 1 and kb == 1:
        return (va > vb) - (va < vb)
    return -1 if ka == 0 else 1


def insertion_sort(values, precision, ascend):
    order = list(range(len(values)))
    for i in range(1, len(order)):
        j = i
        while j > 0:
            c = compare(values[order[j - 1]], values[order[j]], precision)
            if (c <= 0) if ascend else (c > 0):
                break
            order[j - 1], order[j] = order[j], order[j - 1]
            j -= 1
    return order


def main():
    lines = open(sys.argv[1]).read().split("\n")
    pos = 0
    out = []
    while pos < len(lines):
        words = lines[pos].split()
        pos += 1
        if not words:
            continue
        precision, ascend, count = read_real(words[1]), words[2] == "1", int(words[3])
        values = []
        for line in lines[pos:pos + count]:
            kind, text = line.split(" ", 1) if " " in line else (line, "")
            if kind == "r":
                values.append((0, read_real(text)))
            else:
                units = bytes.fromhex(text).decode("utf-8").encode("utf-16-be")
                values.append((1, units))
        pos += count
        out.append(" ".join(str(i) for i in insertion_sort(values, precision, ascend)))
    print("\n".join(out))


main()
