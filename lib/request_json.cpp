#include "calligo/request_json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <variant>

#include <nlohmann/json.hpp>

#include "calligo/color.h"
#include "calligo/record_fields.h"
#include "calligo/text_codec.h"
#include "calligo/utf16.h"
#include "field_value.h"
#include "request/request_reader.h"
#include "request/request_trailer.h"

namespace calligo {
namespace {

using records::BoxFromPixels;
using records::PixelsFromBox;
using records::VisitColorStop;
using records::VisitRequest;

using Json = nlohmann::ordered_json;

std::string Join(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : path + "." + std::string(name);
}

// The float as the double with the shortest decimal form that reads back as
// the same float, so 0.1f is written 0.1 and not 0.10000000149011612.
Json FloatToJson(float value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  double shortest = 0;
  std::from_chars(buffer, result.ptr, shortest);
  return shortest;
}

Json StringToJson(const std::u16string& value) {
  if (utf16::IsWellFormed(value)) return Utf16ToUtf8(value);
  Json units = Json::array();
  for (const char16_t unit : value) units.push_back(static_cast<uint32_t>(unit));
  return units;
}

class JsonWriter {
 public:
  explicit JsonWriter(Json& out) : out_(out) {}

  void Int(const char* name, int32_t value) { out_[name] = value; }
  void UInt(const char* name, uint32_t value) { out_[name] = value; }
  void Color(const char* name, uint32_t value) { out_[name] = FormatColor(value); }
  void Float(const char* name, float value) { out_[name] = FloatToJson(value); }
  void String(const char* name, const std::u16string& value) { out_[name] = StringToJson(value); }
  // The value's name where it has one; other values as the number.
  void Enum(const char* name, int32_t value, std::span<const std::string_view> names) {
    if (value >= 0 && static_cast<size_t>(value) < names.size()) {
      out_[name] = std::string(names[static_cast<size_t>(value)]);
    } else {
      out_[name] = value;
    }
  }
  // In pixels where that reads back as the same float; otherwise in the
  // record's own units.
  void Box(const char* name, const char* pixelName, float box) {
    const float pixels = PixelsFromBox(box);
    if (BoxFromPixels(pixels) == box) {
      out_[pixelName] = FloatToJson(pixels);
    } else {
      out_[name] = FloatToJson(box);
    }
  }
  void Stops(const char* name, const std::vector<client::ColorStop>& stops) {
    Json list = Json::array();
    for (const client::ColorStop& stop : stops) {
      Json item = Json::object();
      JsonWriter writer(item);
      VisitColorStop(writer, stop);
      list.push_back(std::move(item));
    }
    out_[name] = std::move(list);
  }
  void Object(const char* name, const std::function<void(JsonWriter&)>& fill) {
    Json inner = Json::object();
    JsonWriter writer(inner);
    fill(writer);
    out_[name] = std::move(inner);
  }

