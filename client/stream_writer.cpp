#include "client/stream_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "calligo/record_fields.h"
#include "calligo/request_trailer.h"

namespace calligo::client {

static_assert(std::endian::native == std::endian::little,
              "the request stream is little-endian and written by plain copies");

void StreamWriter::Put(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
}

void StreamWriter::WriteInt32(int32_t v) { Put(&v, 4); }
void StreamWriter::WriteUInt32(uint32_t v) { Put(&v, 4); }
void StreamWriter::WriteFloat32(float v) { Put(&v, 4); }

void StreamWriter::PutLength(uint64_t count, bool wide, LengthForm form) {
  if (wide) {
    const uint8_t marker[3] = {0xFF, 0xFE, 0xFF};
    Put(marker, 3);
  }
  // The smallest form that can carry the count: an 8-bit count of exactly
  // 0xFFFE would read as the 16-bit marker in the word form.
  LengthForm needed = LengthForm::Shortest;
  if (count >= 0xFF) needed = LengthForm::Word;
  if (count >= 0xFFFF || (!wide && count == 0xFFFE)) needed = LengthForm::DoubleWord;
  if (count >= 0xFFFFFFFFull) needed = LengthForm::QuadWord;
  form = std::max(form, needed);

  const uint8_t ff = 0xFF;
  const uint16_t ffff = 0xFFFF;
  const uint32_t ffffffff = 0xFFFFFFFF;
  switch (form) {
    case LengthForm::Shortest: {
      const auto b = static_cast<uint8_t>(count);
      Put(&b, 1);
      break;
    }
    case LengthForm::Word: {
      const auto w = static_cast<uint16_t>(count);
      Put(&ff, 1);
      Put(&w, 2);
      break;
    }
    case LengthForm::DoubleWord: {
      const auto d = static_cast<uint32_t>(count);
      Put(&ff, 1);
      Put(&ffff, 2);
      Put(&d, 4);
      break;
    }
    case LengthForm::QuadWord:
      Put(&ff, 1);
      Put(&ffff, 2);
      Put(&ffffffff, 4);
      Put(&count, 8);
      break;
  }
}

void StreamWriter::WriteNarrowBytes(std::string_view bytes, LengthForm form) {
  PutLength(bytes.size(), false, form);
  Put(bytes.data(), bytes.size());
}

void StreamWriter::WriteWideUnits(std::u16string_view units, LengthForm form) {
  PutLength(units.size(), true, form);
  Put(units.data(), units.size() * 2);
}

void StreamWriter::WriteString(std::u16string_view text, CharWidth width, LengthForm form) {
  if (width == CharWidth::Wide) {
    WriteWideUnits(text, form);
  } else {
    WriteNarrowBytes(EncodeNarrow(text), form);
  }
}

namespace {

// Writes the fields in the order records::Visit... walks them: the stream's.
class FieldWriter {
 public:
  FieldWriter(StreamWriter& w, CharWidth width) : w_(w), width_(width) {}

  void Int(const char*, int32_t v) { w_.WriteInt32(v); }
  void UInt(const char*, uint32_t v) { w_.WriteUInt32(v); }
  void Color(const char*, uint32_t v) { w_.WriteUInt32(v); }
  void Float(const char*, float v) { w_.WriteFloat32(v); }
  void String(const char*, const std::u16string& v) { w_.WriteString(v, width_); }
  void Enum(const char*, int32_t v, std::span<const std::string_view>) { w_.WriteInt32(v); }
  void Box(const char*, const char*, float v) { w_.WriteFloat32(v); }
  void Stops(const char*, const std::vector<ColorStop>& stops) {
    w_.WriteInt32(static_cast<int32_t>(stops.size()));
    for (const ColorStop& s : stops) records::VisitColorStop(*this, s);
  }
  template <class Fill>
  void Object(const char*, Fill&& fill) {
    fill(*this);
  }

 private:
  StreamWriter& w_;
  CharWidth width_;
};

}  // namespace

void StreamWriter::WriteFontInfo(const FontInfo& f, CharWidth width) {
  FieldWriter v(*this, width);
  records::VisitFont(v, f);
}

void StreamWriter::WriteBlurInfo(const BlurInfo& b) {
  FieldWriter v(*this, CharWidth::Wide);
  records::VisitBlur(v, b);
}

void StreamWriter::WriteLayoutInfo(const LayoutInfo& l) {
  FieldWriter v(*this, CharWidth::Wide);
  records::VisitLayout(v, l);
}

void StreamWriter::WriteColorStop(const ColorStop& s) {
  FieldWriter v(*this, CharWidth::Wide);
  records::VisitColorStop(v, s);
}

void StreamWriter::WritePaintInfo(const PaintInfo& p) {
  FieldWriter v(*this, CharWidth::Wide);
  records::VisitPaint(v, p);
}

void StreamWriter::WriteStyleInfo(const StyleInfo& s, CharWidth width) {
  FieldWriter v(*this, width);
  records::VisitStyle(v, s);
}

void StreamWriter::WriteRequest(const Request& r) {
  FieldWriter v(*this, r.charWidth);
  records::VisitRequest(v, static_cast<const records::RequestRecords&>(r));
  if (!(r.extensions == records::RequestExtensions{})) WriteTrailer(r.extensions);
}

void StreamWriter::WriteTrailer(const records::RequestExtensions& e) {
  std::vector<uint8_t> members;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) members.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto member = [&](const uint8_t (&tag)[4], const void* payload, size_t size) {
    members.insert(members.end(), tag, tag + 4);
    put32(static_cast<uint32_t>(size));
    const auto* p = static_cast<const uint8_t*>(payload);
    members.insert(members.end(), p, p + size);
  };
  if (e.wrapAt != records::kWrapAtCells) {
    uint8_t mode[4];
    const auto v = static_cast<uint32_t>(e.wrapAt);
    for (int i = 0; i < 4; ++i) mode[i] = static_cast<uint8_t>(v >> (8 * i));
    member(trailer::kTagWrap, mode, 4);
  }
  if (!e.language.empty()) member(trailer::kTagLanguage, e.language.data(), e.language.size());
  if (!e.features.empty()) member(trailer::kTagFeatures, e.features.data(), e.features.size());
  Put(trailer::kMagic, 4);
  WriteUInt32(trailer::kVersion);
  WriteUInt32(static_cast<uint32_t>(members.size()));
  Put(members.data(), members.size());
}

std::vector<uint8_t> EncodeRequest(const Request& request) {
  StreamWriter w;
  w.WriteRequest(request);
  return w.Take();
}

}  // namespace calligo::client
