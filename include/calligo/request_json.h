#pragma once
// The request as JSON, for `--request FILE.json`, `calligo encode` and
// `calligo decode`. Field names are the records' own:
//
//   { "format": 2,                     // how colours are spelled (below)
//     "charWidth": "wide",            // or "narrow": 8-bit strings in CALLIGO_CODEPAGE
//     "text": "...", "prefix": "", "suffix": "",
//     "fontInfo":   { "faceName": "黑体", "size": 100, "italic": 0, "bold": 0 },
//     "styleInfo":  { "background": {...}, "face": {...}, "stroke": {...},
//                     "outerStroke": {..., "blur": {...}}, "shadow": {..., "blur": {...}} },
//     "layoutInfo": { "charsPerLine": 0, ..., "finalBlur": {...}, "margin": 25 },
//     "extensions": { "wrapAt": "words", "language": "ja", "features": "ss01,-liga" } }
//
// "extensions" are the settings the stream carries in its trailer: wrapAt
// "cells" (initial) or "words", a BCP 47 language tag, an OpenType feature
// list ("" clears either). The writer puts the object, with the members not
// at their initial values, only when there is one.
//
// Every field is optional and keeps the value the request had (the defaults
// table, calligo/defaults.h, for a request a person starts) when left out; an
// unknown name is an error, so a typo never passes unnoticed.
// Colours are strings in any form ParseColor takes, or numbers. "format"
// says how the document spells "#" with eight hex digits: 2 (what the writer
// puts first) reads it as CSS does, alpha last, as every other door reads
// it; 1 reads it alpha first, as version 1.0 wrote files. A document without
// "format" is read as format 2, except a request file a person names
// (ApplyRequestFile), which is read as format 1 with a note for each such
// colour, for this version. The writer spells colours "0xAARRGGBB", which
// reads the same in every format. The enumerated layout fields (alignment,
// fitMode, stretchMode) take their names or numbers; the box is
// boxWidth/boxHeight in units of 10 pixels or boxWidthPx/boxHeightPx in
// pixels.
// Floats that are not finite are written "nan", "inf" or "-inf". A string
// that is not well-formed UTF-16 is written as an array of its 16-bit units.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "client/request.h"

namespace calligo {

// A field or document that cannot be read, with the field's dotted path.
// True when the JSON text opens more than `limit` arrays and objects inside
// each other. Reads the text once, without recursion: checked before anything
// parses a document from outside.
bool NestedDeeperThan(std::string_view json, int limit);

class RequestFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The format of the documents RequestToJson writes (the "format" member).
inline constexpr int kRequestJsonFormat = 2;

// The whole request, every field present, "format" first, two-space indented.
std::string RequestToJson(const client::Request& request);

// Sets the fields the document names; throws RequestFormatError. A document
// without "format" reads colours as every other door does (CSS). `notes`,
// when given, receives remarks to show a person on standard error.
void ApplyRequestJson(std::string_view json, client::Request& request,
                      std::vector<std::string>* notes = nullptr);

// The same for a request file a person names (`--request`, `calligo
// encode`): a file without "format" may come from version 1.0, so "#" with
// eight digits reads alpha first there, with a note in `notes` naming the
// field and the CSS spelling of the same colour.
void ApplyRequestFile(std::string_view json, client::Request& request, std::vector<std::string>* notes);

// Reads a request stream field by field as the host does; throws
// RequestFormatError naming the field where the bytes ran out.
// `trailingBytes` receives the count of bytes behind the suffix.
client::Request DecodeRequestStream(std::span<const uint8_t> stream, size_t* trailingBytes);

}  // namespace calligo
