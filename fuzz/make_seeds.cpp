// calligo-fuzz-seeds DIR: writes a seed corpus of valid request streams, one
// file per request, made by the caller library. Each seed turns on a
// different part of the road (layers, layout modes, string forms) while
// keeping the canvas small so that mutations of it run quickly.

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/request.h"
#include "client/stream_writer.h"

namespace {

using calligo::client::CharWidth;
using calligo::client::ColorStop;
using calligo::client::LengthForm;
using calligo::client::PaintInfo;
using calligo::client::Request;
using calligo::client::StreamWriter;

Request Base() {
  Request r;
  r.text = u"Ag";
  r.fontInfo = {u"Liberation Sans", 24, 0, 0};
  r.layoutInfo.margin = 4;
  return r;
}

struct Seed {
  const char* name;
  std::function<void(Request&)> change;
};

const std::vector<Seed>& Seeds() {
  static const std::vector<Seed> seeds = {
      {"plain", [](Request&) {}},
      {"narrow", [](Request& r) { r.charWidth = CharWidth::Narrow; }},
      {"cjk", [](Request& r) { r.text = u"汉字，文本"; r.fontInfo.faceName = u"黑体"; }},
      {"bold-italic", [](Request& r) { r.fontInfo.bold = 1; r.fontInfo.italic = 1; }},
      {"affixes", [](Request& r) { r.prefix = u"<"; r.suffix = u">"; }},
      {"lines", [](Request& r) { r.text = u"ab\r\ncd\ref\ngh"; }},
      {"wrap", [](Request& r) { r.text = u"abcdefgh"; r.layoutInfo.charsPerLine = 3; }},
      {"vertical", [](Request& r) { r.text = u"竖排A1"; r.layoutInfo.vertical = 1; }},
      {"vertical-rtl", [](Request& r) {
         r.text = u"ab\r\ncd"; r.layoutInfo.vertical = 1; r.layoutInfo.leftToRight = 0; }},
      {"whole-text", [](Request& r) { r.text = u"fi ff"; r.layoutInfo.wholeText = 1; }},
      {"whole-vertical", [](Request& r) {
         r.text = u"ab\r\ncd"; r.layoutInfo.wholeText = 1; r.layoutInfo.vertical = 1; }},
      {"spacing", [](Request& r) {
         r.text = u"ab\r\ncd"; r.layoutInfo.charSpacing = 7; r.layoutInfo.lineSpacing = -5; }},
      {"align", [](Request& r) { r.text = u"a\r\nbcd"; r.layoutInfo.alignment = 2; }},
      {"fit-box", [](Request& r) {
         r.layoutInfo.fitMode = 1; r.layoutInfo.boxWidth = 8; r.layoutInfo.boxHeight = 4; }},
      {"fit-stretch", [](Request& r) {
         r.layoutInfo.fitMode = 2; r.layoutInfo.stretchMode = 1;
         r.layoutInfo.boxWidth = 10; r.layoutInfo.boxHeight = 3; }},
      {"scale", [](Request& r) {
         r.layoutInfo.scaleX = 1.5f; r.layoutInfo.scaleY = 0.5f;
         r.layoutInfo.limitScale = 1; r.layoutInfo.maxScaleX = 1.2f; }},
      {"final-blur", [](Request& r) { r.layoutInfo.finalBlur.radius = 3; }},
      {"background", [](Request& r) { r.styleInfo.background.paint = {1, 0xFF336699, 0, 0, 0, {}}; }},
      {"stroke", [](Request& r) { r.styleInfo.stroke.paint = {1, 0xFF0000FF, 0, 0, 30, {}}; }},
      {"outer-stroke", [](Request& r) {
         r.styleInfo.outerStroke.paint = {1, 0x80FF0000, 0, 0, 40, {}};
         r.styleInfo.outerStroke.blur.radius = 2; }},
      {"shadow", [](Request& r) {
         r.styleInfo.shadow.paint = {1, 0x80000000, 0, 0, 25, {}};
         r.styleInfo.shadow.angle = 45; r.styleInfo.shadow.blur.radius = 3; }},
      {"hollow", [](Request& r) {
         r.styleInfo.face.hollow = 1; r.styleInfo.stroke.paint = {1, 0xFF00FF00, 0, 0, 20, {}}; }},
      {"gradient-stops", [](Request& r) {
         PaintInfo p{1, 0xFFFF0000, 1, 1, 0, {}};
         p.stops = {ColorStop{0.0f, 0xFF000000}, ColorStop{1.0f, 0xFFFFFFFF}};
         r.styleInfo.face.paint = p; r.styleInfo.face.label = u"grad"; }},
      {"all-layers", [](Request& r) {
         r.text = u"Ab\r\n字";
         r.styleInfo.background.paint = {1, 0xFFEEEEEE, 0, 0, 0, {}};
         r.styleInfo.stroke.paint = {1, 0xFF0000FF, 0, 0, 30, {}};
         r.styleInfo.outerStroke.paint = {1, 0xFFFFFF00, 0, 0, 60, {}};
         r.styleInfo.shadow.paint = {1, 0x80000000, 0, 0, 30, {}};
         r.layoutInfo.vertical = 1; }},
      {"missing-font", [](Request& r) { r.fontInfo.faceName = u"No Such Family"; }},
      // Trailers behind the suffix, every member, in both modes.
      {"trailer-whole-text", [](Request& r) {
         r.text = u"office שלום مرحبا";
         r.layoutInfo.wholeText = 1; r.layoutInfo.fitMode = 2; r.layoutInfo.alignment = 3;
         r.layoutInfo.boxWidth = 6; r.layoutInfo.boxHeight = 6;
         r.extensions = {1, "ar", "ss01,-liga,tnum,kern=0"}; }},
      {"trailer-cells", [](Request& r) {
         r.text = u"直骨海 words wrap";
         r.layoutInfo.charsPerLine = 4;
         r.extensions = {1, "ja", ""}; }},
      {"trailer-language", [](Request& r) {
         r.text = u"直骨"; r.fontInfo.faceName = u"黑体"; r.extensions.language = "zh-Hant-TW"; }},
      {"empty-text", [](Request& r) { r.text.clear(); }},
  };
  return seeds;
}

// Encodes with the given length form for every string.
std::vector<uint8_t> EncodeWithForm(const Request& r, LengthForm form) {
  StreamWriter w;
  w.WriteString(r.text, r.charWidth, form);
  w.WriteFontInfo(r.fontInfo, r.charWidth);
  w.WriteStyleInfo(r.styleInfo, r.charWidth);
  w.WriteLayoutInfo(r.layoutInfo);
  w.WriteString(r.prefix, r.charWidth, form);
  w.WriteString(r.suffix, r.charWidth, form);
  return w.Take();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int written = 0;
  for (const Seed& s : Seeds()) {
    Request r = Base();
    s.change(r);
    if (!WriteFile(dir + "/" + s.name, calligo::client::EncodeRequest(r))) return 1;
    ++written;
  }
  // The longer length-prefix forms, once each.
  const std::pair<const char*, LengthForm> forms[] = {
      {"form-word", LengthForm::Word},
      {"form-dword", LengthForm::DoubleWord},
      {"form-qword", LengthForm::QuadWord},
  };
  for (const auto& [name, form] : forms) {
    Request r = Base();
    r.prefix = u"p";
    if (!WriteFile(dir + "/" + name, EncodeWithForm(r, form))) return 1;
    ++written;
  }
  std::printf("%d seeds in %s\n", written, dir.c_str());
  return 0;
}
