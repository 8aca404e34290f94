"""A model of the map for keys that are far apart (no two different keys
within the precision): a plain list of pairs in key order, reals by number
before texts by their characters (the texts here are ASCII), a new pair after
every equal key, a key sought giving its first pair.

Reads steps from the file named on the command line, one a line:
    add <key> <value>      replace <key> <value>      delete <key>
    find <key>             (prints whether the key exists and its value)
    walk                   (prints every key from the first on, with its value)
    back                   (prints every key from the last back to the first)
    strip <key>            (walks from the first key, deleting each key passed
                            that sorts below the given one; prints the keys)
    copy                   (the map through its text form; prints nothing)
where a key or a value is r<twice the number, a whole number> or s<text>,
and prints the lines the map's answers make, in the same spelling (r0 for a
missing key: the real 0).
"""
import bisect
import sys


def parse(token):
    return (0, int(token[1:])) if token[0] == "r" else (1, token[1:])


def show(v):
    return "r%d" % v[1] if v[0] == 0 else "s" + v[1]


NONE = (0, 0)


def main():
    keys, vals = [], []
    out = []

    def first(k):
        return bisect.bisect_left(keys, k)

    def after(k):
        return bisect.bisect_right(keys, k)

    def found(k):
        p = first(k)
        return p if p < len(keys) and keys[p] == k else -1

    def next_key(k):
        p = after(k)
        return keys[p] if p < len(keys) else NONE

    def previous_key(k):
        p = first(k)
        return keys[p - 1] if p > 0 else NONE

    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        op = w[0]
        if op == "add":
            k = parse(w[1])
            p = after(k)
            keys.insert(p, k)
            vals.insert(p, parse(w[2]))
        elif op == "replace":
            p = found(parse(w[1]))
            if p >= 0:
                vals[p] = parse(w[2])
        elif op == "delete":
            p = found(parse(w[1]))
            if p >= 0:
                del keys[p]
                del vals[p]
        elif op == "find":
            p = found(parse(w[1]))
            out.append("find %d %s" % (p >= 0, show(vals[p]) if p >= 0 else "r0"))
        elif op == "walk":
            row = ["walk", str(len(keys))]
            k = keys[0] if keys else NONE
            for _ in range(len(keys)):
                p = found(k)
                row.append(show(k) + "=" + (show(vals[p]) if p >= 0 else "r0"))
                k = next_key(k)
            out.append(" ".join(row))
        elif op == "back":
            row = ["back"]
            k = keys[-1] if keys else NONE
            for _ in range(len(keys)):
                row.append(show(k))
                k = previous_key(k)
            out.append(" ".join(row))
        elif op == "strip":
            bound = parse(w[1])
            row = ["strip"]
            k = keys[0] if keys else NONE
            for _ in range(len(keys)):
                row.append(show(k))
                p = found(k)
                if k < bound and p >= 0:
                    del keys[p]
                    del vals[p]
                k = next_key(k)
            out.append(" ".join(row))
    print("\n".join(out))


main()
