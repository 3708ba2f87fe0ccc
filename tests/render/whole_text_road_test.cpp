// Whole-text pictures through the whole road: held against an independent
// layout (pango-view, same font and pixel size) by their column ink
// profiles, and checked geometrically for what measuring promises: the
// canvas holds the text with little slack, spacing widens the ink by the
// spacing times the gaps, and nothing is lost.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "golden_image.h"
#include "render_in_process.h"

namespace calligo::testing {
namespace {

struct InkBox {
  int32_t left = -1, right = -1, top = -1, bottom = -1;  // inclusive; -1: none
  bool Empty() const { return left < 0; }
  int32_t Width() const { return right - left + 1; }
};

uint32_t Alpha(uint32_t argb) { return argb >> 24; }

InkBox InkOf(const Image& im) {
  InkBox b;
  for (int32_t y = 0; y < im.height; ++y) {
    for (int32_t x = 0; x < im.width; ++x) {
      if (Alpha(im.pixels[static_cast<size_t>(y) * im.width + x]) == 0) continue;
      if (b.Empty()) b = {x, x, y, y};
      b.left = std::min(b.left, x), b.right = std::max(b.right, x);
      b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

// Coverage per column across the ink box, left to right.
// Smoothed over a few pixels, so that a fraction of a pixel of difference in
// where two layouts put a stem does not count, while a glyph out of order,
// unjoined or not kerned does.
std::vector<double> ColumnProfile(const Image& im) {
  const InkBox b = InkOf(im);
  std::vector<double> p;
  if (b.Empty()) return p;
  for (int32_t x = b.left; x <= b.right; ++x) {
    double sum = 0;
    for (int32_t y = 0; y < im.height; ++y) sum += Alpha(im.pixels[static_cast<size_t>(y) * im.width + x]);
    p.push_back(sum / 255.0);
  }
  constexpr int32_t kRadius = 3;
  std::vector<double> smooth(p.size(), 0.0);
  for (size_t i = 0; i < p.size(); ++i) {
    for (int32_t d = -kRadius; d <= kRadius; ++d) {
      const auto j = static_cast<int64_t>(i) + d;
      if (j >= 0 && j < static_cast<int64_t>(p.size())) smooth[i] += p[static_cast<size_t>(j)];
    }
  }
  return smooth;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  if (n < 2) return 0;
  const double ma = std::accumulate(a.begin(), a.begin() + n, 0.0) / n;
  const double mb = std::accumulate(b.begin(), b.begin() + n, 0.0) / n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

Request WholeText(std::u16string text, std::u16string face, int32_t size) {
  Request r;
  r.text = std::move(text);
  r.font.faceName = std::move(face);
  r.font.size = size;
  r.style.face.paint.color = 0xFF000000;
  r.layout.wholeText = 1;
  r.layout.margin = 0;
  return r;
}

bool HavePango() { return std::system("pango-view --version > /dev/null 2>&1") == 0; }

// pango-view's picture of the same text, font and pixel size; the test
// fonts are pinned through the environment, which pango-view inherits.
std::optional<Image> PangoPicture(const std::string& utf8, const std::string& font,
                                  const std::string& options = "") {
  const std::string dir = ::testing::TempDir();
  const std::string textFile = dir + "/pango_text_" + std::to_string(getpid()) + ".txt";
  const std::string out = dir + "/pango_" + std::to_string(getpid()) + ".png";
  FILE* f = std::fopen(textFile.c_str(), "wb");
  if (f == nullptr) return std::nullopt;
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fclose(f);
  // Unhinted and placed at fractions of a pixel, as our layout is.
  const std::string cmd =
      "pango-view --no-display --pixels --hinting=none --hint-metrics=off --subpixel-positions "
      "--margin=0 --background=transparent " + options + " --font='" + font + "' -o '" + out +
      "' '" + textFile + "' > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  return ReadPng(out);
}

// Right-to-left order, joining, kerning and ligatures against pango-view:
// the ink is as wide within two pixels and its column profile matches (a
// reversed or unjoined word, or one without kerning, does not).
TEST(WholeTextRoad, ColumnInkMatchesAnIndependentLayout) {
  if (!HavePango()) GTEST_SKIP() << "pango-view is not installed";
  struct Case {
    const char* name;
    std::u16string text;
    std::string utf8;
    std::u16string face;
    std::string pangoFont;
    int32_t size;
  };
  const Case cases[] = {
      {"Hebrew", u"שלום עולם", "שלום עולם", u"DejaVu Sans", "DejaVu Sans 48px", 48},
      {"Arabic", u"مرحبا بالعالم", "مرحبا بالعالم", u"DejaVu Sans", "DejaVu Sans 48px", 48},
      {"lam-alef", u"السلام عليكم", "السلام عليكم", u"DejaVu Sans", "DejaVu Sans 48px", 48},
      {"mixed", u"abc שלום 123", "abc שלום 123", u"DejaVu Sans", "DejaVu Sans 48px", 48},
      {"kerning", u"AVATAR WAVE Tyo", "AVATAR WAVE Tyo", u"DejaVu Serif", "DejaVu Serif 72px", 72},
      {"ligatures", u"office affluent", "office affluent", u"DejaVu Serif", "DejaVu Serif 72px", 72},
      // A conjunct (स्त) and a vowel sign drawn before its consonant (नि).
      {"Devanagari", u"नमस्ते दुनिया", "नमस्ते दुनिया", u"Lohit Devanagari",
       "Lohit Devanagari 72px", 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = WholeText(c.text, c.face, c.size);
    const auto ours = RenderInProcess(r);
    const auto theirs = PangoPicture(c.utf8, c.pangoFont);
    ASSERT_TRUE(ours && theirs);
    const std::vector<double> a = ColumnProfile(*ours);
    const std::vector<double> b = ColumnProfile(*theirs);
    ASSERT_FALSE(a.empty() || b.empty());
    EXPECT_NEAR(static_cast<double>(a.size()), static_cast<double>(b.size()), 2.0);
    const double match = Correlation(a, b);
    EXPECT_GT(match, 0.95) << "widths " << a.size() << " and " << b.size();
    std::vector<double> reversed(a.rbegin(), a.rend());
    EXPECT_LT(Correlation(reversed, b), match - 0.1);
  }
}

// The bands of rows with ink, top to bottom, each cut out as its own
// picture: the lines of a wrapped paragraph.
std::vector<Image> InkLines(const Image& im) {
  std::vector<Image> lines;
  int32_t start = -1;
  for (int32_t y = 0; y <= im.height; ++y) {
    bool ink = false;
    for (int32_t x = 0; y < im.height && x < im.width && !ink; ++x) {
      ink = Alpha(im.pixels[static_cast<size_t>(y) * im.width + x]) != 0;
    }
    if (ink && start < 0) start = y;
    if (!ink && start >= 0) {
      Image line{im.width, y - start, {}};
      const auto first = im.pixels.begin() + static_cast<ptrdiff_t>(start) * im.width;
      line.pixels.assign(first, first + static_cast<ptrdiff_t>(line.height) * im.width);
      lines.push_back(std::move(line));
      start = -1;
    }
  }
  return lines;
}

// A paragraph wrapped to the same width breaks after the same words as the
// independent layout, and justify stretches the same lines as far: line by
// line the ink is as wide and its column profile matches.
TEST(WholeTextRoad, WrapsWhereAnIndependentLayoutWraps) {
  if (!HavePango()) GTEST_SKIP() << "pango-view is not installed";
  const std::string utf8 =
      "Whole text wraps at word boundaries and justify widens the spaces of every wrapped "
      "line, as a typographer would set it.";
  struct Case {
    const char* name;
    int32_t alignment;
    const char* pangoOptions;
  };
  const Case cases[] = {
      {"near", 0, "--width=360"},
      {"justify", 3, "--width=360 --justify"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = WholeText(std::u16string(utf8.begin(), utf8.end()), u"DejaVu Sans", 28);
    r.layout.fitMode = 2;
    r.layout.boxWidth = 36;  // 360 pixels
    r.layout.boxHeight = 60;
    r.layout.alignment = c.alignment;
    const auto ours = RenderInProcess(r);
    const auto theirs = PangoPicture(utf8, "DejaVu Sans 28px", c.pangoOptions);
    ASSERT_TRUE(ours && theirs);
    const std::vector<Image> a = InkLines(*ours);
    const std::vector<Image> b = InkLines(*theirs);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), 4u);
    for (size_t i = 0; i < a.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      const std::vector<double> pa = ColumnProfile(a[i]);
      const std::vector<double> pb = ColumnProfile(b[i]);
      EXPECT_NEAR(static_cast<double>(pa.size()), static_cast<double>(pb.size()), 2.0);
      EXPECT_GT(Correlation(pa, pb), 0.95);
    }
  }
}

// The canvas is the text's own: ink and canvas differ by the margin and the
// glyphs' side bearings, not by cells measured for other characters.
TEST(WholeTextRoad, CanvasHoldsTheTextWithLittleSlack) {
  struct Case {
    const char* name;
    std::u16string text;
  };
  const Case cases[] = {
      {"accented Latin", u"Café déjà vu àçèñ"},
      {"Arabic", u"مرحبا بالعالم"},
      {"Hebrew", u"שלום עולם"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = WholeText(c.text, u"DejaVu Sans", 48);
    r.layout.margin = 20;
    const auto im = RenderInProcess(r);
    ASSERT_TRUE(im);
    const InkBox ink = InkOf(*im);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.left, 16);
    EXPECT_GE(im->width - 1 - ink.right, 5);
    EXPECT_LE(im->width - 1 - ink.right, 18);
  }
}

// Spacing between clusters widens (or narrows) the ink by the spacing times
// the gaps, and the canvas follows: nothing wraps away or is cut.
TEST(WholeTextRoad, SpacingWidensTheInkAndTheCanvasFollows) {
  Request plainRequest = WholeText(u"Hello World", u"DejaVu Sans", 48);
  const auto plain = RenderInProcess(plainRequest);
  ASSERT_TRUE(plain);
  const InkBox p = InkOf(*plain);
  for (int32_t spacing : {-5, 30}) {
    SCOPED_TRACE(spacing);
    Request r = WholeText(u"Hello World", u"DejaVu Sans", 48);
    r.layout.charSpacing = spacing;
    const auto im = RenderInProcess(r);
    ASSERT_TRUE(im);
    const InkBox ink = InkOf(*im);
    EXPECT_NEAR(ink.Width(), p.Width() + 10 * spacing, 2);  // eleven clusters, ten gaps
    EXPECT_EQ(ink.bottom - ink.top, p.bottom - p.top);       // still one line
    EXPECT_NEAR(im->width, plain->width + 10 * spacing, 1);
  }
}

// Fit mode 2 wraps at word boundaries within the box, every line inside the
// canvas; justify brings the wrapped lines' right ends together.
TEST(WholeTextRoad, WrapsWordsWithinTheBoxAndJustifies) {
  Request r = WholeText(u"The quick brown fox jumps over the lazy dog again and again",
                        u"DejaVu Sans", 30);
  r.layout.fitMode = 2;
  r.layout.boxWidth = 30;   // 300 pixels
  r.layout.boxHeight = 30;
  r.layout.margin = 10;
  r.layout.alignment = 3;
  const auto im = RenderInProcess(r);
  ASSERT_TRUE(im);
  EXPECT_EQ(im->width, 300 + 1 + 10);
  const InkBox ink = InkOf(*im);
  EXPECT_GE(ink.left, 3);
  EXPECT_LE(ink.right, im->width - 3);
  // Rows of ink grouped into lines by the line height (DejaVu Sans: ascender
  // plus descender, 2384 of 2048 units per em); every line but the last ends
  // at the box.
  const double lineHeight = 30.0 * 2384 / 2048;
  const double lines = (im->height - 1 - 10) / lineHeight;
  ASSERT_NEAR(lines, std::round(lines), 0.05);
  std::vector<int32_t> lineRight(static_cast<size_t>(std::lround(lines)), -1);
  for (int32_t y = 5; y < im->height - 6; ++y) {
    const auto line = static_cast<size_t>((y - 5) / lineHeight);
    for (int32_t x = 0; x < im->width; ++x) {
      if (Alpha(im->pixels[static_cast<size_t>(y) * im->width + x]) != 0) {
        lineRight[line] = std::max(lineRight[line], x);
      }
    }
  }
  ASSERT_GE(lineRight.size(), 3u);
  for (size_t i = 0; i + 1 < lineRight.size(); ++i) {
    EXPECT_NEAR(lineRight[i], lineRight[0], 2) << "line " << i;
  }
  EXPECT_LT(lineRight.back(), lineRight[0] - 30);
}


// A glyph from a fallback face taller than the requested font's line gets
// room, also in a synthesized bold (which widens the outline past the face's
// own bounds): the canvas holds its ink and the margin stays free on every
// side.
TEST(WholeTextRoad, TallFallbackGlyphIsNotCut) {
  for (int32_t bold : {0, 1}) {
    SCOPED_TRACE(bold ? "bold" : "regular");
    Request r = WholeText(u"Hamb永", u"DejaVu Math TeX Gyre", 400);
    r.font.bold = bold;
    r.layout.margin = 10;
    const auto im = RenderInProcess(r);
    ASSERT_TRUE(im);
    const InkBox ink = InkOf(*im);
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.top, 3);
    EXPECT_GE(ink.left, 3);
    EXPECT_GE(im->height - 1 - ink.bottom, 3);
    EXPECT_GE(im->width - 1 - ink.right, 3);
  }
}

bool HaveTesseract() { return std::system("tesseract --version > /dev/null 2>&1") == 0; }

// The words tesseract reads in a picture, in reading order.
std::optional<std::vector<std::string>> ReadWords(const Image& im) {
  const std::string base = ::testing::TempDir() + "/ocr_" + std::to_string(getpid());
  if (!WritePng(base + ".png", im)) return std::nullopt;
  // One thread: the machine's cores belong to the other tests running beside.
  const std::string cmd = "OMP_THREAD_LIMIT=1 tesseract '" + base + ".png' '" + base +
                          "' --psm 6 -l eng > /dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  std::ifstream in(base + ".txt");
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Wrapped text read back by OCR: every word whole and in order, so no line
// broke inside a word ("fo/x", "la/zy") and no word was lost past the canvas,
// in whole text and in character mode asked to wrap at words. The box is
// narrow enough for four or more lines.
TEST(WholeTextRoad, WrappedWordsReadBackWhole) {
  if (!HaveTesseract()) GTEST_SKIP() << "tesseract is not installed";
  const std::string utf8 =
      "The quick brown fox jumps over the lazy dog again and again, while seven "
      "wizards quietly judge boxing matches.";
  const std::u16string text(utf8.begin(), utf8.end());  // ASCII
  struct Case {
    const char* name;
    int32_t wholeText;  // 0: character mode, wrapping at words on request
    int32_t fitMode;
    int32_t charsPerLine;
    int32_t alignment;
    int32_t boxWidth;  // tens of pixels
  };
  const Case cases[] = {
      {"fit wrap, near", 1, 2, 0, 0, 40},
      {"fit wrap, justify", 1, 2, 0, 3, 40},
      {"fit wrap, distribute, narrow", 1, 2, 0, 4, 28},
      {"characters per line", 1, 0, 16, 0, 0},
      {"character mode, fit wrap at words", 0, 2, 0, 0, 40},
      {"character mode, characters per line at words", 0, 0, 16, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = WholeText(text, u"DejaVu Sans", 32);
    r.layout.wholeText = c.wholeText;
    r.extensions.wrapAt = c.wholeText != 0 ? records::kWrapAtCells : records::kWrapAtOpportunities;
    r.style.background.paint.enabled = 1;
    r.style.background.paint.color = 0xFFFFFFFF;
    r.layout.margin = 10;
    r.layout.fitMode = c.fitMode;
    r.layout.charsPerLine = c.charsPerLine;
    r.layout.alignment = c.alignment;
    r.layout.boxWidth = static_cast<float>(c.boxWidth);
    r.layout.boxHeight = 40;
    const auto im = RenderInProcess(r);
    ASSERT_TRUE(im);
    EXPECT_GE(im->height, 4 * 32);
    const auto words = ReadWords(*im);
    ASSERT_TRUE(words);
    EXPECT_EQ(*words, WordsOf(utf8));
  }
}

}  // namespace
}  // namespace calligo::testing
