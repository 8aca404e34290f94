"""Writes expected_results.txt: what the game must report, computed here
independently (the text forms with Python's struct)."""
import struct
from collections import deque


def num(v):
    return "%d" % v if v == int(v) else "%.2f" % v


def value_bytes(v):
    if isinstance(v, str):
        b = v.encode("utf-8")
        return struct.pack("<id", 1, 0.0) + struct.pack("<i", len(b)) + b
    return struct.pack("<idi", 0, float(v), 0)


def text(kind, head, values):
    data = struct.pack("<i", kind) + b"".join(struct.pack("<i", h) for h in head)
    return (data + b"".join(value_bytes(v) for v in values)).hex().upper()


def sort_key(v):
    return (1, [ord(c) for c in v]) if isinstance(v, str) else (0, v)


out = []
items = ["pear", "Apple", 10, "apple", 2, "fig"]
asc = sorted(items, key=sort_key)
desc = list(reversed(asc))
out.append("sorted " + "".join((v if isinstance(v, str) else num(v)) + "," for v in asc))
out.append("reversed " + "".join((v if isinstance(v, str) else num(v)) + "," for v in desc))
out.append("list text " + text(301, [len(desc)], desc))

counts = {}
for w in "the cat and the dog and the bird".split(" "):
    counts[w] = counts.get(w, 0) + 1
out.append("counts " + "".join("%s=%d," % (k, counts[k]) for k in sorted(counts)))

W, H = 6, 5
grid = [[-2] * H for _ in range(W)]
for y in range(0, 4):
    grid[2][y] = -1
grid[4][1] = -1
for x in range(3, 6):
    grid[x][3] = -1
grid[0][0] = 0
todo = deque([(0, 0)])
while todo:
    x, y = todo.popleft()
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        nx, ny = x + dx, y + dy
        if 0 <= nx < W and 0 <= ny < H and grid[nx][ny] == -2:
            grid[nx][ny] = grid[x][y] + 1
            todo.append((nx, ny))
for y in range(H):
    out.append("row " + "".join(num(grid[x][y]) + " " for x in range(W)))
cells = [(x, y) for x in range(W) for y in range(H)]
far = max(grid[x][y] for x, y in cells)
fx, fy = next((x, y) for x, y in cells if grid[x][y] == far)
near = sum(grid[x][y] for x, y in cells if (x - 1) ** 2 + (y - 1) ** 2 <= 1.5 ** 2)
walls = int(any(grid[x][4] == -1 for x in range(W)))
out.append("farthest %s at %d,%d sum %s near %s walls %d" %
           (num(far), fx, fy, num(sum(grid[x][y] for x, y in cells)), num(near), walls))
grid_text = text(601, [W, H], [grid[x][y] for x in range(W) for y in range(H)])
out.append("grid text " + grid_text)

tasks = [["wash", 0], ["cook", 1], ["shop", 2], ["rest", 1]]
order = []
while tasks:
    best = 0
    for i in range(1, len(tasks)):
        if tasks[i][1] < tasks[best][1]:
            best = i
    order.append(tasks[best][0])
    tasks[best] = tasks[-1]
    tasks.pop()
out.append("tasks " + "".join(t + "," for t in order))
out.append("stacked " + "".join((v if isinstance(v, str) else num(v)) + "," for v in reversed(desc)))

seed = 7
def below(n):
    global seed
    seed = (seed * 134775813 + 1) & 0xFFFFFFFF
    return (seed * n) >> 32
lst = [1, 2, 3, 4, 5, 6]
for _ in range(6 * 8):
    a = below(6)
    b = below(6)
    lst[a], lst[b] = lst[b], lst[a]
signed = seed - (1 << 32) if seed >= 1 << 31 else seed
out.append("shuffled " + "".join(str(v) for v in lst) + " seed " + str(signed))

out.append("other room list 6 first pear map the=3")
out.append("after restart list 6 map 5 grid 6x5")
out.append("new ids 111")
out.append("read back 111 the=3 max " + num(far))
out.append("still 6 6")

with open("expected_results.txt", "w", newline="\r\n") as f:
    f.write("\n".join(out) + "\n")
