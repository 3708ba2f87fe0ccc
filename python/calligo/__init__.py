"""Calligo from Python: styled text in, pixels out.

    >>> import calligo
    >>> width, height, rgba = calligo.render(text="你好", font="黑体", size=100,
    ...                                      face="red", stroke=("black", 20))
    >>> calligo.render(text="Hello", shadow=("0x80000000", 20, 45, 5)).to_png("hello.png")

`render` returns a Picture: a (width, height, pixels) tuple with straight
(not premultiplied) RGBA bytes, rows top down without padding, plus
`to_png()` (no other package needed) and `to_pil()` (when Pillow is
installed). Keyword arguments cover the common style; `request=` takes any
field of the request in its JSON form (docs/request-format.md), e.g.
request={"layoutInfo": {"vertical": 1}}.

Colours are read as everywhere in Calligo: as CSS writes them ("red",
"#FF000080" is half-transparent red, "rgba(255,0,0,0.5)", ...), or as the
number 0xAARRGGBB, the one alpha-first form. A request starts at the defaults
for people (black letters, no background, margin 25), as on the command line.

This package is plain Python over the C library libcalligo (ctypes). It finds
the library through $CALLIGO_LIBRARY, then the installed tree it came with,
then the system's library path. By default a picture is rendered inside this
process; host=True runs calligo-host instead (one process per picture, with a
time-out); a render inside this process stops past CALLIGO_TIME_LIMIT
seconds (default 60) with the code "TIMED_OUT". Errors of the library raise
calligo.Error, whose `code` names the failure ("BAD_REQUEST", "NO_PICTURE",
"HOST_NOT_STARTED", ...) and whose message says what went wrong. An argument
of the wrong type raises TypeError, one out of range ValueError, each naming
the argument; nothing is cut, wrapped or rounded to another meaning on its
way to the library.
"""

import ctypes
import ctypes.util
import json
import math
import os
import struct
import warnings
import zlib
from typing import NamedTuple, Optional

__all__ = ["render", "Picture", "Request", "Error", "RenderWarning", "version", "default_host_path"]

_STATUS_NAMES = {
    1: "INVALID_ARGUMENT",
    2: "BAD_REQUEST",
    3: "NO_PICTURE",
    4: "HOST_NOT_STARTED",
    5: "HOST_CRASHED",
    6: "HOST_TIMED_OUT",
    7: "SHARED_MEMORY",
    8: "OUT_OF_MEMORY",
    9: "FILE",
    10: "TIMED_OUT",
}
_PIXELS_RGBA = 1
# calligo_host_options.timeout_ms is a 32-bit count of milliseconds.
_LONGEST_TIMEOUT_MS = 2**31 - 1
_INT64_MAX = 2**63 - 1
# The JSON form's "format": colours as CSS writes them (see Request.update).
_JSON_FORMAT = 2


class Error(Exception):
    """A call into libcalligo failed. `code` is the failure's name (see
    calligo.h: CALLIGO_ERROR_<code>), `status` its number."""

    def __init__(self, status, message):
        self.status = status
        self.code = _STATUS_NAMES.get(status, "UNKNOWN")
        super().__init__(message)


class RenderWarning(UserWarning):
    """A picture was made, but not all the request asked for: a character
    no installed font can draw, for example. Issued with warnings.warn, one
    per thing noticed; the message says what and why."""


class _Image(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("stride", ctypes.c_size_t),
        ("format", ctypes.c_int),
        ("pixels", ctypes.POINTER(ctypes.c_uint8)),
    ]


class _HostOptions(ctypes.Structure):
    _fields_ = [
        ("host_path", ctypes.c_char_p),
        ("timeout_ms", ctypes.c_int32),
        ("max_pixels", ctypes.c_int64),
    ]


def _library_candidates():
    env = os.environ.get("CALLIGO_LIBRARY")
    if env:
        yield env
        return
    try:
        from . import _install  # written by `make install`
        yield os.path.normpath(os.path.join(os.path.dirname(__file__), _install.LIBRARY))
    except ImportError:
        pass
    found = ctypes.util.find_library("calligo")
    if found:
        yield found
    yield "libcalligo.so.1"


