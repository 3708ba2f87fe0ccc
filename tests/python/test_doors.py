"""Every door a person uses reads a colour the same way and starts a request
at the same defaults: the command's options, a JSON request file, a batch
line, the C API and Python. Each door renders the same text; the pictures
must be equal, and the face pixel the colour the string names.

Needs CALLIGO_COMMAND (the built calligo), CALLIGO_LIBRARY and the pinned
fonts (FONTCONFIG_FILE), as ctest sets them."""

import ctypes
import json
import os
import struct
import subprocess
import tempfile
import unittest
import zlib

import calligo

COMMAND = os.environ["CALLIGO_COMMAND"]
TEXT, FONT, SIZE = "H", "DejaVu Sans", 60

# (colour string, the straight RGBA its face pixels get)
COLOURS = [
    ("#ff000080", (255, 0, 0, 128)),  # alpha last: half-transparent red, never opaque navy
    ("#80FF0000", (128, 255, 0, 0)),  # alpha 0: nothing shows (read alpha first, it was red)
    ("#F00", (255, 0, 0, 255)),
    ("#0f08", (0, 255, 0, 136)),
    ("#1e90ff", (30, 144, 255, 255)),
    ("rgba(0, 0, 255, 0.5)", (0, 0, 255, 128)),
    ("rgb(0 0 255 / 50%)", (0, 0, 255, 128)),
    ("hsl(120, 100%, 25%)", (0, 128, 0, 255)),
    ("RebeccaPurple", (102, 51, 153, 255)),
    ("0x80FF0000", (255, 0, 0, 128)),  # the one alpha-first form
]


def png_rgba(path):
    """Width, height and RGBA bytes of an 8-bit RGBA PNG (any row filter)."""
    with open(path, "rb") as f:
        png = f.read()
    assert png[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", png[pos + 8:pos + 8 + length])
        elif kind == b"IDAT":
            idat += png[pos + 8:pos + 8 + length]
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), header
    raw, stride = zlib.decompress(idat), 4 * width
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, b"".join(rows)


def run(args, **kw):
    result = subprocess.run([COMMAND, *args], capture_output=True, text=True, timeout=300, **kw)
    if result.returncode != 0:
        raise AssertionError(f"calligo {' '.join(args)}: exit {result.returncode}\n{result.stderr}")
    return result


# ----------------------------------------------------------------- the doors
# Each takes the face colour (None: left to the defaults) and returns the
# picture as (width, height, RGBA bytes).

def through_options(folder, colour):
    out = os.path.join(folder, "options.png")
    face = [] if colour is None else ["--face", colour]
    run(["render", TEXT, "--font", FONT, "--size", str(SIZE), *face, "--in-process", "-o", out])
    return png_rgba(out)


def document(colour):
    fields = {"text": TEXT, "fontInfo": {"faceName": FONT, "size": SIZE}}
    if colour is not None:
        fields["styleInfo"] = {"face": {"color": colour}}
    return fields


def through_request_file(folder, colour):
    # A file as this version writes it (`calligo decode`): "format" declared.
    path, out = os.path.join(folder, "request.json"), os.path.join(folder, "file.png")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"format": 2, **document(colour)}, f, ensure_ascii=False)
    result = run(["render", "--request", path, "--in-process", "-o", out])
    assert "note" not in result.stderr, result.stderr
    return png_rgba(out)


def through_batch_line(folder, colour):
    path = os.path.join(folder, "lines.jsonl")
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps({**document(colour), "output": "line.png"}, ensure_ascii=False) + "\n")
    run(["render", "--batch", path, "-j", "1"])
    return png_rgba(os.path.join(folder, "line.png"))


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("stride", ctypes.c_size_t),
                ("format", ctypes.c_int), ("pixels", ctypes.POINTER(ctypes.c_uint8))]


_c = ctypes.CDLL(os.environ["CALLIGO_LIBRARY"])
_c.calligo_request_new.restype = ctypes.c_void_p
_c.calligo_request_free.argtypes = [ctypes.c_void_p]
_c.calligo_request_set_string.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
_c.calligo_request_set_int.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int64]
_c.calligo_render.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(ctypes.POINTER(_Image))]
_c.calligo_image_free.argtypes = [ctypes.POINTER(_Image)]
_c.calligo_last_error.restype = ctypes.c_char_p


