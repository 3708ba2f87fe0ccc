/*
 * calligo.h: styled text in, pixels out, from C (and anything that can call C).
 *
 * A render request holds a text, its font, five paint layers (background,
 * face, stroke, outer stroke, shadow) and a layout. You build one, render it,
 * and get a picture just large enough for the styled text:
 *
 *     calligo_request* req = calligo_request_new();
 *     calligo_request_set_json(req,
 *         "{\"text\": \"你好\", \"fontInfo\": {\"faceName\": \"黑体\", \"size\": 100},"
 *         " \"styleInfo\": {\"face\": {\"color\": \"red\"},"
 *         "                 \"stroke\": {\"enabled\": 1, \"color\": \"black\", \"width\": 20}}}");
 *     calligo_image* img = NULL;
 *     if (calligo_render(req, CALLIGO_PIXELS_RGBA, &img) == CALLIGO_OK) {
 *         use(img->width, img->height, img->pixels);   // rows top down, no padding
 *         calligo_image_free(img);
 *     } else {
 *         fprintf(stderr, "%s\n", calligo_last_error());
 *     }
 *     calligo_request_free(req);
 *
 * Link with `pkg-config --cflags --libs calligo`, or in CMake
 * `find_package(Calligo)` and `target_link_libraries(app PRIVATE Calligo::calligo)`
 * (Calligo::calligo_static for the static library).
 *
 * TWO ROADS
 *   calligo_render            renders inside the calling process. The first call
 *                             loads fonts (tens of milliseconds); later calls
 *                             cost a few milliseconds for a caption.
 *   calligo_render_with_host  writes the request into a new POSIX shared-memory
 *                             block and runs the calligo-host program on it, one
 *                             process per picture. Slower (a process start per
 *                             picture), but a fault while rendering cannot touch
 *                             the caller, and a time-out stops a request that
 *                             takes too long.
 *   Both give the same pixels, except that the host's reply keeps an end marker
 *   in the pixel with index width*height-3 (row-major, counted from 0), which
 *   therefore reads opaque white (0xFFFFFFFF) through the host.
 *
 * FIELDS
 *   Fields are named as in the request format (docs/request-format.md), with
 *   dots between levels: "text", "prefix", "suffix", "charWidth",
 *   "fontInfo.faceName", "fontInfo.size", "fontInfo.italic", "fontInfo.bold",
 *   "styleInfo.<layer>.<field>" with <layer> one of background, face, stroke,
 *   outerStroke, shadow and <field> one of enabled, color, gradientMode,
 *   gradientType, width, stops, and the layer's own fields (face: label,
 *   hollow, repeat, angle ...; shadow: angle, blur.radius ...),
 *   "layoutInfo.<field>" (charsPerLine, fitMode, margin, boxWidth, vertical,
 *   finalBlur.radius ...), and the request's extensions (carried behind the
 *   suffix of the stream; a request that leaves them at their initial values
 *   is the plain record format): "extensions.wrapAt" ("cells", the initial
 *   value, or "words": character mode wraps lines at line-break opportunities,
 *   keeping words whole, for charsPerLine and fitMode 2), "extensions.language"
 *   (a BCP 47 tag such as "ja" or "zh-Hant", handed to shaping in both modes;
 *   "" for none) and "extensions.features" (OpenType features for whole text,
 *   "ss01,-liga,tnum"; "" for none). In JSON they are one object:
 *   "extensions": {"wrapAt": "words", "language": "ja"}, which
 *   calligo_request_to_json writes only when one is set. Every field starts
 *   at its default (DEFAULTS); a field you do not set keeps it. Strings are
 *   UTF-8.
 *
 * COLOURS
 *   One rule, as on the command line and in Python: strings as CSS writes
 *   them, "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" (alpha last: "#FF000080" is
 *   half-transparent red), "rgb(255,0,0)", "rgba(255,0,0,0.5)",
 *   "hsl(120,100%,25%)", a CSS colour name ("red") or "transparent"; and
 *   "0xAARRGGBB" or a number 0xAARRGGBB, the one alpha-first form. A JSON
 *   document may declare "format": 1 to have "#" with eight digits read alpha
 *   first, as version 1.0 read it; calligo_request_to_json writes "format": 2
 *   (CSS) and every colour as "0xAARRGGBB".
 *
 * DEFAULTS
 *   A request starts where a person expects, the same in the calligo command,
 *   its batch lines and Python: black letters (face enabled, 0xFF000000), no
 *   background (pixels that no layer paints stay transparent), margin 25
 *   pixels; every other field at the request format's initial value
 *   (docs/request-format.md: font "黑体" at 100 px, stroke, outer stroke and
 *   shadow off). The request stream has no defaults of its own: it carries
 *   every field, and calligo-host reads it as the format describes.
 *
 * ERRORS
 *   Every function that can fail returns a calligo_status. CALLIGO_OK (0) is
 *   success; any other value leaves the output arguments untouched (or NULL)
 *   and sets a message for the calling thread, read with calligo_last_error().
 *   The message says what went wrong in words a person can act on: the field
 *   and the value for a bad request, the likely causes when no picture came
 *   out, the path and the system's reason when the host could not be started.
 *
 * WARNINGS
 *   A render that makes its picture but not all the request asked for (a
 *   character no installed font can draw, drawn as the font's missing-glyph
 *   mark or not at all) returns CALLIGO_OK and leaves one line per warning
 *   for the calling thread, read with calligo_last_warnings(). The host road
 *   has no room for them in its reply; calligo_request_check() finds the
 *   character warnings in this process without rendering.
 *
 * MEMORY
 *   Objects the library returns (calligo_request, calligo_image, strings and
 *   byte buffers) belong to the caller, who releases them with the matching
 *   free function: calligo_request_free, calligo_image_free, calligo_free.
 *   Each free function accepts NULL. The library keeps no pointer the caller
 *   passed in after the call returns.
 *
 * THREADS
 *   Every function may be called from several threads at once, with one rule:
 *   a calligo_request that one thread changes (a set_ function, free) must not
 *   be used by another thread at the same time; reading it from several
 *   threads at once (render, encode, to_json, copy) is fine.
 *   calligo_render_with_host calls run fully in parallel (one host process
 *   each). calligo_render calls are serialised inside the library: the font
 *   and text-layout state of the renderer is one per process, so concurrent
 *   in-process renders wait for each other. For parallel rendering use the
 *   host road, or several processes.
 *
 * ENVIRONMENT
 *   CALLIGO_HOST        default path of calligo-host for calligo_render_with_host
 *   CALLIGO_CODEPAGE    code page of 8-bit strings ("charWidth": "narrow"), default CP936
 *   CALLIGO_FONT_DIRS, CALLIGO_FONT_SUBSTITUTES, CALLIGO_TIME_LIMIT
 *                       as for calligo-host; the in-process road reads the font
 *                       settings once, at its first render, and the time limit
 *                       at every render
 *   CALLIGO_FONT_FILES  extra font files, ':'-separated absolute paths: their
 *                       families are drawn as installed ones are (see FONT FILES)
 */
