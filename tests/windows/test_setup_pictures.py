"""SETUP.EXE's pictures as the program carries them, read back from its
resources (tests/windows/pe_file.py) and decoded here, against the drawings
of setup/artwork/make_artwork.py: every pixel the same colour as the
drawing, and as the plain, uncompressed form of the same bitmap decoded by
the same reader.  The frame pictures (8 bits) and the finish picture (4
bits) are stored run-length encoded, which Windows decodes itself when it
loads them (LoadBitmapA, the dialogs' picture controls,
CreateMappedBitmap); the checkerboard stays plain.  The reader decodes
Windows' run-length forms whole (runs, absolute runs, ends of line and of
picture, jumps), so a fault of the encoder shows as a pixel that differs.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "setup", "artwork"))
from harness import check, run_module  # noqa: E402
from pe_file import PeFile  # noqa: E402
import make_artwork  # noqa: E402

RT_BITMAP = 2
BUILD = os.environ.get("KEX_BUILD_DIR", "")
SETUP = os.path.join(BUILD, "setup", "SETUP.EXE")
BI_RGB, BI_RLE8, BI_RLE4 = 0, 1, 2

# id: (drawing, bits per pixel, palette, compression): the depth each
# picture has (256 or 16 colours) and the form it is stored in.
PICTURES = {
    12: (make_artwork.segment_picture, 4, None, BI_RGB),
    2402: (lambda: make_artwork.frame_picture(123, 244, False), 8, None, BI_RLE8),
    2403: (lambda: make_artwork.frame_picture(151, 300, True), 8, None, BI_RLE8),
    2404: (make_artwork.finish_picture, 4, make_artwork.FINISH_PALETTE, BI_RLE4),
}


def decode(resource):
    """A DIB as Windows keeps it in a BITMAP resource (no file header):
    (width, height, bits, compression, rows of RGB tuples, top row first)."""
    (size, width, height, _, bits, compression, _, _, _, used, _) = struct.unpack_from(
        "<IiiHHIIiiII", resource)
    colours = used or 1 << bits
    table = [struct.unpack_from("<BBB", resource, size + 4 * i)[::-1] for i in range(colours)]
    data = resource[size + 4 * colours:]
    indices = [[None] * width for _ in range(height)]  # bottom row first
    if compression == BI_RGB:
        stride = (width * bits + 31) // 32 * 4
        for y in range(height):
            row = data[y * stride:(y + 1) * stride]
            for x in range(width):
                indices[y][x] = row[x] if bits == 8 else row[x // 2] >> (4 - 4 * (x % 2)) & 15
    else:
        check(compression == (BI_RLE8 if bits == 8 else BI_RLE4),
              "compression %d with %d bits" % (compression, bits))
        x = y = p = 0

        def put(index):
            nonlocal x
            check(x < width and y < height, "run beyond the picture at %d,%d" % (x, y))
            indices[y][x] = index
            x += 1

        while True:
            check(p + 2 <= len(data), "run-length data ends without its end mark")
            count, value = data[p], data[p + 1]
            p += 2
            if count:
                for i in range(count):
                    put(value if bits == 8 else value >> (4 - 4 * (i % 2)) & 15)
            elif value == 0:
                x, y = 0, y + 1
            elif value == 1:
                break
            elif value == 2:
                x, y = x + data[p], y + data[p + 1]
                p += 2
            else:
                packed = (value + 1) // 2 if bits == 4 else value
                for i in range(value):
                    put(data[p + i] if bits == 8 else data[p + i // 2] >> (4 - 4 * (i % 2)) & 15)
                p += packed + packed % 2
        check(p == len(data), "%d bytes after the end mark" % (len(data) - p))
    missing = sum(row.count(None) for row in indices)
    check(missing == 0, "%d pixels the run-length data leaves out" % missing)
    rows = [[table[i] for i in row] for row in reversed(indices)]
    return width, height, bits, compression, rows


def test_pictures_match_their_drawings_pixel_for_pixel():
    pe = PeFile(SETUP)
    for bitmap, (draw, bits, palette, compression) in PICTURES.items():
        resource = pe.resource(RT_BITMAP, bitmap)
        check(resource is not None, "SETUP.EXE has no bitmap %d" % bitmap)
        canvas = draw()
        width, height, stored_bits, stored_compression, rows = decode(resource)
        check((width, height, stored_bits, stored_compression)
              == (canvas.width, canvas.height, bits, compression),
              "bitmap %d is %d x %d, %d bits, compression %d" % (
                  bitmap, width, height, stored_bits, stored_compression))
        # 14 bytes of file header come before what the resource holds.
        plain = decode(make_artwork.bmp_bytes(canvas, bits, palette)[14:])[4]
        for y in range(height):
            for x in range(width):
                check(rows[y][x] == tuple(canvas.pixels[y][x]) == plain[y][x],
                      "bitmap %d, pixel %d,%d: stored %s, drawn %s, plain %s" % (
                          bitmap, x, y, rows[y][x], canvas.pixels[y][x], plain[y][x]))


def test_run_length_forms_of_awkward_rows():
    """Rows the pictures may not have: single pixels (absolute runs of odd
    and even lengths), runs longer than 255, two pixels alike, one colour
    per row, an odd width in 4 bits."""
    colours = [(i * 16, 255 - i * 16, i) for i in range(16)]
    rows = [
        [colours[i % 16] for i in range(301)],
        [colours[3]] * 301,
        [colours[i // 2 % 16] for i in range(301)],
        [colours[1]] * 2 + [colours[2], colours[3], colours[4]] + [colours[5]] * 296,
        [colours[(i * 7) % 16] if i % 9 else colours[0] for i in range(301)],
    ]
    for bits in (4, 8):
        canvas = make_artwork.Canvas(301 if bits == 8 else 299, len(rows), colours[0])
        for y, row in enumerate(rows):
            canvas.pixels[y] = list(row[:canvas.width])
        packed = decode(make_artwork.bmp_bytes(canvas, bits, colours, run_length=True)[14:])[4]
        for y in range(canvas.height):
            check(packed[y] == canvas.pixels[y], "%d bits, row %d decodes to other colours" % (bits, y))


if __name__ == "__main__":
    run_module(globals())
