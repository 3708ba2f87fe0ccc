"""calligo.render_many on a two-worker dask.distributed cluster on this
machine, and without one (the batch command): the same items give the same
pictures as calligo.render, in files under out_dir or as bytes, and an item
that cannot be rendered is reported by itself while the others render."""

import logging
import os
import struct
import tempfile
import unittest
import zlib

import calligo

# Items in the batch line form: a subfolder, a WebP and a vertical line among them.
GOOD = [
    {"text": "Hello", "fontInfo": {"faceName": "Liberation Sans", "size": 40},
     "styleInfo": {"face": {"enabled": 1, "color": "red"}}, "output": "hello.png"},
    {"text": "你好", "fontInfo": {"faceName": "黑体", "size": 50},
     "styleInfo": {"stroke": {"enabled": 1, "color": "black", "width": 20}}, "output": "cjk/nihao.png"},
    {"text": "Side", "layoutInfo": {"vertical": 1}, "fontInfo": {"faceName": "DejaVu Sans", "size": 30},
     "output": "side.png"},
    {"text": "Shadow", "fontInfo": {"faceName": "Liberation Serif", "size": 36},
     "styleInfo": {"shadow": {"enabled": 1, "color": "0x80000000", "width": 20, "angle": 45,
                              "blur": {"radius": 3}}}, "output": "deep/er/shadow.png"},
    {"text": "Fifth", "fontInfo": {"faceName": "Liberation Sans", "size": 24}, "output": "fifth.png"},
]
# Items with something wrong, and the words their error must contain.
BAD = [
    ({"text": "out", "output": "../escape.png"}, '".."'),
    ({"text": "abs", "output": "/tmp/calligo-absolute.png"}, "absolute"),
    ({"text": "field", "noSuchField": 1, "output": "field.png"}, "noSuchField"),
    ({"text": "twice", "output": "hello.png"}, "already"),
    ({"text": "no output"}, '"output"'),
    ({"text": b"bytes", "output": "bytes.png"}, "JSON"),
]


def png_pixels(path_or_bytes):
    """Width, height and RGBA bytes of an 8-bit RGBA PNG, any row filter."""
    if isinstance(path_or_bytes, str):
        with open(path_or_bytes, "rb") as f:
            png = f.read()
    else:
        png = path_or_bytes
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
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
    out, previous = bytearray(), bytearray(stride)
    for y in range(height):
        kind, row = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        out += row
        previous = row
    return width, height, bytes(out)


def expected(item):
    fields = {k: v for k, v in item.items() if k != "output"}
    return tuple(calligo.Request(fields).render())


class RenderMany(unittest.TestCase):
    client = None

    @classmethod
    def setUpClass(cls):
        from distributed import Client, LocalCluster
        logging.getLogger("distributed").setLevel(logging.ERROR)
        # Two worker processes of one thread each: every worker renders in
        # its own process, with its own fonts.
        cls.cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                   dashboard_address=None)
        cls.client = Client(cls.cluster)
        cls.expected = [expected(item) for item in GOOD]

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def doors(self):
        """(name, client) for each way render_many runs."""
        return [("cluster", self.client), ("batch command", None)]

    def test_files_land_in_out_dir_with_the_pixels_of_render(self):
        for name, client in self.doors():
            with self.subTest(name), tempfile.TemporaryDirectory() as out:
                results = calligo.render_many(GOOD, out, client=client, chunk_size=2)
                self.assertEqual([r.output for r in results], [i["output"] for i in GOOD])
                for item, result, want in zip(GOOD, results, self.expected):
                    self.assertIsNone(result.error, item)
                    self.assertEqual(result.path, os.path.join(out, item["output"]))
                    self.assertEqual((result.width, result.height), want[:2])
                    self.assertEqual(png_pixels(result.path), want, item["output"])
                left = sorted(os.path.relpath(os.path.join(d, f), out)
                              for d, _, files in os.walk(out) for f in files)
                self.assertEqual(left, sorted(i["output"] for i in GOOD))  # no batch or part files left

    def test_without_out_dir_the_pictures_come_back_as_bytes(self):
        for name, client in self.doors():
            with self.subTest(name):
                results = calligo.render_many(GOOD[:3], None, client=client)
                for result, want in zip(results, self.expected):
                    self.assertIsNone(result.path)
                    self.assertEqual(png_pixels(result.data), want)

    def test_a_bad_item_fails_alone(self):
        items = GOOD[:1] + [item for item, _ in BAD] + GOOD[1:2]
        for name, client in self.doors():
            with self.subTest(name), tempfile.TemporaryDirectory() as parent:
                out = os.path.join(parent, "out")
                with self.assertRaises(calligo.RenderManyError) as raised:
                    calligo.render_many(items, out, client=client)
                results = raised.exception.results
                self.assertEqual(len(raised.exception.failed), len(BAD))
                for result, (_, words) in zip(results[1:-1], BAD):
                    self.assertIn(words, result.error or "")
                self.assertEqual(png_pixels(results[0].path), self.expected[0])
                self.assertEqual(png_pixels(results[-1].path), self.expected[1])
                self.assertEqual(os.listdir(parent), ["out"])  # nothing written beside out_dir
                self.assertFalse(os.path.exists("/tmp/calligo-absolute.png"))
                # errors="return" gives the same results without raising.
                again = calligo.render_many(items, out, client=client, errors="return")
                self.assertEqual([r.ok for r in again], [r.ok for r in results])

    def test_empty_input_renders_nothing(self):
        for name, client in self.doors():
            with self.subTest(name):
                self.assertEqual(calligo.render_many([], None, client=client), [])


if __name__ == "__main__":
    unittest.main()
