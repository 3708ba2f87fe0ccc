#pragma once
// Writes the request stream the host reads: little-endian 32-bit slots and
// length-prefixed strings, text, FontInfo, StyleInfo, LayoutInfo, prefix,
// suffix, and the trailer of extensions when there are any. An all-default
// request with empty 8-bit strings is 273 bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/request.h"

namespace calligo::client {

// Length prefix forms. Shortest is what a writer normally uses; the longer
// forms are equally valid for the reader.
enum class LengthForm { Shortest, Word, DoubleWord, QuadWord };

class StreamWriter {
 public:
  void WriteInt32(int32_t v);
  void WriteUInt32(uint32_t v);
  void WriteFloat32(float v);
  // 8-bit strings are encoded in the CALLIGO_CODEPAGE code page; characters
  // it cannot hold become '?'.
  void WriteString(std::u16string_view text, CharWidth width,
                   LengthForm form = LengthForm::Shortest);
  // Characters already encoded: n bytes (8-bit) or n units (16-bit).
  void WriteNarrowBytes(std::string_view bytes, LengthForm form = LengthForm::Shortest);
  void WriteWideUnits(std::u16string_view units, LengthForm form = LengthForm::Shortest);

  void WriteFontInfo(const FontInfo& f, CharWidth width);
  void WriteBlurInfo(const BlurInfo& b);
  void WriteLayoutInfo(const LayoutInfo& l);
  void WriteColorStop(const ColorStop& s);
  void WritePaintInfo(const PaintInfo& p);
  void WriteStyleInfo(const StyleInfo& s, CharWidth width);
  // The records, then the trailer when an extension is not at its initial
  // value (calligo/request_trailer.h).
  void WriteRequest(const Request& r);
  void WriteTrailer(const records::RequestExtensions& e);

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  void Put(const void* p, size_t n);
  void PutLength(uint64_t count, bool wide, LengthForm form);

  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> EncodeRequest(const Request& request);

// UTF-16 to the 8-bit code page named by CALLIGO_CODEPAGE (default CP936, an
// unknown name falls back to it).
std::string EncodeNarrow(std::u16string_view text);

}  // namespace calligo::client
