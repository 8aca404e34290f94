# Writes the images of this case and expected.png, the frame the view must show,
# composed here from the room's description: room colour, background, tiles and
# instances by depth (larger first; an instance before a tile of equal depth),
# foreground; the view shows room (6..37, 0..23) scaled 2x into the 64x48 port.
# Quads are drawn half a room pixel up and left (texels on pixel centres at
# 1:1), so at 2x the screen pixel X shows room pixel 6 + (X + 1) // 2.
import struct, zlib

def write_png(path, w, h, pixel):
    raw = b''.join(b'\0' + b''.join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def solid(c): return lambda x, y: c + (255,)
GREEN, YELLOW, RED, CYAN = (0, 160, 0), (255, 255, 0), (200, 0, 0), (0, 200, 200)
WHITE, BLUE, MAGENTA, GREY = (255, 255, 255), (0, 0, 255), (255, 0, 255), (64, 64, 64)
write_png('bg.png', 16, 16, solid(GREEN))
write_png('fg.png', 8, 8, solid(YELLOW))
write_png('tiles.png', 16, 8, lambda x, y: (RED if x < 8 else CYAN) + (255,))
write_png('white.png', 8, 8, solid(WHITE))
write_png('blue.png', 8, 8, solid(BLUE))
write_png('magenta.png', 8, 8, solid(MAGENTA))

room = [[GREY] * 64 for _ in range(48)]
def rect(x0, y0, w, h, c):
    for y in range(max(0, y0), min(48, y0 + h)):
        for x in range(max(0, x0), min(64, x0 + w)):
            room[y][x] = c
rect(0, 0, 16, 16, GREEN)     # background
rect(26, 4, 8, 8, CYAN)       # tile, depth 10
rect(34, 2, 8, 8, BLUE)       # instance, depth 5
rect(30, 8, 8, 8, WHITE)      # the player, depth 0
rect(30, 14, 8, 8, RED)       # tile, depth -10
rect(2, 16, 8, 8, YELLOW)     # foreground
write_png('expected.png', 64, 48, lambda x, y: room[(y + 1) // 2][6 + (x + 1) // 2] + (255,))