#ifndef CALLIGO_CALLIGO_H
#define CALLIGO_CALLIGO_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define CALLIGO_API __attribute__((visibility("default")))
#else
#define CALLIGO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define CALLIGO_VERSION_MAJOR 1
#define CALLIGO_VERSION_MINOR 0
#define CALLIGO_VERSION_PATCH 0

/* "1.0.0": the version of the library actually loaded. Never NULL; static. */
CALLIGO_API const char* calligo_version(void);

/* ------------------------------------------------------------------ errors */

typedef enum calligo_status {
  CALLIGO_OK = 0,
  /* A NULL pointer where an object is needed, or an option out of range. */
  CALLIGO_ERROR_INVALID_ARGUMENT = 1,
  /* The JSON is not readable, or names a field that does not exist, or gives
   * a field a value of the wrong kind or range. The message names the field
   * ("styleInfo.stroke.width: expected a whole number ..."). */
  CALLIGO_ERROR_BAD_REQUEST = 2,
  /* The request was rendered but gave no picture. The message lists the
   * likely causes: empty text, a size not above 0, a negative margin leaving
   * no area, a picture larger than the pixel budget. */
  CALLIGO_ERROR_NO_PICTURE = 3,
  /* calligo-host could not be started (not found, not executable). */
  CALLIGO_ERROR_HOST_NOT_STARTED = 4,
  /* calligo-host was ended by a signal while rendering. */
  CALLIGO_ERROR_HOST_CRASHED = 5,
  /* calligo-host did not finish within the time-out and was stopped. */
  CALLIGO_ERROR_HOST_TIMED_OUT = 6,
  /* The shared-memory block for the host could not be created. */
  CALLIGO_ERROR_SHARED_MEMORY = 7,
  /* Memory ran out. */
  CALLIGO_ERROR_OUT_OF_MEMORY = 8,
  /* A picture file could not be written. The message names the path and the
   * system's reason ("No space left on device"); a file that had the name
   * before is left whole. */
  CALLIGO_ERROR_FILE = 9,
  /* calligo_render ran past its time limit (CALLIGO_TIME_LIMIT seconds,
   * default 60, read at every call) and was stopped; nothing of it is kept.
   * The host road reports its own time-out as CALLIGO_ERROR_HOST_TIMED_OUT. */
  CALLIGO_ERROR_TIMED_OUT = 10
} calligo_status;

