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

This package is plain Python over the C library libcalligo (ctypes). It finds
the library through $CALLIGO_LIBRARY, then the installed tree it came with,
then the system's library path. By default a picture is rendered inside this
process; host=True runs calligo-host instead (one process per picture, with a
time-out). Errors raise calligo.Error, whose `code` names the failure
("BAD_REQUEST", "NO_PICTURE", "HOST_NOT_STARTED", ...) and whose message says
what went wrong.
"""

import ctypes
import ctypes.util
import json
import os
import struct
import zlib
from typing import NamedTuple, Optional

__all__ = ["render", "Picture", "Request", "Error", "version", "default_host_path"]

_STATUS_NAMES = {
    1: "INVALID_ARGUMENT",
    2: "BAD_REQUEST",
    3: "NO_PICTURE",
    4: "HOST_NOT_STARTED",
    5: "HOST_CRASHED",
    6: "HOST_TIMED_OUT",
    7: "SHARED_MEMORY",
    8: "OUT_OF_MEMORY",
}
_PIXELS_RGBA = 1


class Error(Exception):
    """A call into libcalligo failed. `code` is the failure's name (see
    calligo.h: CALLIGO_ERROR_<code>), `status` its number."""

    def __init__(self, status, message):
        self.status = status
        self.code = _STATUS_NAMES.get(status, "UNKNOWN")
        super().__init__(message)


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
        others keep their values. Raises Error("BAD_REQUEST") naming the field."""
        text = fields if isinstance(fields, str) else json.dumps(fields, ensure_ascii=False)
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
        picture the shared block holds)."""
        image = ctypes.POINTER(_Image)()
        if host:
            options = _HostOptions(
                host_path.encode() if host_path else None,
                int(timeout * 1000) if timeout else 0,
                int(max_pixels) if max_pixels else 0)
            _check(_lib.calligo_render_with_host(self._handle, ctypes.byref(options),
                                                 _PIXELS_RGBA, ctypes.byref(image)))
        else:
            _check(_lib.calligo_render(self._handle, _PIXELS_RGBA, ctypes.byref(image)))
        try:
            img = image.contents
            pixels = ctypes.string_at(img.pixels, img.stride * img.height)
            return Picture(img.width, img.height, pixels)
        finally:
            _lib.calligo_image_free(image)


def _layer(color, width=None, **own):
    layer = {"enabled": 1, "color": color}
    if width is not None:
        layer["width"] = width
    layer.update({k: v for k, v in own.items() if v is not None})
    return layer


def _as_tuple(value):
    return tuple(value) if isinstance(value, (tuple, list)) else (value,)


def _merge(into, fields):
    for key, value in fields.items():
        if isinstance(value, dict) and isinstance(into.get(key), dict):
            _merge(into[key], value)
        else:
            into[key] = value
    return into


def render(text=None, *, font=None, size=None, bold=None, italic=None,
           face=None, stroke=None, outer_stroke=None, shadow=None, background=None,
           margin=None, vertical=None, request=None,
           host=False, host_path=None, timeout=None, max_pixels=None) -> Picture:
    """Renders `text` and returns a Picture (width, height, RGBA bytes).

    font, size, bold, italic: the font (family name, em size in pixels).
    face: the text's colour ("red", "#FF0000", 0xFFFF0000), or False for no fill.
    stroke: colour or (colour, width); width in 1/300 of the size (20 = 6.7 px at 100).
    outer_stroke: (colour, width[, softness]): a second, wider stroke behind.
    shadow: (colour, distance[, angle in degrees[, blur radius]]), distance as width.
    background: colour of the whole picture.
    margin: pixels added around the text (default 25).
    vertical: True for top-to-bottom columns.
    request: a dict of further fields in the request's JSON form; keyword
             arguments above win over it.
    host, host_path, timeout, max_pixels: see Request.render.
    """
    fields = {} if text is None else {"text": text}
    font_info = {}
    if font is not None:
        font_info["faceName"] = font
    if size is not None:
        font_info["size"] = size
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
        style["face"] = {"enabled": 1, "hollow": 0, "color": face}
    if stroke is not None:
        style["stroke"] = _layer(*_as_tuple(stroke))
    if outer_stroke is not None:
        color, width, *rest = _as_tuple(outer_stroke) + (None,)
        style["outerStroke"] = _layer(color, width, blur={"radius": rest[0]} if rest[0] is not None else None)
    if shadow is not None:
        color, distance, *rest = _as_tuple(shadow) + (None, None)
        style["shadow"] = _layer(color, distance, angle=rest[0],
                                 blur={"radius": rest[1]} if rest[1] is not None else None)
    if background is not None:
        style["background"] = _layer(background)
    if style:
        fields["styleInfo"] = style
    layout = {}
    if margin is not None:
        layout["margin"] = margin
    if vertical is not None:
        layout["vertical"] = int(bool(vertical))
    if layout:
        fields["layoutInfo"] = layout
    merged = _merge(json.loads(json.dumps(request)) if request else {}, fields)
    return Request(merged).render(host=host, host_path=host_path, timeout=timeout,
                                  max_pixels=max_pixels)


from .cluster import Rendered, RenderManyError, render_many  # noqa: E402  (many pictures, here or on a cluster)
