#!/usr/bin/env python3
"""Draws SETUP.EXE's pictures and class icon: make_artwork.py OUTPUT_DIR.

Writes, as Windows bitmap and icon files:
  segment.bmp     4 x 4, 16 colours: checkerboard of the unlit progress segments
  frame.bmp       123 x 244, 256 colours: the assistant's picture
  frame_tall.bmp  151 x 300, 256 colours: the picture for large system fonts
  finish.bmp      130 x 110, 16 colours: the finish page's picture, on the
                  light grey (204, 204, 204) that the page maps to the
                  button face colour
  setup.ico       32 x 32 and 16 x 16: the class and program icon

The pictures are drawn from shapes in code, so the build needs nothing but
Python's standard library.  The frame and finish pictures are written
run-length encoded (BI_RLE8, BI_RLE4): the drawings are flat areas, and
Windows decodes the form itself when it loads the bitmaps, to the same
pixels.
"""
import os
import struct
import sys

# --- A small canvas ----------------------------------------------------------


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [[colour] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills x0 <= x < x1, y0 <= y < y1."""
        for y in range(max(0, y0), min(self.height, y1)):
            row = self.pixels[y]
            for x in range(max(0, x0), min(self.width, x1)):
                row[x] = colour

    def rounded(self, x0, y0, x1, y1, radius, colour):
        for y in range(y0, y1):
            for x in range(x0, x1):
                dx = max(x0 + radius - x - 0.5, 0, x - (x1 - radius) + 0.5)
                dy = max(y0 + radius - y - 0.5, 0, y - (y1 - radius) + 0.5)
                if dx * dx + dy * dy <= radius * radius:
                    self.put(x, y, colour)

    def disc(self, cx, cy, radius, colour):
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                    self.put(x, y, colour)

    def ring(self, cx, cy, outer, inner, colour):
        for y in range(int(cy - outer) - 1, int(cy + outer) + 2):
            for x in range(int(cx - outer) - 1, int(cx + outer) + 2):
                d = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
                if inner * inner <= d <= outer * outer:
                    self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, thickness, colour):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(steps + 1):
            t = i / steps
            self.disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, thickness / 2, colour)

    def text(self, x, y, word, scale, colour):
        for ch in word:
            glyph = FONT[ch]
            for row, bits in enumerate(glyph):
                for col in range(5):
                    if bits & (0x10 >> col):
                        self.rect(x + col * scale, y + row * scale,
                                  x + (col + 1) * scale, y + (row + 1) * scale, colour)
            x += 6 * scale


# 5 x 7 letters for the word mark.
FONT = {
    "V": [0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04],
    "O": [0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E],
    "K": [0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11],
    "4": [0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02],
}


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# --- Bitmap and icon files ---------------------------------------------------


def palette_of(canvas, limit):
    colours = sorted({c for row in canvas.pixels for c in row})
    if len(colours) > limit:
        raise SystemExit("picture has %d colours, more than %d" % (len(colours), limit))
    return colours


def pixel_rows(canvas, palette):
    """The canvas as rows of palette indices, bottom row first."""
    index = {c: i for i, c in enumerate(palette)}
    return [[index[c] for c in canvas.pixels[y]] for y in range(canvas.height - 1, -1, -1)]


def packed_indices(indices, bits):
    """Indices packed 8 bits each, or 4 bits each with the first in the
    high half of a byte."""
    if bits == 8:
        return bytes(indices)
    packed = bytearray((len(indices) + 1) // 2)
    for x, i in enumerate(indices):
        packed[x // 2] |= i << (4 if x % 2 == 0 else 0)
    return bytes(packed)


def packed_rows(rows, bits):
    """Rows of indices packed 4 or 8 bits per pixel, each padded to 4 bytes."""
    data = b""
    for row in rows:
        packed = packed_indices(row, bits)
        data += packed + b"\0" * (-len(packed) % 4)
    return data


def run_length_rows(rows, bits):
    """Rows of indices in Windows' run-length form (BI_RLE8, BI_RLE4):
    a run is a count and the colour index (in both halves of the byte for
    4 bits); three or more single pixels in a row go in absolute mode
    (0, count, the indices packed, padded to 16 bits).  Each row ends with
    0, 0 and the picture with 0, 1."""
    def byte_of(i):
        return i if bits == 8 else i << 4 | i

    def pack(indices):
        packed = packed_indices(indices, bits)
        return packed + b"\0" * (len(packed) % 2)

    data = bytearray()
    for row in rows:
        runs = []
        x = 0
        while x < len(row):
            end = x
            while end < len(row) and row[end] == row[x] and end - x < 255:
                end += 1
            runs.append((end - x, row[x]))
            x = end
        k = 0
        while k < len(runs):
            singles = k
            while singles < len(runs) and runs[singles][0] == 1 and singles - k < 255:
                singles += 1
            if singles - k >= 3:
                indices = [runs[j][1] for j in range(k, singles)]
                data += bytes((0, len(indices))) + pack(indices)
                k = singles
            else:
                count, i = runs[k]
                data += bytes((count, byte_of(i)))
                k += 1
        data += b"\0\0"
    data += b"\0\1"
    return bytes(data)


def bmp_bytes(canvas, bits, palette=None, run_length=False):
    """A bottom-up BMP with a palette (4 or 8 bits per pixel), the pixels
    stored plain or run-length encoded."""
    limit = 1 << bits
    if palette is None:
        palette = palette_of(canvas, limit)
    rows = pixel_rows(canvas, palette)
    table = b"".join(struct.pack("<BBBB", c[2], c[1], c[0], 0) for c in palette)
    table += b"\0" * (4 * limit - len(table))
    if run_length:
        data = run_length_rows(rows, bits)
        compression = 1 if bits == 8 else 2  # BI_RLE8, BI_RLE4
    else:
        data = packed_rows(rows, bits)
        compression = 0  # BI_RGB
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, bits, compression,
                       len(data), 2835, 2835, limit, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return header + info + table + data


def icon_image(canvas):
    """One 32-bit icon image: BGRA rows bottom-up and the AND mask."""
    size = canvas.width
    xor = bytearray()
    mask = bytearray()
    mask_row = ((size + 31) // 32) * 4
    for y in range(size - 1, -1, -1):
        bits = bytearray(mask_row)
        for x in range(size):
            colour = canvas.pixels[y][x]
            if colour is None:
                xor += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                xor += bytes((colour[2], colour[1], colour[0], 255))
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                       len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def ico_bytes(canvases):
    images = [icon_image(c) for c in canvases]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for canvas, image in zip(canvases, images):
        entries += struct.pack("<BBBBHHII", canvas.width, canvas.height, 0, 0, 1, 32,
                               len(image), offset)
        offset += len(image)
    return header + entries + b"".join(images)


# --- The pictures ------------------------------------------------------------

NAVY = (16, 32, 88)
TEAL = (24, 132, 156)
SCREEN = (12, 24, 20)
PHOSPHOR = (96, 232, 128)
DIM_PHOSPHOR = (40, 120, 64)
CASE = (208, 212, 204)
CASE_SHADOW = (132, 136, 128)
WHITE = (255, 255, 255)
KEY = (168, 172, 164)


def terminal(c, x0, y0, width):
    """A terminal: case, screen with lines of text and a cursor, stand."""
    height = width * 3 // 4
    c.rounded(x0 + 2, y0 + 2, x0 + width + 2, y0 + height + 2, 6, CASE_SHADOW)
    c.rounded(x0, y0, x0 + width, y0 + height, 6, CASE)
    m = max(5, width // 12)
    c.rounded(x0 + m, y0 + m, x0 + width - m, y0 + height - m - 3, 3, SCREEN)
    line_y = y0 + m + 5
    lengths = [0.8, 0.55, 0.7, 0.35, 0.6]
    inner = width - 2 * m - 10
    for i, part in enumerate(lengths):
        if line_y + 3 > y0 + height - m - 6:
            break
        colour = PHOSPHOR if i % 2 == 0 else DIM_PHOSPHOR
        c.rect(x0 + m + 5, line_y, x0 + m + 5 + int(inner * part), line_y + 3, colour)
        line_y += 7
    c.rect(x0 + m + 5, line_y, x0 + m + 10, line_y + 4, PHOSPHOR)
    stand = width // 4
    c.rect(x0 + width // 2 - stand // 4, y0 + height, x0 + width // 2 + stand // 4,
           y0 + height + 6, CASE_SHADOW)
    c.rect(x0 + width // 2 - stand, y0 + height + 6, x0 + width // 2 + stand,
           y0 + height + 9, CASE)
    return y0 + height + 9


def keyboard(c, x0, y0, width):
    rows = 3
    c.rounded(x0, y0, x0 + width, y0 + 8 + rows * 7, 4, CASE)
    keys = (width - 8) // 7
    for r in range(rows):
        for k in range(keys - (r % 2)):
            kx = x0 + 4 + k * 7 + (r % 2) * 3
            c.rect(kx, y0 + 4 + r * 7, kx + 5, y0 + 9 + r * 7, KEY)
    return y0 + 8 + rows * 7


def frame_picture(width, height, tall):
    c = Canvas(width, height, NAVY)
    for y in range(height):
        # 64 steps of the gradient keep the picture within 256 colours.
        step = (y * 64) // height
        c.rect(0, y, width, y + 1, mix(NAVY, TEAL, step / 63))
    # Signal arcs above the terminal.
    cx = width // 2
    for i, radius in enumerate((14, 22, 30)):
        colour = mix(WHITE, TEAL, 0.25 * i)
        for y in range(0, height // 3):
            for x in range(width):
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - height * 0.30) ** 2) ** 0.5
                if radius - 1.5 <= d <= radius and y < height * 0.30 - radius * 0.45:
                    c.put(x, y, colour)
    c.disc(cx, height * 0.30 - 3, 3, WHITE)
    width_terminal = width * 3 // 4
    bottom = terminal(c, (width - width_terminal) // 2, int(height * 0.33), width_terminal)
    if tall:
        bottom = keyboard(c, (width - width_terminal) // 2 - 4, bottom + 10,
                          width_terminal + 8)
    scale = 4 if tall else 3
    word = "VOK4" if tall else "VOK"
    text_width = len(word) * 6 * scale - scale
    c.text((width - text_width) // 2, height - 7 * scale - 14, word, scale, WHITE)
    return c


def segment_picture():
    light, dark = (192, 192, 192), (128, 128, 128)
    c = Canvas(4, 4, light)
    for y in range(4):
        for x in range(4):
            if (x + y) % 2:
                c.put(x, y, dark)
    return c


FINISH_GREY = (204, 204, 204)
FINISH_PALETTE = [
    FINISH_GREY, (0, 0, 0), (255, 255, 255), (128, 128, 128),
    (0, 128, 0), (0, 192, 0), (96, 224, 96), (16, 32, 88),
    (24, 132, 156), (208, 212, 204), (132, 136, 128), (12, 24, 20),
    (96, 232, 128), (255, 200, 0), (192, 0, 0), (64, 64, 64),
]


def finish_picture():
    c = Canvas(130, 110, FINISH_GREY)
    # A small terminal behind a large tick in a green disc.
    c.rounded(14, 14, 84, 66, 5, (132, 136, 128))
    c.rounded(12, 12, 82, 64, 5, (208, 212, 204))
    c.rect(18, 18, 76, 56, (12, 24, 20))
    for i, part in enumerate((0.8, 0.5, 0.65)):
        c.rect(22, 23 + i * 8, 22 + int(48 * part), 26 + i * 8, (96, 232, 128))
    c.rect(36, 64, 58, 70, (132, 136, 128))
    c.rect(28, 70, 66, 73, (208, 212, 204))
    c.disc(86, 70, 31, (64, 64, 64))
    c.disc(85, 69, 30, (0, 128, 0))
    c.disc(85, 69, 26, (0, 192, 0))
    c.line(70, 70, 81, 82, 7, (255, 255, 255))
    c.line(81, 82, 101, 56, 7, (255, 255, 255))
    return c


def icon_picture(size):
    c = Canvas(size, size, None)
    s = size / 32
    c.rounded(int(2 * s), int(3 * s), int(30 * s), int(24 * s), max(1, int(3 * s)), CASE)
    c.rect(int(5 * s), int(6 * s), int(27 * s), int(20 * s), SCREEN)
    for i in range(3 if size >= 32 else 2):
        c.rect(int(7 * s), int((8 + 4 * i) * s), int((7 + 14 - 4 * i) * s),
               int((8 + 4 * i) * s) + max(1, int(2 * s)), PHOSPHOR)
    c.rect(int(13 * s), int(24 * s), int(19 * s), int(27 * s), CASE_SHADOW)
    c.rect(int(8 * s), int(27 * s), int(24 * s), int(29 * s), CASE)
    return c


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: make_artwork.py OUTPUT_DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "segment.bmp": bmp_bytes(segment_picture(), 4),
        "frame.bmp": bmp_bytes(frame_picture(123, 244, False), 8, run_length=True),
        "frame_tall.bmp": bmp_bytes(frame_picture(151, 300, True), 8, run_length=True),
        "finish.bmp": bmp_bytes(finish_picture(), 4, FINISH_PALETTE, run_length=True),
        "setup.ico": ico_bytes([icon_picture(32), icon_picture(16)]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
