#!/usr/bin/env python3
"""Makes windows/kx590.ico, the program's icon, from the page's: the 16 x 16 grid that
web/pack_site.mjs draws its icons from, at 16, 32, 48 and 256 pixels.
    python3 windows/make_icon.py [OUT]      OUT defaults to windows/kx590.ico
The icon is committed; the Windows test makes it again and compares, so the two never part."""
import pathlib
import re
import struct
import sys
import zlib

root = pathlib.Path(__file__).resolve().parent.parent
source = (root / 'web' / 'pack_site.mjs').read_text()
block = re.search(r"const grid = \[(.*?)\];", source, re.S)
grid = re.findall(r"'([.#]{16})'", block.group(1)) if block else []
if len(grid) != 16:
    sys.exit('make_icon.py: no 16 x 16 grid in web/pack_site.mjs')
grey = re.search(r"const grey = \[0x(..), 0x(..), 0x(..)\]", source)
ink = tuple(int(c, 16) for c in grey.groups()) if grey else (0xaa, 0xaa, 0xaa)


def pixel(size, x, y):
    cell = size // 16
    return ink if grid[y // cell][x // cell] == '#' else (0, 0, 0)


def bitmap(size):
    """A 32-bit DIB, bottom row first, with its (all opaque) AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''.join(bytes(c for x in range(size) for c in (*reversed(pixel(size, x, y)), 255))
                    for y in reversed(range(size)))
    mask_row = ((size + 31) // 32) * 4
    return header + rows + bytes(mask_row * size)


def png(size):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    raw = b''.join(b'\0' + bytes(c for x in range(size) for c in pixel(size, x, y)) for y in range(size))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


images = [(16, bitmap(16)), (32, bitmap(32)), (48, bitmap(48)), (256, png(256))]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in images:
    out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
out += b''.join(data for _, data in images)
target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / 'windows' / 'kx590.ico'
target.write_bytes(out)