 private:
  Json& out_;
};

[[noreturn]] void Fail(const std::string& path, const std::string& what) {
  throw RequestFormatError(path + ": " + what);
}

std::string Shown(const Json& value) {
  std::string text = value.dump();
  if (text.size() > 60) text = text.substr(0, 57) + "...";
  return text;
}

bool IsHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::optional<int64_t> WholeNumber(const Json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

// How a document spells "#" with eight hex digits. Every other colour form
// reads the same in every format.
enum class HashOrder {
  kCss,                 // #RRGGBBAA, alpha last: format 2, and everything that is not a document
  kAlphaFirst,          // #AARRGGBB: a document that declares format 1
  kAlphaFirstWithNote,  // #AARRGGBB and a note: a request file that declares no format
};

// One JSON value read as a field of each kind, `path` naming the field in
// messages. Request documents and the C API's one-field setters share these
// rules.
struct ValueRules {
  const std::string& path;
  std::vector<std::string>* notes;
  HashOrder hashOrder = HashOrder::kCss;

  void Int(const Json& v, int32_t& field) const {
    const std::optional<int64_t> n = WholeNumber(v);
    if (!n || *n < std::numeric_limits<int32_t>::min() || *n > std::numeric_limits<int32_t>::max()) {
      Fail(path, "expected a whole number from -2147483648 to 2147483647, got " + Shown(v));
    }
    field = static_cast<int32_t>(*n);
  }
  void UInt(const Json& v, uint32_t& field) const {
    const std::optional<int64_t> n = WholeNumber(v);
    if (!n || *n < 0 || *n > std::numeric_limits<uint32_t>::max()) {
      Fail(path, "expected a whole number from 0 to 4294967295, got " + Shown(v));
    }
    field = static_cast<uint32_t>(*n);
  }
  void Color(const Json& v, uint32_t& field) const {
    if (!v.is_string()) return UInt(v, field);
    const std::string text = v.get<std::string>();
    if (hashOrder != HashOrder::kCss && text.size() == 9 && text[0] == '#' &&
        IsHex(std::string_view(text).substr(1))) {
      const uint32_t argb = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
      if (notes && hashOrder == HashOrder::kAlphaFirstWithNote) {
        notes->push_back(path + ": \"" + text + "\" is read alpha first (" + FormatColor(argb) +
                         "), as files without \"format\" were written; in CSS, as everywhere else, this colour is \"" +
                         FormatCssColor(argb) + "\": write that and declare \"format\": " +
                         std::to_string(kRequestJsonFormat) + " (or write \"" + FormatColor(argb) +
                         "\"). The next version reads files without \"format\" as CSS");
      }
      field = argb;
      return;
    }
    const std::optional<uint32_t> c = ParseColor(text);
    if (!c) Fail(path, "expected a colour (" + std::string(kColorForms) + "), got " + Shown(v));
    field = *c;
  }
  void Float(const Json& v, float& field) const {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if (s == "nan") {
        field = std::numeric_limits<float>::quiet_NaN();
      } else if (s == "inf" || s == "+inf") {
        field = std::numeric_limits<float>::infinity();
      } else if (s == "-inf") {
        field = -std::numeric_limits<float>::infinity();
      } else {
        Fail(path, "expected a number (or \"nan\", \"inf\", \"-inf\"), got " + Shown(v));
      }
      return;
    }
    if (!v.is_number()) Fail(path, "expected a number, got " + Shown(v));
    const double d = v.get<double>();
    if (std::fabs(d) > std::numeric_limits<float>::max()) {
      Fail(path, "number " + Shown(v) + " is too large for a 32-bit float");
    }
    field = static_cast<float>(d);
  }
  void String(const Json& v, std::u16string& field) const {
    if (v.is_string()) {
      std::optional<std::u16string> text = Utf8ToUtf16(v.get<std::string>());
      if (!text) Fail(path, "is not well-formed UTF-8");
      field = std::move(*text);
      return;
    }
    if (v.is_array()) {
      std::u16string units;
      for (const Json& unit : v) {
        const std::optional<int64_t> n = WholeNumber(unit);
        if (!n || *n < 0 || *n > 0xFFFF) Fail(path, "a list of UTF-16 units holds " + Shown(unit) + ", not 0...65535");
        units.push_back(static_cast<char16_t>(*n));
      }
      field = std::move(units);
      return;
    }
    Fail(path, "expected a string, got " + Shown(v));
  }
  // A name (case ignored) or the number.
  void Enum(const Json& v, int32_t& field, std::span<const std::string_view> names) const {
    if (!v.is_string()) return Int(v, field);
    const std::string text = v.get<std::string>();
    std::string listed;
    for (size_t i = 0; i < names.size(); ++i) {
      if (std::equal(text.begin(), text.end(), names[i].begin(), names[i].end(),
                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; })) {
        field = static_cast<int32_t>(i);
        return;
      }
      listed += (i == 0 ? "" : ", ") + std::string(names[i]);
    }
    Fail(path, "expected one of " + listed + " (or a number), got " + Shown(v));
  }
  // A length given in pixels, kept in the record's units of 10 pixels.
  void BoxPixels(const Json& v, float& field) const {
    float pixels = 0;
    Float(v, pixels);
    field = BoxFromPixels(pixels);
  }
};

void ReadCharWidth(const Json& v, client::CharWidth& width) {
  if (v == "wide") {
    width = client::CharWidth::Wide;
  } else if (v == "narrow") {
    width = client::CharWidth::Narrow;
  } else {
    Fail("charWidth", "expected \"wide\" or \"narrow\", got " + Shown(v));
  }
}

// The request's extensions (the stream's trailer) as the object
// "extensions": {"wrapAt": "cells" | "words", "language": "ja",
// "features": "ss01,-liga"}. Written only when one is not at its initial
// value, so requests without them read and write exactly as before.
constexpr std::string_view kWrapAtNames[] = {"cells", "words"};

Json ExtensionsToJson(const records::RequestExtensions& e) {
  Json out = Json::object();
  if (e.wrapAt != records::kWrapAtCells) {
    if (e.wrapAt >= 0 && e.wrapAt < 2) {
      out["wrapAt"] = std::string(kWrapAtNames[e.wrapAt]);
    } else {
      out["wrapAt"] = e.wrapAt;
    }
  }
  if (!e.language.empty()) out["language"] = e.language;
  if (!e.features.empty()) out["features"] = e.features;
  return out;
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads the members `v` names into `e`; an empty string clears a member.
// Values the trailer could not carry are refused, naming the member.
void ReadExtensions(const Json& v, records::RequestExtensions& e) {
  if (!v.is_object()) Fail("extensions", "expected an object {...}, got " + Shown(v));
  for (const auto& item : v.items()) {
    const std::string path = "extensions." + item.key();
    const Json& value = item.value();
    if (item.key() == "wrapAt") {
      int32_t mode = e.wrapAt;
      ValueRules{path, nullptr}.Enum(value, mode, kWrapAtNames);
      if (mode != records::kWrapAtCells && mode != records::kWrapAtOpportunities) {
        Fail(path, "expected \"cells\" or \"words\" (or 0, 1), got " + Shown(value));
      }
      e.wrapAt = mode;
    } else if (item.key() == "language" || item.key() == "features") {
      if (!value.is_string()) Fail(path, "expected a string, got " + Shown(value));
      const std::string text = value.get<std::string>();
      const bool language = item.key() == "language";
      if (!text.empty() && !(language ? IsLanguageTag(Bytes(text)) : IsFeatureList(Bytes(text)))) {
        Fail(path, language ? "expected a BCP 47 language tag (letters, digits and '-', a letter first, "
                              "at most 35), got " + Shown(value)
                            : "expected OpenType features such as \"ss01,-liga\" (printable ASCII, at "
                              "most 1024 bytes), got " + Shown(value));
      }
      (language ? e.language : e.features) = text;
    } else {
      Fail(path, "no such field (extensions are wrapAt, language and features)");
    }
  }
}

class JsonReader {
 public:
  JsonReader(const Json& in, std::string path, std::vector<std::string>* notes, HashOrder hashOrder)
      : in_(in), path_(std::move(path)), notes_(notes), hashOrder_(hashOrder) {
    if (!in_.is_object()) Fail(path_, "expected an object {...}, got " + Shown(in_));
  }

  // Refuses names that no field took.
  void CheckAllKnown() const {
    for (const auto& item : in_.items()) {
      if (!known_.contains(item.key())) {
        Fail(Join(path_, item.key()), "no such field (names are the records' own, e.g. faceName, "
                                      "charsPerLine; see `calligo decode` for every field)");
      }
    }
  }

  void Int(const char* name, int32_t& field) { Read(name, &ValueRules::Int, field); }
  void UInt(const char* name, uint32_t& field) { Read(name, &ValueRules::UInt, field); }
  void Color(const char* name, uint32_t& field) { Read(name, &ValueRules::Color, field); }
  void Float(const char* name, float& field) { Read(name, &ValueRules::Float, field); }
  void String(const char* name, std::u16string& field) { Read(name, &ValueRules::String, field); }
  void Enum(const char* name, int32_t& field, std::span<const std::string_view> names) {
    if (const Json* v = Find(name)) {
      const std::string path = Join(path_, name);
      ValueRules{path, notes_, hashOrder_}.Enum(*v, field, names);
    }
  }
  // The box in the record's units of 10 pixels, or in pixels; not both.
  void Box(const char* name, const char* pixelName, float& field) {
    const bool inUnits = Find(name) != nullptr;
    const bool inPixels = Find(pixelName) != nullptr;
    if (inUnits && inPixels) {
      Fail(Join(path_, pixelName), "gives the same length as " + std::string(name) + "; give one of them");
    }
    if (inUnits) Float(name, field);
    if (inPixels) Read(pixelName, &ValueRules::BoxPixels, field);
  }
  void Stops(const char* name, std::vector<client::ColorStop>& stops) {
    const Json* v = Find(name);
    if (!v) return;
    const std::string path = Join(path_, name);
    if (!v->is_array()) Fail(path, "expected a list of colour stops [{...}, ...], got " + Shown(*v));
    stops.clear();
    for (size_t i = 0; i < v->size(); ++i) {
      JsonReader reader((*v)[i], path + "[" + std::to_string(i) + "]", notes_, hashOrder_);
      client::ColorStop stop;
      VisitColorStop(reader, stop);
      reader.CheckAllKnown();
      stops.push_back(stop);
    }
  }
  void Object(const char* name, const std::function<void(JsonReader&)>& fill) {
    if (const Json* v = Find(name)) {
      JsonReader reader(*v, Join(path_, name), notes_, hashOrder_);
      fill(reader);
      reader.CheckAllKnown();
    }
  }
  // A field that is not in the records: only marked as known.
  const Json* Extra(const char* name) { return Find(name); }

 private:
  template <class Field>
  void Read(const char* name, void (ValueRules::*rule)(const Json&, Field&) const, Field& field) {
    if (const Json* v = Find(name)) {
      const std::string path = Join(path_, name);
      (ValueRules{path, notes_, hashOrder_}.*rule)(*v, field);
    }
  }

  const Json* Find(const char* name) {
    known_.insert(name);
    const auto it = in_.find(name);
    return it == in_.end() ? nullptr : &*it;
  }

  const Json& in_;
  std::string path_;
  std::vector<std::string>* notes_;
  HashOrder hashOrder_;
  std::set<std::string> known_;
};

// Sets the one field a dotted name such as "styleInfo.stroke.width" names,
// walking the records' fields without building a document.
class FieldSetter {
 public:
  FieldSetter(std::vector<std::string_view> parts, const Json& value) : parts_(std::move(parts)), value_(value) {}

  bool Found() const { return found_; }
  // The name of the field that does not exist: the parts that matched and
  // the first one that did not.
  const std::string& Missing() const { return missing_; }

  void Int(const char* name, int32_t& field) { Leaf(name, &ValueRules::Int, field); }
  void UInt(const char* name, uint32_t& field) { Leaf(name, &ValueRules::UInt, field); }
  void Color(const char* name, uint32_t& field) { Leaf(name, &ValueRules::Color, field); }
  void Float(const char* name, float& field) { Leaf(name, &ValueRules::Float, field); }
  void String(const char* name, std::u16string& field) { Leaf(name, &ValueRules::String, field); }
  void Enum(const char* name, int32_t& field, std::span<const std::string_view> names) {
    if (Matches(name)) ValueRules{Here(), nullptr}.Enum(value_, field, names);
  }
  void Box(const char* name, const char* pixelName, float& field) {
    Leaf(name, &ValueRules::Float, field);
    Leaf(pixelName, &ValueRules::BoxPixels, field);
  }
  void Stops(const char* name, std::vector<client::ColorStop>&) {
    if (Matches(name)) {
      Fail(Here(), "a list of colour stops is set as a whole, in JSON (calligo_request_set_json)");
    }
  }
  void Object(const char* name, const std::function<void(FieldSetter&)>& fill) {
    if (done_ || parts_[depth_] != name) return;
    if (depth_ + 1 == parts_.size()) {
      Fail(Here(), "is a group of fields; name one of them, e.g. " + Here() + ".<field>");
    }
    ++depth_;
    fill(*this);
    if (!done_) Finish(Prefix(depth_ + 1));
    --depth_;
  }
  // Called once the whole request was walked.
  void End() {
    if (!done_) Finish(std::string(parts_[0]));
  }

 private:
  template <class Field>
  void Leaf(const char* name, void (ValueRules::*rule)(const Json&, Field&) const, Field& field) {
    if (Matches(name)) (ValueRules{Here(), nullptr}.*rule)(value_, field);
  }

  // True when `name` is the field named at this depth; refuses a name that
  // goes on below a field that holds one value.
  bool Matches(const char* name) {
    if (done_ || parts_[depth_] != name) return false;
    if (depth_ + 1 != parts_.size()) {
      Fail(Here(), "holds one value; \"" + Prefix(parts_.size()) + "\" names no field");
    }
    found_ = done_ = true;
    return true;
  }

  void Finish(std::string missing) {
    done_ = true;
    missing_ = std::move(missing);
  }

  std::string Here() const { return Prefix(depth_ + 1); }
  std::string Prefix(size_t count) const {
    std::string path;
    for (size_t i = 0; i < count && i < parts_.size(); ++i) path = Join(path, parts_[i]);
    return path;
  }

  std::vector<std::string_view> parts_;
  const Json& value_;
  size_t depth_ = 0;
  bool found_ = false;
  bool done_ = false;
  std::string missing_;
};

// Reads the stream through the host's own reader, field by field.
class StreamDecoder {
 public:
  explicit StreamDecoder(std::span<const uint8_t> bytes) : bytes_(bytes), reader_(bytes) {}

  void Int(const char* name, int32_t& field) { Check(reader_.ReadInt32(field), name, "a 32-bit value"); }
  void UInt(const char* name, uint32_t& field) { Check(reader_.ReadUInt32(field), name, "a 32-bit value"); }
  void Color(const char* name, uint32_t& field) { UInt(name, field); }
  void Float(const char* name, float& field) { Check(reader_.ReadFloat32(field), name, "a 32-bit value"); }
  void Enum(const char* name, int32_t& field, std::span<const std::string_view>) { Int(name, field); }
  void Box(const char* name, const char*, float& field) { Float(name, field); }
  void String(const char* name, std::u16string& field) {
    if (!sawFirstString_) {
      // The first string's prefix says which character width the writer used.
      const size_t at = reader_.Position();
      wide_ = bytes_.size() - at >= 3 && bytes_[at] == 0xFF && bytes_[at + 1] == 0xFE && bytes_[at + 2] == 0xFF;
      sawFirstString_ = true;
    }
    Check(reader_.ReadString(field), name, "a string");
  }
  void Stops(const char* name, std::vector<client::ColorStop>& stops) {
    int32_t count = 0;
    Check(reader_.ReadInt32(count), "stopCount", "a 32-bit value");
    stops.clear();
    for (int32_t i = 0; i < count; ++i) {
      path_.push_back(std::string(name) + "[" + std::to_string(i) + "]");
      client::ColorStop stop;
      VisitColorStop(*this, stop);
      stops.push_back(stop);
      path_.pop_back();
    }
  }
  void Object(const char* name, const std::function<void(StreamDecoder&)>& fill) {
    path_.emplace_back(name);
    fill(*this);
    path_.pop_back();
  }

  bool Wide() const { return wide_; }
  size_t Remaining() const { return reader_.Remaining(); }

 private:
  void Check(bool ok, const char* name, const char* what) {
    if (ok) return;
    std::string path;
    for (const std::string& part : path_) path = Join(path, part);
    path = Join(path, name);
    throw RequestFormatError("the request stream ends at byte " + std::to_string(reader_.Position()) + " of " +
                             std::to_string(bytes_.size()) + " while reading " + path + " (" + what + ")");
  }

  std::span<const uint8_t> bytes_;
  RequestReader reader_;
  std::vector<std::string> path_;
  bool sawFirstString_ = false;
  bool wide_ = false;
};

// The request nests five levels deep (a colour stop in a layer); a document
// nested far deeper would only exhaust the stack of the recursive parser.
constexpr int kMaxNesting = 32;

bool NestedTooDeep(std::string_view json) { return NestedDeeperThan(json, kMaxNesting); }

}  // namespace

bool NestedDeeperThan(std::string_view json, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string RequestToJson(const client::Request& request) {
  Json out = Json::object();
  out["format"] = kRequestJsonFormat;
  out["charWidth"] = request.charWidth == client::CharWidth::Wide ? "wide" : "narrow";
  JsonWriter writer(out);
  VisitRequest(writer, request);
  if (!(request.extensions == records::RequestExtensions{})) {
    out["extensions"] = ExtensionsToJson(request.extensions);
  }
  return out.dump(2) + "\n";
}

namespace {

Json ParseDocument(std::string_view json) {
  if (NestedTooDeep(json)) {
    throw RequestFormatError("nested more than " + std::to_string(kMaxNesting) + " levels deep");
  }
  try {
    return Json::parse(json.begin(), json.end());
  } catch (const Json::parse_error& e) {
    // nlohmann's message already names the line and column.
    std::string what = e.what();
    const size_t detail = what.find("] ");
    throw RequestFormatError("not valid JSON: " + (detail == std::string::npos ? what : what.substr(detail + 2)));
  }
}

// The document's "format" member decides how "#" with eight digits reads;
// `undeclared` is the reading of a document without one.
void ApplyDocument(std::string_view json, client::Request& request, std::vector<std::string>* notes,
                   HashOrder undeclared) {
  const Json document = ParseDocument(json);
  HashOrder hashOrder = undeclared;
  if (const auto format = document.find("format"); document.is_object() && format != document.end()) {
    const std::optional<int64_t> n = WholeNumber(*format);
    if (n == 1) {
      hashOrder = HashOrder::kAlphaFirst;
    } else if (n == kRequestJsonFormat) {
      hashOrder = HashOrder::kCss;
    } else {
      Fail("format", "expected 2 (colours as CSS writes them, what this version writes) or 1 (\"#\" with "
                     "eight digits read alpha first, as version 1.0 wrote files), got " + Shown(*format));
    }
  }
  JsonReader reader(document, "", notes, hashOrder);  // refuses a document that is not an object
  reader.Extra("format");
  if (const Json* width = reader.Extra("charWidth")) ReadCharWidth(*width, request.charWidth);
  if (const Json* extensions = reader.Extra("extensions")) ReadExtensions(*extensions, request.extensions);
  VisitRequest(reader, request);
  reader.CheckAllKnown();
}

}  // namespace

void ApplyRequestJson(std::string_view json, client::Request& request, std::vector<std::string>* notes) {
  ApplyDocument(json, request, notes, HashOrder::kCss);
}

void ApplyRequestFile(std::string_view json, client::Request& request, std::vector<std::string>* notes) {
  ApplyDocument(json, request, notes, HashOrder::kAlphaFirstWithNote);
}

void SetRequestField(client::Request& request, std::string_view name, const FieldValue& value) {
  if (!IsWellFormedUtf8(name)) {
    throw RequestFormatError("a field name is not well-formed UTF-8 (names are dotted paths such as "
                             "fontInfo.size or styleInfo.stroke.width)");
  }
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (parts.back().empty()) {
      throw RequestFormatError("\"" + std::string(name) + "\": not a field name (names are dotted paths "
                               "such as fontInfo.size or styleInfo.stroke.width)");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }

  Json json;
  if (const auto* text = std::get_if<std::string>(&value)) {
    if (!IsWellFormedUtf8(*text)) Fail(std::string(name), "is not well-formed UTF-8");
    json = *text;
  } else if (const auto* whole = std::get_if<int64_t>(&value)) {
    json = *whole;
  } else {
    // Values that are not finite take the JSON form's names; a whole value
    // also serves the whole-number fields.
    const double real = std::get<double>(value);
    if (std::isnan(real)) {
      json = "nan";
    } else if (std::isinf(real)) {
      json = real > 0 ? "inf" : "-inf";
    } else if (real == std::trunc(real) && std::fabs(real) < 9.0e15) {
      json = static_cast<int64_t>(real);
    } else {
      json = real;
    }
  }

  if (parts.size() == 1 && parts[0] == "charWidth") return ReadCharWidth(json, request.charWidth);
  if (parts.size() == 2 && parts[0] == "extensions") {
    records::RequestExtensions changed = request.extensions;
    Json member = Json::object();
    member[std::string(parts[1])] = json;
    ReadExtensions(member, changed);
    request.extensions = std::move(changed);
    return;
  }
  FieldSetter setter(std::move(parts), json);
  VisitRequest(setter, request);
  setter.End();
  if (!setter.Found()) {
    Fail(setter.Missing(), "no such field (names are the records' own, e.g. fontInfo.faceName, "
                           "layoutInfo.charsPerLine; calligo_request_to_json shows every field)");
  }
}

client::Request DecodeRequestStream(std::span<const uint8_t> stream, size_t* trailingBytes) {
  client::Request request;
  StreamDecoder decoder(stream);
  VisitRequest(decoder, request);
  request.charWidth = decoder.Wide() ? client::CharWidth::Wide : client::CharWidth::Narrow;
  // Behind the suffix: the trailer of extensions, if any (a broken or
  // foreign one is ignored, as the host ignores it).
  request.extensions = ReadRequestTrailer(stream.subspan(stream.size() - decoder.Remaining()));
  if (trailingBytes) *trailingBytes = decoder.Remaining();
  return request;
}

}  // namespace calligo