def _load():
    errors = []
    for path in _library_candidates():
        try:
            lib = ctypes.CDLL(path)
            break
        except OSError as e:
            errors.append(str(e))
    else:
        raise ImportError("calligo: cannot load libcalligo (set CALLIGO_LIBRARY to its path): "
                          + "; ".join(errors))
    req = ctypes.c_void_p
    sig = {
        "calligo_version": (ctypes.c_char_p, []),
        "calligo_last_error": (ctypes.c_char_p, []),
        "calligo_last_warnings": (ctypes.c_char_p, []),
        "calligo_request_check": (ctypes.c_int, [req]),
        "calligo_free": (None, [ctypes.c_void_p]),
        "calligo_request_new": (req, []),
        "calligo_request_free": (None, [req]),
        "calligo_request_set_json": (ctypes.c_int, [req, ctypes.c_char_p]),
        "calligo_request_to_json": (ctypes.c_int, [req, ctypes.POINTER(ctypes.c_void_p)]),
        "calligo_request_encode": (ctypes.c_int, [req, ctypes.POINTER(ctypes.c_void_p),
                                                  ctypes.POINTER(ctypes.c_size_t)]),
        "calligo_image_free": (None, [ctypes.POINTER(_Image)]),
        "calligo_render": (ctypes.c_int, [req, ctypes.c_int, ctypes.POINTER(ctypes.POINTER(_Image))]),
        "calligo_render_with_host": (ctypes.c_int, [req, ctypes.POINTER(_HostOptions), ctypes.c_int,
                                                    ctypes.POINTER(ctypes.POINTER(_Image))]),
        "calligo_default_host_path": (ctypes.c_void_p, []),
    }
    for name, (restype, argtypes) in sig.items():
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes
    return lib


_lib = _load()


def _check(status):
    if status != 0:
        raise Error(status, _lib.calligo_last_error().decode("utf-8", "replace"))


def _warn_last(stacklevel):
    """Issues the last render's (or check's) warnings as RenderWarnings,
    `stacklevel` frames above the caller of this function."""
    for line in _lib.calligo_last_warnings().decode("utf-8", "replace").splitlines():
        warnings.warn(line, RenderWarning, stacklevel=stacklevel + 2)


def _take_string(pointer):
    try:
        return ctypes.string_at(pointer).decode("utf-8")
    finally:
        _lib.calligo_free(pointer)


def version():
    """The version of the loaded libcalligo, e.g. "1.0.0"."""
    return _lib.calligo_version().decode()


def default_host_path():
    """The calligo-host that host=True runs when no host_path is given."""
    return _take_string(_lib.calligo_default_host_path())


# ------------------------------------------------------------ argument checks
# Every value is checked here, before it becomes JSON or a C value: the
# messages name the argument, and no value turns into a different one on the
# way (a lone surrogate, a NaN, a number wider than the C field).

def _text(name, value):
    """A str that is whole Unicode (UTF-8 can carry it)."""
    if not isinstance(value, str):
        raise TypeError(f"{name}: expected a string, got {type(value).__name__}")
    try:
        value.encode("utf-8")
    except UnicodeEncodeError as e:
        raise ValueError(f"{name}: holds a lone surrogate (U+{ord(value[e.start]):04X} at "
                         f"index {e.start}); strings must be whole Unicode text") from None
    return value