/* The message of the last call on this thread that failed: a NUL-terminated
 * UTF-8 string, "" when none failed yet. Owned by the library; valid until the
 * next failing call on the same thread. Never NULL. */
CALLIGO_API const char* calligo_last_error(void);

/* The warnings of the last calligo_render, calligo_render_with_host or
 * calligo_request_check on this thread: NUL-terminated UTF-8, one warning per
 * line, each line ending in '\n'; "" when it noticed nothing (and always after
 * calligo_render_with_host, whose host cannot report them). A line names what
 * is not as asked and why, e.g.
 *   no font has U+1F44D "👍" (tried "DejaVu Sans" and its fallback fonts); ...
 * Owned by the library; valid until the next of those calls on the same
 * thread. Never NULL. A call that fails leaves "" (or what it found before
 * failing). */
CALLIGO_API const char* calligo_last_warnings(void);

/* A fixed name for a status, "CALLIGO_ERROR_BAD_REQUEST" etc. Static. */
CALLIGO_API const char* calligo_status_name(calligo_status status);

/* Releases a string or byte buffer the library returned. NULL is allowed. */
CALLIGO_API void calligo_free(void* memory);

/* ---------------------------------------------------------------- requests */

typedef struct calligo_request calligo_request;

/* A new request at the defaults (DEFAULTS above: empty text, font "黑体" at
 * 100 px, black face, no background, margin 25). NULL only when memory ran
 * out. Free with calligo_request_free. */
CALLIGO_API calligo_request* calligo_request_new(void);

/* An independent copy; NULL when `request` is NULL or memory ran out. */
CALLIGO_API calligo_request* calligo_request_copy(const calligo_request* request);

/* Releases the request. NULL is allowed. */
CALLIGO_API void calligo_request_free(calligo_request* request);

/* Sets the fields the JSON document names, in the form `calligo render
 * --request` reads: {"text": ..., "fontInfo": {...}, "styleInfo": {...},
 * "layoutInfo": {...}, "prefix": ..., "suffix": ..., "charWidth": "wide",
 * "format": 2}. Fields it leaves out keep their values. Colours as in COLOURS:
 * a document without "format" reads them as CSS. On any error nothing is changed:
 * CALLIGO_ERROR_BAD_REQUEST names the field (or line and column of a syntax
 * error). `json` is NUL-terminated UTF-8. */
CALLIGO_API calligo_status calligo_request_set_json(calligo_request* request, const char* json);

/* Set one field by its dotted name (FIELDS above). set_string takes UTF-8 and
 * serves strings and colour fields ("red", "#00000080", "0x80000000",
 * "rgba(0,0,0,0.5)": COLOURS above); set_int serves whole
 * numbers and colours as 0xAARRGGBB; set_float serves float fields (and whole
 * numbers when the value is whole). CALLIGO_ERROR_BAD_REQUEST for an unknown
 * name or a value of the wrong kind or range; the request is then unchanged. */
CALLIGO_API calligo_status calligo_request_set_string(calligo_request* request, const char* field,
                                                      const char* utf8);
