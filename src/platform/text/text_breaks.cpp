#include "platform/text_breaks.h"

#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <string>

#include "platform/text/handles.h"

namespace calligo::platform {
namespace {

// Fallback marks when ICU cannot make an iterator: every unit boundary that
// does not split a surrogate pair.
void MarkEveryCharacter(std::u16string_view text, std::vector<uint8_t>& marks) {
  for (size_t i = 0; i < text.size(); ++i) {
    marks[i] = (i > 0 && U16_IS_TRAIL(text[i]) && U16_IS_LEAD(text[i - 1])) ? 0 : 1;
  }
}

}  // namespace

std::vector<uint8_t> LineBreakOpportunities(std::u16string_view paragraph,
                                            std::string_view language) {
  const size_t n = paragraph.size();
  std::vector<uint8_t> marks(n + 1, 0);
  marks[n] = 1;
  if (n == 0) return marks;
  const std::string locale(language);
  UErrorCode err = U_ZERO_ERROR;
  detail::BreakIteratorPtr breaks(ubrk_open(UBRK_LINE, locale.c_str(), paragraph.data(),
                                            static_cast<int32_t>(n), &err));
  if (U_FAILURE(err) || !breaks) {
    MarkEveryCharacter(paragraph, marks);
    marks[0] = 0;
    return marks;
  }
  for (int32_t b = ubrk_following(breaks.get(), 0); b != UBRK_DONE; b = ubrk_next(breaks.get())) {
    marks[static_cast<size_t>(b)] = 1;
  }
  return marks;
}

std::vector<uint8_t> ClusterStarts(std::u16string_view text) {
  const size_t n = text.size();
  std::vector<uint8_t> marks(n, 0);
  if (n == 0) return marks;
  UErrorCode err = U_ZERO_ERROR;
  detail::BreakIteratorPtr breaks(
      ubrk_open(UBRK_CHARACTER, "", text.data(), static_cast<int32_t>(n), &err));
  if (U_FAILURE(err) || !breaks) {
    MarkEveryCharacter(text, marks);
    return marks;
  }
  for (int32_t b = ubrk_first(breaks.get()); b != UBRK_DONE && b < static_cast<int32_t>(n);
       b = ubrk_next(breaks.get())) {
    marks[static_cast<size_t>(b)] = 1;
  }
  return marks;
}

}  // namespace calligo::platform