def through_c_api(folder, colour):
    request = _c.calligo_request_new()
    try:
        fields = [(b"text", TEXT), (b"fontInfo.faceName", FONT)]
        if colour is not None:
            fields.append((b"styleInfo.face.color", colour))
        for name, value in fields:
            assert _c.calligo_request_set_string(request, name, value.encode()) == 0, _c.calligo_last_error()
        assert _c.calligo_request_set_int(request, b"fontInfo.size", SIZE) == 0, _c.calligo_last_error()
        image = ctypes.POINTER(_Image)()
        assert _c.calligo_render(request, 1, ctypes.byref(image)) == 0, _c.calligo_last_error()
        try:
            img = image.contents
            return img.width, img.height, ctypes.string_at(img.pixels, img.stride * img.height)
        finally:
            _c.calligo_image_free(image)
    finally:
        _c.calligo_request_free(request)


def through_python(folder, colour):
    face = {} if colour is None else {"face": colour}
    return tuple(calligo.render(text=TEXT, font=FONT, size=SIZE, **face))


DOORS = [("command options", through_options), ("request file", through_request_file),
         ("batch line", through_batch_line), ("C API", through_c_api), ("Python", through_python)]


def pixel(picture, x, y):
    width, _, rgba = picture
    i = 4 * (y * width + x)
    return tuple(rgba[i:i + 4])


def inside_the_face(picture):
    """A pixel well inside a stem: it and its 8 neighbours fully covered."""
    width, height, rgba = picture
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            if all(rgba[4 * ((y + dy) * width + x + dx) + 3] == 255 for dy in (-1, 0, 1) for dx in (-1, 0, 1)):
                return x, y
    raise AssertionError("no fully covered pixel")


class Doors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="calligo-doors-")
        # Where the face is: from a picture in opaque black.
        cls.probe = inside_the_face(through_python(None, "black"))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def through_every_door(self, colour):
        pictures = {name: door(self.folder.name, colour) for name, door in DOORS}
        reference = pictures["Python"]
        for name, picture in pictures.items():
            with self.subTest(door=name):
                self.assertEqual(picture[:2], reference[:2])
                self.assertTrue(picture[2] == reference[2], f"{name} paints other pixels than Python")
        return reference

    def test_one_colour_string_gives_one_pixel_everywhere(self):
        for colour, rgba in COLOURS:
            with self.subTest(colour=colour):
                picture = self.through_every_door(colour)
                r, g, b, a = pixel(picture, *self.probe)
                # A pixel nothing covers reads alpha 0 whatever its colour.
                self.assertEqual((r, g, b, a) if a else (a,), rgba if rgba[3] else (0,))

    def test_the_defaults_are_one_table(self):
        # Nothing said about colours: black letters, no background, the
        # margin around them, the same at every door.
        picture = self.through_every_door(None)
        self.assertEqual(pixel(picture, *self.probe), (0, 0, 0, 255))
        width, height, _ = picture
        for corner in [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)]:
            self.assertEqual(pixel(picture, *corner)[3], 0, corner)
        self.assertEqual(self.probe, inside_the_face(picture))


class EarlierRequestFiles(unittest.TestCase):
    """A request file without "format" may be one version 1.0 wrote, with
    "#AARRGGBB" colours: read as it was meant, with a note saying how to
    write it now."""

    def test_note_names_the_field_and_the_new_spelling(self):
        with tempfile.TemporaryDirectory(prefix="calligo-doors-") as folder:
            path, out = os.path.join(folder, "old.json"), os.path.join(folder, "old.png")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(document("#80FF0000"), f)
            result = run(["render", "--request", path, "--in-process", "-o", out])
            self.assertIn("styleInfo.face.color", result.stderr)
            self.assertIn('"#FF000080"', result.stderr)
            self.assertIn('"format": 2', result.stderr)
            old = png_rgba(out)
            new = through_python(folder, "#FF000080")
            self.assertEqual(old[:2], new[:2])
            self.assertTrue(old[2] == new[2], "the old file paints another colour than its CSS spelling")


if __name__ == "__main__":
    unittest.main()