def _number(name, value):
    """An int or a finite float (bool is not a number here)."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name}: expected a number, got {type(value).__name__}")
    if isinstance(value, float) and not math.isfinite(value):
        raise ValueError(f"{name}: expected a finite number, got {value}")
    return value


def _colour(name, value):
    """A colour: a string as CSS writes it ("red", "#FF000080") or a number
    0xAARRGGBB."""
    if isinstance(value, str):
        return _text(name, value)
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name}: expected a colour (a string such as \"red\" or a number "
                        f"0xAARRGGBB), got {type(value).__name__}")
    if not 0 <= value <= 0xFFFFFFFF:
        raise ValueError(f"{name}: the colour number {value:#x} is outside 0 ... 0xFFFFFFFF")
    return value


def _parts(name, value, form, least, most):
    """A layer's parts: a colour alone, or a tuple/list of `least` to `most`
    items; the missing ones are None."""
    items = tuple(value) if isinstance(value, (tuple, list)) else (value,)
    if not least <= len(items) <= most:
        raise ValueError(f"{name}: expected {form}, got {len(items)} item"
                         f"{'' if len(items) == 1 else 's'}")
    return items + (None,) * (most - len(items))


def _json_value(name, value, path=""):
    """Checks a value bound for JSON: dicts with string keys, lists, strings,
    finite numbers, booleans and None."""
    where = f"{name}: {path}" if path else name
    if isinstance(value, dict):
        for key, item in value.items():
            if not isinstance(key, str):
                raise TypeError(f"{where}: the key {key!r} is not a string")
            _text(f"{name}: {path}{'.' if path else ''}{key} (its name)", key)
            _json_value(name, item, f"{path}{'.' if path else ''}{key}")
    elif isinstance(value, (list, tuple)):
        for i, item in enumerate(value):
            _json_value(name, item, f"{path}[{i}]")
    elif isinstance(value, str):
        _text(where, value)
    elif isinstance(value, float):
        _number(where, value)
    elif not (value is None or isinstance(value, (bool, int))):
        raise TypeError(f"{where}: a {type(value).__name__} is not a value a request's JSON form holds")
    return value


def _host_path(value):
    """The host's path as bytes for the C string: str, bytes or a path-like
    object, without NUL (which would cut it)."""
    if value is None:
        return None
    try:
        path = os.fsencode(value)
    except TypeError:
        raise TypeError(f"host_path: expected a path (str, bytes or os.PathLike), got "
                        f"{type(value).__name__}") from None
    except UnicodeEncodeError as e:
        raise ValueError(f"host_path: cannot be encoded for the file system: {e.reason}") from None
    if b"\0" in path:
        raise ValueError("host_path: holds a NUL character")
    return path or None


def _timeout_ms(value):
    """Seconds to whole milliseconds, rounded up (a time-out is never cut to
    nothing); None for the library's default."""
    if value is None:
        return 0
    _number("timeout", value)
    if not value > 0:
        raise ValueError(f"timeout: expected a number of seconds above 0, got {value}")
    ms = math.ceil(value * 1000)
    if ms > _LONGEST_TIMEOUT_MS:
        raise ValueError(f"timeout: at most {_LONGEST_TIMEOUT_MS / 1000} seconds, got {value}")
    return ms


def _max_pixels(value):
    """A whole number of pixels, at least 1, within the C field; the library
    checks its own upper limit. None for the library's default."""
    if value is None:
        return 0
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"max_pixels: expected a whole number, got {type(value).__name__}")
    if not 1 <= value <= _INT64_MAX:
        raise ValueError(f"max_pixels: expected a whole number of pixels from 1, got {value}")
    return value


class Picture(NamedTuple):
    """A rendered picture: width, height and straight RGBA bytes, rows top
    down, 4 * width bytes each."""

    width: int
    height: int
    pixels: bytes

    def to_png(self, path=None):
        """The picture as PNG bytes; also written to `path` when given."""
        raw = b"".join(b"\x00" + self.pixels[y * 4 * self.width:(y + 1) * 4 * self.width]
                       for y in range(self.height))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = (b"\x89PNG\r\n\x1a\n"
               + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(raw, 6))
               + chunk(b"IEND", b""))
        if path is not None:
            with open(path, "wb") as f:
                f.write(png)
        return png

    def to_pil(self):
        """A PIL.Image in mode "RGBA" (needs Pillow)."""
        from PIL import Image  # imported here: Pillow is optional
        return Image.frombytes("RGBA", (self.width, self.height), self.pixels)