CALLIGO_API calligo_status calligo_request_set_int(calligo_request* request, const char* field,
                                                   int64_t value);
CALLIGO_API calligo_status calligo_request_set_float(calligo_request* request, const char* field,
                                                     double value);

/* The whole request as JSON, every field present (*json: NUL-terminated
 * UTF-8, free with calligo_free). */
CALLIGO_API calligo_status calligo_request_to_json(const calligo_request* request, char** json);

/* The request stream exactly as calligo-host reads it at offset 8 of the
 * block (docs/request-format.md). *stream gets *size bytes; free it with
 * calligo_free. */
CALLIGO_API calligo_status calligo_request_encode(const calligo_request* request,
                                                  uint8_t** stream, size_t* size);

/* ------------------------------------------------------------------ images */

typedef enum calligo_pixel_format {
  /* One 32-bit word 0xAARRGGBB per pixel in the machine's byte order (on
   * x86 and little-endian ARM the bytes blue, green, red, alpha): the host's
   * own format. */
  CALLIGO_PIXELS_ARGB32 = 0,
  /* Four bytes per pixel in the order red, green, blue, alpha (what PNG
   * writers, PIL's "RGBA" mode and most toolkits take). */
  CALLIGO_PIXELS_RGBA = 1,
  /* Not a format: keeps the type as wide as an int, so that any value a
   * caller passes is one the library can look at and refuse
   * (CALLIGO_ERROR_INVALID_ARGUMENT). */
  CALLIGO_PIXELS_FORMAT_RANGE_ = 0x7FFFFFFF
} calligo_pixel_format;

/* A rendered picture. Alpha is straight (not premultiplied); pixels that
 * nothing painted are transparent (alpha 0, colour white). Rows run top down,
 * each `stride` = 4 * width bytes, without padding. Read-only for the caller;
 * free with calligo_image_free. */
typedef struct calligo_image {
  int32_t width;   /* > 0 */
  int32_t height;  /* > 0 */
  size_t stride;   /* bytes per row: 4 * width */
  calligo_pixel_format format;
  uint8_t* pixels; /* height * stride bytes */
} calligo_image;

CALLIGO_API void calligo_image_free(calligo_image* image);

/* --------------------------------------------------------------- rendering */

/* Renders in this process. Calls from several threads are serialised (see
 * THREADS). *image is set on CALLIGO_OK and stays NULL otherwise.
 * Past CALLIGO_TIME_LIMIT seconds (default 60; a positive decimal number,
 * anything else gives the default, as for calligo-host) the render stops,
 * wherever it is, within a few milliseconds.
 * Errors: CALLIGO_ERROR_INVALID_ARGUMENT (NULL request or image, unknown
 * format), CALLIGO_ERROR_NO_PICTURE (with the likely causes),
 * CALLIGO_ERROR_TIMED_OUT, CALLIGO_ERROR_OUT_OF_MEMORY. */
CALLIGO_API calligo_status calligo_render(const calligo_request* request,
                                          calligo_pixel_format format, calligo_image** image);

typedef struct calligo_host_options {
  /* Path of calligo-host; NULL or "" looks in this order: $CALLIGO_HOST, the
   * bin folder beside the lib folder this library was loaded from
   * (PREFIX/bin/calligo-host in an installed tree), the folder of the
   * library itself, the folder of the running program. Not searched in PATH. */
  const char* host_path;
  /* Milliseconds to wait for the host before stopping it; 0 means 30000. */
  int32_t timeout_ms;
  /* The largest picture, in pixels, the block is sized for; 0 means 2^26.
   * The block is sparse: only the pages the host writes cost memory. */
  int64_t max_pixels;
} calligo_host_options;

/* Renders through calligo-host (see TWO ROADS). `options` may be NULL for all
 * defaults. *image is set on CALLIGO_OK and stays NULL otherwise.
 * Errors: CALLIGO_ERROR_INVALID_ARGUMENT, CALLIGO_ERROR_SHARED_MEMORY,
 * CALLIGO_ERROR_HOST_NOT_STARTED (the message names the path tried and the
 * system's reason), CALLIGO_ERROR_HOST_CRASHED, CALLIGO_ERROR_HOST_TIMED_OUT,
 * CALLIGO_ERROR_NO_PICTURE (the host ended without a reply; the message lists
 * the likely causes), CALLIGO_ERROR_OUT_OF_MEMORY. */
