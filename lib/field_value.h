#pragma once
// One request field set by its dotted name, for the C API's setters: the
// value goes straight into the record, read by the same rules as the JSON
// form's (kinds, ranges, colour forms, enumerated names).

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "client/request.h"

namespace calligo {

// A whole number, a real number or a UTF-8 string.
using FieldValue = std::variant<int64_t, double, std::string>;

// Sets the field `name` ("text", "fontInfo.size", "styleInfo.stroke.width",
// "layoutInfo.boxWidthPx", "charWidth" ...). Throws RequestFormatError naming
// the field when the name is not one or the value does not suit it; the
// request is then unchanged.
void SetRequestField(client::Request& request, std::string_view name, const FieldValue& value);

}  // namespace calligo
