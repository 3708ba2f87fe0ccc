#pragma once
// 8-bit request strings are text in a code page, named by the environment
// variable CALLIGO_CODEPAGE (default CP936) and converted with iconv. A name
// iconv does not know falls back to the default; a bare number such as "1252"
// means "CP1252".

#include <cstdint>
#include <span>
#include <string>

namespace calligo {

inline constexpr char kCodePageVariable[] = "CALLIGO_CODEPAGE";
inline constexpr char kDefaultCodePage[] = "CP936";

// Converts 8-bit text in one code page to UTF-16. Bytes that are not valid in
// the code page (a broken or cut-off multi-byte sequence included) each become
// U+FFFD. Owns one iconv converter, opened on first use.
class CodePageDecoder {
 public:
  // The code page named by CALLIGO_CODEPAGE, or the default.
  CodePageDecoder();
  explicit CodePageDecoder(std::string codePage);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  std::u16string Decode(std::span<const uint8_t> bytes);

  // The code page actually in use once a converter is open ("" before).
  const std::string& ActiveCodePage() const { return active_; }

 private:
  bool Open();

  std::string requested_;
  std::string active_;
  void* converter_ = nullptr;  // iconv_t
  bool opened_ = false;
};

// The code page name CALLIGO_CODEPAGE asks for, normalised ("936" -> "CP936"),
// or the default when unset or empty.
std::string CodePageFromEnvironment();

}  // namespace calligo