CALLIGO_API calligo_status calligo_render_with_host(const calligo_request* request,
                                                    const calligo_host_options* options,
                                                    calligo_pixel_format format,
                                                    calligo_image** image);

/* The warnings a render of `request` would give about its characters (a
 * character that neither the font nor any fallback font has), found in this
 * process without rendering, for callers of calligo_render_with_host: read
 * them with calligo_last_warnings(). Loads the fonts on its first call, as
 * calligo_render does. Errors: CALLIGO_ERROR_INVALID_ARGUMENT (NULL). */
CALLIGO_API calligo_status calligo_request_check(const calligo_request* request);

/* The path calligo_render_with_host uses when options give none, as a
 * NUL-terminated string to free with calligo_free (NULL out of memory). */
CALLIGO_API char* calligo_default_host_path(void);

/* ----------------------------------------------------------- picture files */

typedef enum calligo_file_format {
  /* 8-bit RGBA, the picture's exact values. */
  CALLIGO_FILE_PNG = 0,
  /* Lossless (exact values, those under full transparency too) or lossy. */
  CALLIGO_FILE_WEBP = 1,
  /* Not a format: keeps the type as wide as an int (see calligo_pixel_format). */
  CALLIGO_FILE_FORMAT_RANGE_ = 0x7FFFFFFF
} calligo_file_format;

/* `level` for the two calls below:
 *   PNG:  CALLIGO_LEVEL_DEFAULT (-1) for small files at a moderate speed, or
 *         0 (stored) ... 12 (smallest, slowest); 1 is the fastest compression,
 *         the choice for pictures made in bulk.
 *   WebP: CALLIGO_LEVEL_DEFAULT (-1) for lossless, or a lossy quality 0 ... 100.
 * The image may be one the library returned or one the caller fills in
 * (width, height, stride >= 4 * width, format, pixels with straight alpha). */
#define CALLIGO_LEVEL_DEFAULT (-1)

/* The picture as the bytes of a PNG or WebP file: *bytes gets *size bytes,
 * free with calligo_free. Errors: CALLIGO_ERROR_INVALID_ARGUMENT (a NULL or
 * empty image, an unknown format, a level out of range, a WebP larger than
 * 16383 pixels a side), CALLIGO_ERROR_OUT_OF_MEMORY. */
CALLIGO_API calligo_status calligo_image_encode(const calligo_image* image, calligo_file_format format,
                                                int level, uint8_t** bytes, size_t* size);

/* Writes the picture to the file `path` (UTF-8 or the file system's bytes) as
 * PNG or WebP, whole or not at all: the bytes go to a temporary file in the
 * same folder, are synced to the disk, and the file is renamed over `path`.
 * Readers of `path` see the old file or the new one, never a part. A link at
 * `path` is written through (its target gets the new file); a folder is
 * refused. Errors: those of calligo_image_encode, and CALLIGO_ERROR_FILE (the
 * message names the path and the system's reason; the old file is left whole). */
CALLIGO_API calligo_status calligo_image_save(const calligo_image* image, const char* path,
                                              calligo_file_format format, int level);

/* -------------------------------------------------------------- font files */

/* A font that is not installed is drawn from its file when the file is listed
 * in CALLIGO_FONT_FILES (set it before the first in-process render, or before
 * starting hosts) and the request names its family in fontInfo.faceName.
 *
 * calligo_font_file_family gives that family: the first family name of the
 * file's first face (*family: NUL-terminated UTF-8, free with calligo_free).
 * The file is opened once, without blocking on a FIFO or device in its place.
 * Errors: CALLIGO_ERROR_INVALID_ARGUMENT for NULL arguments, and for a file
 * that is missing, not a regular file, not a font, or names no family (the
 * message says which). */
CALLIGO_API calligo_status calligo_font_file_family(const char* path, char** family);

#ifdef __cplusplus
}
#endif

#endif /* CALLIGO_CALLIGO_H */