class Request:
    """A request being built: fields set from dicts in the request's JSON form.
    It starts at the defaults for people (black letters, no background).
    Usually `render` builds one for you."""

    def __init__(self, fields=None):
        self._handle = _lib.calligo_request_new()
        if not self._handle:
            raise MemoryError("calligo: out of memory")
        if fields:
            self.update(fields)

    def __del__(self):
        handle, self._handle = getattr(self, "_handle", None), None
        if handle and _lib is not None:
            _lib.calligo_request_free(handle)

    def update(self, fields):
        """Sets the fields named in `fields` (a dict, or a JSON string); the
        others keep their values. Raises Error("BAD_REQUEST") naming the field.
        A dict's colours are CSS ("#RRGGBBAA" alpha last) unless it declares
        another "format"; a JSON string is read as the library reads any
        document (its own "format" decides)."""
        if isinstance(fields, str):
            text = _text("fields", fields)
        elif isinstance(fields, dict):
            _json_value("fields", fields)
            if "format" not in fields:
                fields = {"format": _JSON_FORMAT, **fields}
            text = json.dumps(fields, ensure_ascii=False)
        else:
            raise TypeError(f"fields: expected a dict or a JSON string, got {type(fields).__name__}")
        _check(_lib.calligo_request_set_json(self._handle, text.encode("utf-8")))
        return self

    def to_dict(self):
        """Every field of the request, as JSON values."""
        out = ctypes.c_void_p()
        _check(_lib.calligo_request_to_json(self._handle, ctypes.byref(out)))
        return json.loads(_take_string(out.value))

    def encode(self):
        """The request stream calligo-host reads (bytes)."""
        out = ctypes.c_void_p()
        size = ctypes.c_size_t()
        _check(_lib.calligo_request_encode(self._handle, ctypes.byref(out), ctypes.byref(size)))
        try:
            return ctypes.string_at(out.value, size.value)
        finally:
            _lib.calligo_free(out.value)

    def render(self, host=False, host_path=None, timeout=None, max_pixels=None):
        """Renders the request: a Picture. host=True runs calligo-host
        (host_path: its path; timeout: seconds; max_pixels: the largest
        picture the shared block holds). Without the host, the render stops
        past CALLIGO_TIME_LIMIT seconds (Error "TIMED_OUT").

        What the picture could not show as asked (a character no installed
        font has) is issued as a calligo.RenderWarning through the warnings
        module, on both roads: the host's are found in this process."""
        return self._render(host, host_path, timeout, max_pixels)

    def _render(self, host, host_path, timeout, max_pixels):
        # Called straight from the function the caller called, so the
        # warnings point at the caller's line.
        options = _HostOptions(_host_path(host_path), _timeout_ms(timeout), _max_pixels(max_pixels))
        image = ctypes.POINTER(_Image)()
        if host:
            _check(_lib.calligo_render_with_host(self._handle, ctypes.byref(options),
                                                 _PIXELS_RGBA, ctypes.byref(image)))
        else:
            _check(_lib.calligo_render(self._handle, _PIXELS_RGBA, ctypes.byref(image)))
        try:
            if host:
                _check(_lib.calligo_request_check(self._handle))
            _warn_last(2)
            img = image.contents
            pixels = ctypes.string_at(img.pixels, img.stride * img.height)
            return Picture(img.width, img.height, pixels)
        finally:
            _lib.calligo_image_free(image)


def _layer(name, color, width=None, **own):
    layer = {"enabled": 1, "color": _colour(name, color)}
    if width is not None:
        layer["width"] = _number(name + " width", width)
    layer.update({k: v for k, v in own.items() if v is not None})
    return layer


def _blur(name, radius):
    return None if radius is None else {"radius": _number(name + " blur radius", radius)}


