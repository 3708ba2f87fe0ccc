"""The Python package over libcalligo: the standard request rendered in this
process gives the host's pixels, keyword styles reach the right fields, PNG
output decodes back to the same pixels, errors carry code and message, and
arguments are checked before they reach the library."""

import math
import os
import signal
import stat
import struct
import tempfile
import time
import unittest
import warnings
import zlib

import calligo

# The standard request: 100 px 黑体, red face, black stroke of width 20,
# a half-transparent shadow at distance 20 and 45° with blur radius 5.
STANDARD = dict(text="你好，世界！Hello", font="黑体", size=100, face="red",
                stroke=("black", 20), shadow=("#00000080", 20, 45, 5), margin=25)


def png_pixels(png):
    """Width, height and RGBA bytes of a PNG as Picture.to_png writes it."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        data = png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", data)
        elif kind == b"IDAT":
            idat += data
        pos += 12 + length
    width, height, depth, colour, *_ = header
    assert (depth, colour) == (8, 6)
    raw = zlib.decompress(idat)
    rows = [raw[y * (4 * width + 1):(y + 1) * (4 * width + 1)] for y in range(height)]
    assert all(r[0] == 0 for r in rows)
    return width, height, b"".join(r[1:] for r in rows)


class StandardRequest(unittest.TestCase):
    def test_in_process_gives_the_hosts_pixels(self):
        local = calligo.render(**STANDARD)
        hosted = calligo.render(**STANDARD, host=True, timeout=60)
        self.assertEqual((local.width, local.height), (hosted.width, hosted.height))
        self.assertGreater(local.width, local.height)
        marker = 4 * (local.width * local.height - 3)
        self.assertEqual(hosted.pixels[marker:marker + 4], b"\xff" * 4)  # the host's end marker
        self.assertEqual(local.pixels[:marker], hosted.pixels[:marker])
        self.assertEqual(local.pixels[marker + 4:], hosted.pixels[marker + 4:])

    def test_unpacks_as_width_height_bytes(self):
        width, height, rgba = calligo.render(text="你好", font="黑体", size=100, face="red",
                                             stroke=("black", 20))
        self.assertEqual(len(rgba), 4 * width * height)
        pixels = {rgba[i:i + 4] for i in range(0, len(rgba), 4)}
        self.assertIn(b"\xff\x00\x00\xff", pixels)  # opaque red face
        self.assertIn(b"\x00\x00\x00\xff", pixels)  # opaque black stroke
        self.assertIn(b"\xff\xff\xff\x00", pixels)  # untouched: transparent

    def test_png_decodes_to_the_same_pixels(self):
        picture = calligo.render(text="Hi", font="Liberation Sans", size=30)
        self.assertEqual(png_pixels(picture.to_png()), tuple(picture))

    def test_pil_image(self):
        try:
            import PIL  # noqa: F401
        except ImportError:
            self.skipTest("Pillow is not installed")
        picture = calligo.render(text="Hi", font="Liberation Sans", size=30)
        image = picture.to_pil()
        self.assertEqual(image.size, (picture.width, picture.height))
        self.assertEqual(image.tobytes(), picture.pixels)


class Fields(unittest.TestCase):
    def test_keywords_reach_their_fields(self):
        fields = calligo.Request()
        fields.update({"text": "x"})
        fields = fields.to_dict()
        self.assertEqual(fields["fontInfo"]["faceName"], "黑体")
        request = calligo.Request({"layoutInfo": {"vertical": 1}})
        self.assertEqual(request.to_dict()["layoutInfo"]["vertical"], 1)

    def test_request_dict_and_keywords_merge(self):
        a = calligo.render(text="AB", font="Liberation Sans", size=30, stroke=("blue", 30),
                           request={"layoutInfo": {"margin": 0}})
        b = calligo.render(request={"text": "AB", "fontInfo": {"faceName": "Liberation Sans", "size": 30},
                                    "styleInfo": {"stroke": {"enabled": 1, "color": "blue", "width": 30}},
                                    "layoutInfo": {"margin": 0}})
        self.assertEqual(a, b)

    def test_encode_is_the_stream(self):
        stream = calligo.Request({"text": "A", "charWidth": "narrow"}).encode()
        self.assertEqual(stream[:2], b"\x01A")  # 8-bit string: count 1, then "A"


class Warnings(unittest.TestCase):
    # U+0378 is unassigned: no font has it.
    MISSING = "no font has U+0378 \"\u0378\" (tried \"Liberation Sans\" and its fallback fonts)"

    def rendered(self, text, **kw):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            picture = calligo.render(text, font="Liberation Sans", size=30, **kw)
        self.assertGreater(picture.width, 0)
        return caught

    def test_a_character_no_font_has_is_a_render_warning_on_both_roads(self):
        for kw in ({}, {"host": True}, {"request": {"layoutInfo": {"wholeText": 1}}}):
            with self.subTest(**kw):
                caught = self.rendered("A\u0378B\u0378", **kw)
                self.assertEqual(len(caught), 1, [str(w.message) for w in caught])
                self.assertIs(caught[0].category, calligo.RenderWarning)
                self.assertIn(self.MISSING, str(caught[0].message))
                self.assertEqual(caught[0].filename, __file__)  # points at the caller

    def test_drawable_text_warns_of_nothing(self):
        self.assertEqual(self.rendered("A B\r\nC"), [])

    def test_warnings_can_be_made_errors(self):
        with warnings.catch_warnings():
            warnings.simplefilter("error", calligo.RenderWarning)
            with self.assertRaises(calligo.RenderWarning):
                calligo.Request({"text": "\u0378"}).render()


class Extensions(unittest.TestCase):
    def test_keywords_reach_the_extensions_and_the_stream(self):
        seen = {}
        original = calligo.Request._render

        def capture(request, *args):
            seen.update(request.to_dict())
            seen["stream"] = request.encode()
            return original(request, *args)

        calligo.Request._render = capture
        try:
            calligo.render("Hello world", wrap_at="words", lang="en-GB", features=["ss01", "-liga"],
                           request={"layoutInfo": {"charsPerLine": 5}})
        finally:
            calligo.Request._render = original
        self.assertEqual(seen["extensions"],
                         {"wrapAt": "words", "language": "en-GB", "features": "ss01,-liga"})
        self.assertIn(b"CLGX", seen["stream"])
        self.assertNotIn("extensions", calligo.Request({"text": "x"}).to_dict())

    def test_words_stay_whole(self):
        kw = dict(font="DejaVu Sans", size=20, request={"layoutInfo": {"charsPerLine": 6}})
        cells = calligo.render("aa bbbb cc", **kw)
        words = calligo.render("aa bbbb cc", wrap_at="words", **kw)
        # Cells: "aa bbb" / "b cc"; words: "aa" / "bbbb" / "cc".
        self.assertGreater(words.height, cells.height)
        self.assertLess(words.width, cells.width)

    def test_bad_values_name_the_argument(self):
        with self.assertRaisesRegex(ValueError, "wrap_at"):
            calligo.render("x", wrap_at="lines")
        with self.assertRaisesRegex(calligo.Error, "extensions.language"):
            calligo.render("x", lang="not a tag")


class Errors(unittest.TestCase):
    def test_bad_field_names_the_field(self):
        with self.assertRaises(calligo.Error) as caught:
            calligo.render(text="x", request={"fontInfo": {"sise": 10}})
        self.assertEqual(caught.exception.code, "BAD_REQUEST")
        self.assertIn("fontInfo.sise", str(caught.exception))

    def test_bad_colour(self):
        with self.assertRaises(calligo.Error) as caught:
            calligo.render(text="x", face="no-such-colour")
        self.assertIn("styleInfo.face.color", str(caught.exception))

    def test_no_picture_gives_likely_causes(self):
        with self.assertRaises(calligo.Error) as caught:
            calligo.render(text="x", margin=-1000)
        self.assertEqual(caught.exception.code, "NO_PICTURE")
        self.assertIn("negative margin", str(caught.exception))

    def test_missing_host(self):
        with self.assertRaises(calligo.Error) as caught:
            calligo.render(text="x", host=True, host_path="/nonexistent/calligo-host")
        self.assertEqual(caught.exception.code, "HOST_NOT_STARTED")
        self.assertIn("/nonexistent/calligo-host", str(caught.exception))


class Arguments(unittest.TestCase):
    BASE = dict(text="Hi", font="Liberation Sans", size=30)

    def test_bad_arguments_raise_errors_naming_them(self):
        host = os.environ["CALLIGO_HOST"]
        cases = [
            # (arguments, error, what the message names)
            (dict(stroke=()), ValueError, "stroke"),
            (dict(shadow=("red", 1, 2, 3, 4)), ValueError, "shadow"),
            (dict(outer_stroke=[]), ValueError, "outer_stroke"),
            (dict(text="a\ud800b"), ValueError, "text"),
            (dict(font="\udfff"), ValueError, "font"),
            (dict(text=b"bytes"), TypeError, "text"),
            (dict(size=math.nan), ValueError, "size"),
            (dict(size=math.inf), ValueError, "size"),
            (dict(size="30"), TypeError, "size"),
            (dict(margin=True), TypeError, "margin"),
            (dict(face=0x1_0000_0000), ValueError, "face"),
            (dict(face=-1), ValueError, "face"),
            (dict(face=1.5), TypeError, "face"),
            (dict(stroke=("black", math.nan)), ValueError, "stroke width"),
            (dict(shadow=("black", 20, 45, math.inf)), ValueError, "shadow blur radius"),
            (dict(request={"fontInfo": {"size": math.nan}}), ValueError, "request: fontInfo.size"),
            (dict(request={"text": "\ud800"}), ValueError, "request: text"),
            (dict(request={"layoutInfo": {1: 2}}), TypeError, "request: layoutInfo"),
            (dict(request={"text": object()}), TypeError, "request: text"),
            (dict(request=[("text", "x")]), TypeError, "request"),
            (dict(host=True, host_path=host + "\0b"), ValueError, "host_path"),
            (dict(host=True, host_path=5), TypeError, "host_path"),
            (dict(host=True, host_path="\ud800"), ValueError, "host_path"),
            (dict(host=True, timeout=0), ValueError, "timeout"),
            (dict(host=True, timeout=-1), ValueError, "timeout"),
            (dict(host=True, timeout=math.nan), ValueError, "timeout"),
            (dict(host=True, timeout=4294968), ValueError, "timeout"),
            (dict(host=True, timeout=2147484), ValueError, "timeout"),
            (dict(host=True, timeout="5"), TypeError, "timeout"),
            (dict(host=True, max_pixels=2**64 + 1), ValueError, "max_pixels"),
            (dict(host=True, max_pixels=0), ValueError, "max_pixels"),
            (dict(host=True, max_pixels=-1), ValueError, "max_pixels"),
            (dict(host=True, max_pixels=1.5), TypeError, "max_pixels"),
            (dict(host=True, max_pixels=2**40), calligo.Error, "max_pixels"),
        ]
        for arguments, error, named in cases:
            with self.subTest(arguments=arguments):
                with self.assertRaises(error) as caught:
                    calligo.render(**{**self.BASE, **arguments})
                self.assertIs(type(caught.exception), error)
                self.assertIn(named, str(caught.exception))

    def test_a_colour_alone_stands_for_a_whole_layer(self):
        # The colour alone takes the layer's other parts from the request.
        plain = calligo.render(**self.BASE, margin=0)
        for layer in ("stroke", "outer_stroke", "shadow"):
            with self.subTest(layer=layer):
                alone = calligo.render(**self.BASE, margin=0, **{layer: "red"})
                self.assertIn(b"\xff\x00\x00", alone.pixels)
                self.assertNotEqual(alone, plain)

    def test_limits_are_kept_exactly(self):
        # The longest time-out the C field holds is taken as it is.
        calligo.render(**self.BASE, host=True, timeout=2147483.647)
        # A time-out below a millisecond stays a time-out (never the default):
        # no host answers that fast.
        with self.assertRaises(calligo.Error) as caught:
            calligo.render(**self.BASE, host=True, timeout=0.0004)
        self.assertEqual(caught.exception.code, "HOST_TIMED_OUT")


def slow_host(folder, seconds):
    """A stand-in host in `folder` that answers nothing for `seconds`."""
    path = os.path.join(folder, "slow-host")
    with open(path, "w") as f:
        f.write(f"#!/bin/sh\nexec sleep {seconds}\n")
    os.chmod(path, stat.S_IRWXU)
    return path


class HostWhateverTheProgramDoesWithChildSignals(unittest.TestCase):
    def setUp(self):
        self.previous = signal.signal(signal.SIGCHLD, signal.SIG_IGN)

    def tearDown(self):
        signal.signal(signal.SIGCHLD, self.previous)

    def test_picture_through_the_host(self):
        hosted = calligo.render(**STANDARD, host=True, timeout=30)
        local = calligo.render(**STANDARD)
        self.assertEqual((hosted.width, hosted.height), (local.width, local.height))

    def test_slow_host_is_stopped_at_its_time_out(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        host = slow_host(folder.name, 30)
        start = time.monotonic()
        with self.assertRaises(calligo.Error) as caught:
            calligo.render(text="x", host=True, host_path=host, timeout=0.5)
        self.assertEqual(caught.exception.code, "HOST_TIMED_OUT")
        self.assertGreaterEqual(time.monotonic() - start, 0.5)  # never reported early


class InProcessTimeLimit(unittest.TestCase):
    def test_long_render_stops_and_the_next_one_is_whole(self):
        before = calligo.render(**STANDARD)
        os.environ["CALLIGO_TIME_LIMIT"] = "0.5"
        try:
            with self.assertRaises(calligo.Error) as caught:
                calligo.render(text="字体 lorem " * 50000, font="Liberation Sans", size=8,
                               stroke=("black", 20), request={"layoutInfo": {"charsPerLine": 1000}})
        finally:
            del os.environ["CALLIGO_TIME_LIMIT"]
        self.assertEqual(caught.exception.code, "TIMED_OUT")
        self.assertIn("CALLIGO_TIME_LIMIT", str(caught.exception))
        self.assertEqual(calligo.render(**STANDARD), before)


if __name__ == "__main__":
    unittest.main()
