#include "calligo/color.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>
#include <utility>

namespace calligo {
namespace {

struct NamedColor {
  std::string_view name;
  uint32_t rgb;
};

// The CSS named colours (opaque), sorted by name for binary search.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"rebeccapurple", 0x663399},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};
static_assert(std::is_sorted(std::begin(kNamedColors), std::end(kNamedColors),
                             [](const NamedColor& a, const NamedColor& b) { return a.name < b.name; }),
              "the colour names are looked up by binary search");

std::optional<uint32_t> ParseHexDigits(std::string_view digits) {
  uint32_t value = 0;
  for (const char c : digits) {
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value << 4 | d;
  }
  return value;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// A channel from 0...1 to 0...255, clamped as CSS clamps out-of-range values.
uint32_t ToByte(double unit) {
  return static_cast<uint32_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// #RGB, #RGBA, #RRGGBB, #RRGGBBAA: red first, alpha last, as CSS reads them.
std::optional<uint32_t> ParseHash(std::string_view digits) {
  const std::optional<uint32_t> v = ParseHexDigits(digits);
  if (!v) return std::nullopt;
  const auto nibble = [&](int i) { return (*v >> (4 * (static_cast<int>(digits.size()) - 1 - i)) & 0xF) * 0x11; };
  switch (digits.size()) {
    case 3:
      return Argb(0xFF, nibble(0), nibble(1), nibble(2));
    case 4:
      return Argb(nibble(3), nibble(0), nibble(1), nibble(2));
    case 6:
      return 0xFF000000u | *v;
    case 8:
      return (*v & 0xFF) << 24 | *v >> 8;
    default:
      return std::nullopt;
  }
}

// One argument of rgb() or hsl(): a number, optionally followed by a unit
// (%, or an angle unit for the hue).
struct Argument {
  double value = 0;
  std::string_view unit;
};

std::optional<Argument> ParseArgument(std::string_view text) {
  text = Trim(text);
  Argument a;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, a.value);
  if (error != std::errc() || stop == begin || !std::isfinite(a.value)) return std::nullopt;
  a.unit = std::string_view(stop, static_cast<size_t>(end - stop));
  return a;
}

// The arguments between the parentheses, in either syntax CSS allows:
// "r, g, b[, a]" or "r g b[ / a]". Empty when the list has neither form.
std::vector<Argument> ParseArguments(std::string_view inside) {
  std::vector<std::string_view> words;
  if (inside.find(',') != std::string_view::npos) {
    if (inside.find('/') != std::string_view::npos) return {};
    size_t start = 0;
    for (size_t p = inside.find(','); p != std::string_view::npos; p = inside.find(',', start)) {
      words.push_back(inside.substr(start, p - start));
      start = p + 1;
    }
    words.push_back(inside.substr(start));
  } else {
    std::optional<size_t> slashAt;  // how many words stand before the slash
    size_t i = 0;
    while (i < inside.size()) {
      const char c = inside[i];
      if (c == '/') {
        if (slashAt) return {};
        slashAt = words.size();
        ++i;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else {
        const size_t start = i;
        while (i < inside.size() && inside[i] != '/' && !std::isspace(static_cast<unsigned char>(inside[i]))) ++i;
        words.push_back(inside.substr(start, i - start));
      }
    }
    // Without commas the alpha needs its slash, and the slash its alpha.
    if (slashAt ? *slashAt != 3 || words.size() != 4 : words.size() != 3) return {};
  }
  if (words.size() < 3 || words.size() > 4) return {};
  std::vector<Argument> arguments;
  for (const std::string_view w : words) {
    const std::optional<Argument> a = ParseArgument(w);
    if (!a) return {};
    arguments.push_back(*a);
  }
  return arguments;
}

// An alpha: a number 0...1 or a percentage.
std::optional<double> AlphaUnit(const Argument& a) {
  if (a.unit == "%") return a.value / 100.0;
  if (a.unit.empty()) return a.value;
  return std::nullopt;
}

std::optional<uint32_t> ParseRgb(const std::vector<Argument>& args) {
  uint32_t channels[3];
  for (int i = 0; i < 3; ++i) {
    if (args[i].unit == "%") {
      channels[i] = ToByte(args[i].value / 100.0);
    } else if (args[i].unit.empty()) {
      channels[i] = ToByte(args[i].value / 255.0);
    } else {
      return std::nullopt;
    }
  }
  uint32_t alpha = 0xFF;
  if (args.size() == 4) {
    const std::optional<double> a = AlphaUnit(args[3]);
    if (!a) return std::nullopt;
    alpha = ToByte(*a);
  }
  return Argb(alpha, channels[0], channels[1], channels[2]);
}

// The hue in degrees: a bare number, or deg, rad, grad, turn.
std::optional<double> HueDegrees(const Argument& a) {
  constexpr double kPi = 3.14159265358979323846;
  if (a.unit.empty() || EqualsIgnoringCase(a.unit, "deg")) return a.value;
  if (EqualsIgnoringCase(a.unit, "rad")) return a.value * 180.0 / kPi;
  if (EqualsIgnoringCase(a.unit, "grad")) return a.value * 0.9;
  if (EqualsIgnoringCase(a.unit, "turn")) return a.value * 360.0;
  return std::nullopt;
}

// hsl() to sRGB as CSS converts it.
std::optional<uint32_t> ParseHsl(const std::vector<Argument>& args) {
  const std::optional<double> hue = HueDegrees(args[0]);
  if (!hue) return std::nullopt;
  double sl[2];
  for (int i = 0; i < 2; ++i) {
    // Percentages; CSS also takes bare numbers meaning the same.
    if (args[1 + i].unit != "%" && !args[1 + i].unit.empty()) return std::nullopt;
    sl[i] = std::clamp(args[1 + i].value / 100.0, 0.0, 1.0);
  }
  double h = std::fmod(*hue, 360.0);
  if (h < 0) h += 360.0;
  const double s = sl[0], l = sl[1];
  const auto channel = [&](double n) {
    const double k = std::fmod(n + h / 30.0, 12.0);
    const double a = s * std::min(l, 1.0 - l);
    return l - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
  };
  uint32_t alpha = 0xFF;
  if (args.size() == 4) {
    const std::optional<double> a = AlphaUnit(args[3]);
    if (!a) return std::nullopt;
    alpha = ToByte(*a);
  }
  return Argb(alpha, ToByte(channel(0)), ToByte(channel(8)), ToByte(channel(4)));
}

// name(arguments) for rgb, rgba, hsl and hsla.
std::optional<uint32_t> ParseFunction(std::string_view text) {
  const size_t open = text.find('(');
  if (open == std::string_view::npos || !text.ends_with(')')) return std::nullopt;
  const std::string_view name = Trim(text.substr(0, open));
  const std::vector<Argument> args = ParseArguments(text.substr(open + 1, text.size() - open - 2));
  if (args.empty()) return std::nullopt;
  if (EqualsIgnoringCase(name, "rgb") || EqualsIgnoringCase(name, "rgba")) return ParseRgb(args);
  if (EqualsIgnoringCase(name, "hsl") || EqualsIgnoringCase(name, "hsla")) return ParseHsl(args);
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> ParseColor(std::string_view text) {
  text = Trim(text);
  if (text.starts_with('#')) return ParseHash(text.substr(1));
  if (text.size() == 10 && (text.starts_with("0x") || text.starts_with("0X"))) {
    return ParseHexDigits(text.substr(2));
  }
  if (text.find('(') != std::string_view::npos) return ParseFunction(text);

  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "transparent") return 0x00000000u;
  const auto it = std::lower_bound(
      std::begin(kNamedColors), std::end(kNamedColors), lower,
      [](const NamedColor& entry, const std::string& key) { return entry.name < key; });
  if (it != std::end(kNamedColors) && it->name == lower) return 0xFF000000u | it->rgb;
  return std::nullopt;
}

std::string FormatColor(uint32_t argb) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", argb);
  return buffer;
}

std::string FormatCssColor(uint32_t argb) {
  char buffer[16];
  const uint32_t alpha = argb >> 24;
  if (alpha == 0xFF) {
    std::snprintf(buffer, sizeof buffer, "#%06X", argb & 0xFFFFFFu);
  } else {
    std::snprintf(buffer, sizeof buffer, "#%06X%02X", argb & 0xFFFFFFu, alpha);
  }
  return buffer;
}

}  // namespace calligo