def render(text=None, *, font=None, size=None, bold=None, italic=None,
           face=None, stroke=None, outer_stroke=None, shadow=None, background=None,
           margin=None, vertical=None, wrap_at=None, lang=None, features=None, request=None,
           host=False, host_path=None, timeout=None, max_pixels=None) -> Picture:
    """Renders `text` and returns a Picture (width, height, RGBA bytes).

    font, size, bold, italic: the font (family name, em size in pixels).
    face: the text's colour ("red", "#FF000080", 0xFFFF0000; default black),
          or False for no fill.
    stroke: colour or (colour, width); width in 1/300 of the size (20 = 6.7 px at 100).
    outer_stroke: (colour, width[, softness]): a second, wider stroke behind.
    shadow: (colour, distance[, angle in degrees[, blur radius]]), distance as width.
    background: colour of the whole picture (default none: transparent).
    margin: pixels added around the text (default 25).
    vertical: True for top-to-bottom columns.
    wrap_at: "words" to wrap lines (layoutInfo charsPerLine, fitMode wrap) at line-break
             opportunities, keeping words whole; "cells" (the default)
             breaks after the last character that fits.
    lang: the text's language as a BCP 47 tag ("ja", "zh-Hant"): a font that
          holds several forms of a character draws this language's.
    features: OpenType features for whole text, "ss01,-liga" or a list of
              such entries.
    request: a dict of further fields in the request's JSON form; keyword
             arguments above win over it, and their colours are CSS whatever
             "format" the dict declares.
    host, host_path, timeout, max_pixels: see Request.render.
    """
    fields = {} if text is None else {"text": _text("text", text)}
    font_info = {}
    if font is not None:
        font_info["faceName"] = _text("font", font)
    if size is not None:
        font_info["size"] = _number("size", size)
    if bold is not None:
        font_info["bold"] = int(bool(bold))
    if italic is not None:
        font_info["italic"] = int(bool(italic))
    if font_info:
        fields["fontInfo"] = font_info
    style = {}
    if face is False:
        style["face"] = {"hollow": 1}
    elif face is not None:
        style["face"] = {"enabled": 1, "hollow": 0, "color": _colour("face", face)}
    if stroke is not None:
        color, width = _parts("stroke", stroke, "a colour or (colour, width)", 1, 2)
        style["stroke"] = _layer("stroke", color, width)
    if outer_stroke is not None:
        color, width, softness = _parts("outer_stroke", outer_stroke,
                                        "a colour or (colour, width[, softness])", 1, 3)
        style["outerStroke"] = _layer("outer_stroke", color, width,
                                      blur=_blur("outer_stroke", softness))
    if shadow is not None:
        color, distance, angle, radius = _parts(
            "shadow", shadow, "a colour or (colour, distance[, angle[, blur radius]])", 1, 4)
        style["shadow"] = _layer("shadow", color, distance,
                                 angle=None if angle is None else _number("shadow angle", angle),
                                 blur=_blur("shadow", radius))
    if background is not None:
        style["background"] = _layer("background", background)
    if style:
        fields["styleInfo"] = style
    layout = {}
    if margin is not None:
        layout["margin"] = _number("margin", margin)
    if vertical is not None:
        layout["vertical"] = int(bool(vertical))
    if layout:
        fields["layoutInfo"] = layout
    extensions = {}
    if wrap_at is not None:
        if wrap_at not in ("words", "cells"):
            raise ValueError(f"wrap_at: expected \"words\" or \"cells\", got {wrap_at!r}")
        extensions["wrapAt"] = wrap_at
    if lang is not None:
        extensions["language"] = _text("lang", lang)
    if features is not None:
        if isinstance(features, (list, tuple)):
            features = ",".join(_text("features", f) for f in features)
        extensions["features"] = _text("features", features)
    if extensions:
        fields["extensions"] = extensions
    if request is not None and not isinstance(request, dict):
        raise TypeError(f"request: expected a dict of fields, got {type(request).__name__}")
    # The request's own fields first, read in its "format"; the keywords over
    # them, in this version's.
    built = Request(_json_value("request", request) if request else None)
    return built.update(fields)._render(host, host_path, timeout, max_pixels)


from .cluster import Rendered, RenderManyError, render_many  # noqa: E402  (many pictures, here or on a cluster)
