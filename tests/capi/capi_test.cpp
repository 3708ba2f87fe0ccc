// The C API: every failure with its code and a message that names the cause,
// the two roads giving the same pixels in both pixel formats, and calls from
// several threads at once.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "calligo/calligo.h"
#include "support/capi_handles.h"
#include "support/pinned_fonts.h"

namespace {

using calligo::testing::ImagePtr;
using calligo::testing::RequestPtr;

std::string Json(const calligo_request* r) {
  char* text = nullptr;
  EXPECT_EQ(calligo_request_to_json(r, &text), CALLIGO_OK);
  std::string out = text ? text : "";
  calligo_free(text);
  return out;
}

// A small script standing in for the host, made executable.
std::string FakeHost(const std::string& name, const std::string& body) {
  const std::string path = ::testing::TempDir() + "/calligo-capi-" + name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

void SetSmallCaption(calligo_request* r) {
  ASSERT_EQ(calligo_request_set_json(r, R"({"text": "Ag", "fontInfo": {"faceName": "Liberation Sans", "size": 30},
    "styleInfo": {"face": {"color": "red"}, "stroke": {"enabled": 1, "color": "0x800000FF", "width": 30}},
    "layoutInfo": {"margin": 4}})"),
            CALLIGO_OK)
      << calligo_last_error();
}

TEST(CApiErrors, EachFailureHasItsCodeAndAMessageNamingTheCause) {
  calligo::testing::PinTestFonts();
  const std::string missing = ::testing::TempDir() + "/no-such-calligo-host";
  const std::string notExecutable = ::testing::TempDir() + "/calligo-capi-plain-file";
  std::ofstream(notExecutable) << "not a program\n";
  chmod(notExecutable.c_str(), 0644);
  const std::string crashes = FakeHost("crash", "kill -SEGV $$");
  const std::string sleeps = FakeHost("sleep", "exec sleep 10");
  const std::string silent = FakeHost("silent", "exit 0");

  struct Case {
    const char* name;
    calligo_status expected;
    std::vector<std::string> message;  // every piece must appear
    std::function<calligo_status(calligo_request*, calligo_image**)> call;
  };
  auto host = [](std::string path, int32_t timeoutMs = 0, int64_t maxPixels = 0) {
    return [path, timeoutMs, maxPixels](calligo_request* r, calligo_image** image) {
      SetSmallCaption(r);
      const calligo_host_options options{path.c_str(), timeoutMs, maxPixels};
      return calligo_render_with_host(r, &options, CALLIGO_PIXELS_ARGB32, image);
    };
  };
  const Case cases[] = {
      {"null request", CALLIGO_ERROR_INVALID_ARGUMENT, {"request is NULL"},
       [](calligo_request*, calligo_image** i) { return calligo_render(nullptr, CALLIGO_PIXELS_RGBA, i); }},
      {"unknown pixel format", CALLIGO_ERROR_INVALID_ARGUMENT, {"pixel format"},
       [](calligo_request* r, calligo_image** i) { return calligo_render(r, static_cast<calligo_pixel_format>(7), i); }},
      {"JSON syntax", CALLIGO_ERROR_BAD_REQUEST, {"not valid JSON", "line 1"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_json(r, "{\"text\": "); }},
      {"unknown field in JSON", CALLIGO_ERROR_BAD_REQUEST, {"fontInfo.faceNme", "no such field"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_json(r, R"({"fontInfo": {"faceNme": "x"}})"); }},
      {"wrong kind in JSON", CALLIGO_ERROR_BAD_REQUEST, {"fontInfo.size", "whole number", "\"big\""},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_json(r, R"({"fontInfo": {"size": "big"}})"); }},
      {"unknown field by name", CALLIGO_ERROR_BAD_REQUEST, {"styleInfo.strok", "no such field"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_int(r, "styleInfo.strok.width", 3); }},
      {"empty part of a field name", CALLIGO_ERROR_BAD_REQUEST, {"styleInfo..width", "not a field name"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_int(r, "styleInfo..width", 3); }},
      {"integer out of range", CALLIGO_ERROR_BAD_REQUEST, {"fontInfo.bold", "-2147483648 to 2147483647"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_int(r, "fontInfo.bold", int64_t{1} << 40); }},
      {"fraction for a whole number", CALLIGO_ERROR_BAD_REQUEST, {"fontInfo.size", "whole number"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_float(r, "fontInfo.size", 10.5); }},
      {"not a colour", CALLIGO_ERROR_BAD_REQUEST, {"styleInfo.face.color", "colour", "reddish"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_string(r, "styleInfo.face.color", "reddish"); }},
      {"malformed UTF-8", CALLIGO_ERROR_BAD_REQUEST, {"text", "UTF-8"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_string(r, "text", "\xC3("); }},
      {"field name not UTF-8", CALLIGO_ERROR_BAD_REQUEST, {"field name", "UTF-8"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_int(r, "fontInfo.si\xFFze", 3); }},
      {"name below a single value", CALLIGO_ERROR_BAD_REQUEST, {"fontInfo.size", "names no field"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_int(r, "fontInfo.size.x", 3); }},
      {"name of a group", CALLIGO_ERROR_BAD_REQUEST, {"styleInfo.shadow", "group of fields"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_int(r, "styleInfo.shadow", 3); }},
      {"group lacking the field", CALLIGO_ERROR_BAD_REQUEST, {"fontInfo.prefix", "no such field"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_string(r, "fontInfo.prefix", "x"); }},
      {"a hundred thousand levels", CALLIGO_ERROR_BAD_REQUEST, {"styleInfo.face.face", "no such field"},
       [](calligo_request* r, calligo_image**) {
         std::string name = "styleInfo";
         for (int i = 0; i < 100000; ++i) name += ".face";
         return calligo_request_set_int(r, name.c_str(), 3);
       }},
      {"colour stops by name", CALLIGO_ERROR_BAD_REQUEST, {"styleInfo.face.stops", "as a whole"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_string(r, "styleInfo.face.stops", "red"); }},
      {"string for a number", CALLIGO_ERROR_BAD_REQUEST, {"layoutInfo.margin", "expected a number"},
       [](calligo_request* r, calligo_image**) { return calligo_request_set_string(r, "layoutInfo.margin", "wide"); }},
      {"canvas without area", CALLIGO_ERROR_NO_PICTURE, {"no picture", "Likely causes", "negative margin"},
       [](calligo_request* r, calligo_image** i) {
         calligo_request_set_string(r, "text", "x");
         calligo_request_set_float(r, "layoutInfo.margin", -1000);
         return calligo_render(r, CALLIGO_PIXELS_RGBA, i);
       }},
      {"host missing", CALLIGO_ERROR_HOST_NOT_STARTED, {missing, "No such file"}, host(missing)},
      {"host not executable", CALLIGO_ERROR_HOST_NOT_STARTED, {notExecutable, "ermission denied", "not executable"},
       host(notExecutable)},
      {"host crashes", CALLIGO_ERROR_HOST_CRASHED, {crashes, "ended by a signal"}, host(crashes)},
      {"host overruns the time-out", CALLIGO_ERROR_HOST_TIMED_OUT, {sleeps, "within 0.2 s"}, host(sleeps, 200)},
      {"host writes no reply", CALLIGO_ERROR_NO_PICTURE, {"wrote no reply", "Likely causes", "larger than"},
       host(silent)},
      {"negative time-out", CALLIGO_ERROR_INVALID_ARGUMENT, {"timeout_ms"}, host(silent, -1)},
      {"pixel budget out of range", CALLIGO_ERROR_INVALID_ARGUMENT, {"max_pixels"}, host(silent, 0, -5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestPtr r;
    const std::string before = Json(r.p);
    calligo_image* image = nullptr;
    const calligo_status status = c.call(r.p, &image);
    EXPECT_EQ(status, c.expected) << calligo_status_name(status) << ": " << calligo_last_error();
    EXPECT_EQ(image, nullptr);
    const std::string message = calligo_last_error();
    for (const std::string& piece : c.message) EXPECT_NE(message.find(piece), std::string::npos) << message;
    if (c.expected == CALLIGO_ERROR_BAD_REQUEST) {
      EXPECT_EQ(Json(r.p), before) << "a refused change changed the request";
    }
    calligo_image_free(image);
  }
}

TEST(CApiErrors, HostNotFoundListsThePlacesTried) {
  unsetenv("CALLIGO_HOST");
  char* path = calligo_default_host_path();
  ASSERT_NE(path, nullptr);
  // Next to the test programs in the build tree.
  EXPECT_TRUE(std::filesystem::equivalent(path, std::string(CALLIGO_BUILD_DIR) + "/calligo-host")) << path;
  calligo_free(path);
  setenv("CALLIGO_HOST", "/nonexistent/calligo-host", 1);
  RequestPtr r;
  SetSmallCaption(r.p);
  ImagePtr image;
  EXPECT_EQ(calligo_render_with_host(r.p, nullptr, CALLIGO_PIXELS_RGBA, &image.p), CALLIGO_ERROR_HOST_NOT_STARTED);
  EXPECT_NE(std::string(calligo_last_error()).find("/nonexistent/calligo-host"), std::string::npos);
  unsetenv("CALLIGO_HOST");
}

// The pixels of `r` through both roads agree, except for the host's end
// marker; the in-process picture is returned.
std::vector<uint32_t> RenderBothRoads(calligo_request* r) {
  ImagePtr argb, hosted;
  EXPECT_EQ(calligo_render(r, CALLIGO_PIXELS_ARGB32, &argb.p), CALLIGO_OK) << calligo_last_error();
  const calligo_host_options options{nullptr, 60000, 0};
  EXPECT_EQ(calligo_render_with_host(r, &options, CALLIGO_PIXELS_ARGB32, &hosted.p), CALLIGO_OK)
      << calligo_last_error();
  if (!argb.p || !hosted.p) return {};
  EXPECT_EQ(argb.p->width, hosted.p->width);
  EXPECT_EQ(argb.p->height, hosted.p->height);
  EXPECT_EQ(argb.p->stride, static_cast<size_t>(argb.p->width) * 4);
  if (argb.p->width != hosted.p->width || argb.p->height != hosted.p->height) return {};
  const size_t count = static_cast<size_t>(argb.p->width) * argb.p->height;
  std::vector<uint32_t> local(count), host(count);
  std::memcpy(local.data(), argb.p->pixels, count * 4);
  std::memcpy(host.data(), hosted.p->pixels, count * 4);
  EXPECT_EQ(host[count - 3], 0xFFFFFFFFu) << "the host's end marker";
  std::vector<uint32_t> marked = local;
  marked[count - 3] = host[count - 3];
  EXPECT_TRUE(marked == host);
  return local;
}

TEST(CApiRender, BothRoadsAgreeOnEveryKindOfField) {
  // The in-process road hands the records over directly, the host reads
  // them from the stream: blurs (whose effects follow their radius), 8-bit
  // strings (with characters the code page cannot hold) and the box must
  // arrive the same way on both.
  calligo::testing::PinTestFonts();
  const char* const requests[] = {
      R"({"text": "Ab\r\ncd", "fontInfo": {"faceName": "Liberation Sans", "size": 24},
          "styleInfo": {"shadow": {"enabled": 1, "color": "0x80000000", "width": 30, "angle": 45, "blur": {"radius": 3}},
                        "outerStroke": {"enabled": 1, "color": "blue", "width": 40, "blur": {"radius": 2}}},
          "layoutInfo": {"finalBlur": {"radius": 1.5}, "margin": 6, "alignment": "center"}})",
      R"({"charWidth": "narrow", "text": "Aü€😀", "prefix": "«", "suffix": "»",
          "fontInfo": {"faceName": "Liberation Sans", "size": 20},
          "styleInfo": {"face": {"color": "black"}}, "layoutInfo": {"margin": 4}})",
      R"({"text": "Wrap me please", "fontInfo": {"faceName": "Liberation Sans", "size": 20},
          "layoutInfo": {"fitMode": "scale", "boxWidthPx": 60, "boxHeightPx": 30, "margin": 2}})",
  };
  for (const char* json : requests) {
    SCOPED_TRACE(json);
    RequestPtr r;
    ASSERT_EQ(calligo_request_set_json(r.p, json), CALLIGO_OK) << calligo_last_error();
    EXPECT_FALSE(RenderBothRoads(r.p).empty());
  }
}

TEST(CApiRender, BothRoadsGiveTheSamePixelsInBothFormats) {
  calligo::testing::PinTestFonts();
  RequestPtr r;
  SetSmallCaption(r.p);
  ImagePtr rgba;
  const std::vector<uint32_t> local = RenderBothRoads(r.p);
  ASSERT_FALSE(local.empty());
  ASSERT_EQ(calligo_render(r.p, CALLIGO_PIXELS_RGBA, &rgba.p), CALLIGO_OK);
  const size_t count = local.size();

  bool sawRed = false, sawTranslucentBlue = false;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = local[i];
    const uint8_t* q = rgba.p->pixels + 4 * i;
    ASSERT_EQ(q[0], (p >> 16) & 0xFF);
    ASSERT_EQ(q[1], (p >> 8) & 0xFF);
    ASSERT_EQ(q[2], p & 0xFF);
    ASSERT_EQ(q[3], p >> 24);
    sawRed |= p == 0xFFFF0000u;
    sawTranslucentBlue |= p == 0x800000FFu;
  }
  EXPECT_TRUE(sawRed && sawTranslucentBlue);
}

TEST(CApiRender, SeveralThreadsAtOnce) {
  calligo::testing::PinTestFonts();
  RequestPtr r;
  SetSmallCaption(r.p);
  ImagePtr first;
  ASSERT_EQ(calligo_render(r.p, CALLIGO_PIXELS_ARGB32, &first.p), CALLIGO_OK);
  const size_t bytes = first.p->stride * first.p->height;
  std::vector<int> same(6, 0);
  std::vector<std::string> errors(6);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // Each thread also makes one failing call: messages stay per thread.
      calligo_request_set_int(nullptr, "x", 0);
      errors[t] = calligo_last_error();
      for (int i = 0; i < 5; ++i) {
        calligo_image* image = nullptr;
        if (calligo_render(r.p, CALLIGO_PIXELS_ARGB32, &image) == CALLIGO_OK &&
            image->stride * image->height == bytes &&
            std::memcmp(image->pixels, first.p->pixels, bytes) == 0) {
          ++same[t];
        }
        calligo_image_free(image);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(same[t], 5) << "thread " << t;
    EXPECT_EQ(errors[t], "the request is NULL");
  }
}

TEST(CApiRequest, FieldsByNameAndByJsonAgree) {
  RequestPtr byName, byJson;
  ASSERT_EQ(calligo_request_set_string(byName.p, "text", "你好"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_string(byName.p, "styleInfo.stroke.color", "black"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_int(byName.p, "styleInfo.stroke.width", 20), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_float(byName.p, "layoutInfo.margin", 12.5), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_float(byName.p, "layoutInfo.boxWidth", 30), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_int(byName.p, "styleInfo.face.color", 0xFF00FF00), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_string(byName.p, "styleInfo.shadow.color", "#80FF0000"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_float(byName.p, "styleInfo.shadow.blur.radius", NAN), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_string(byName.p, "layoutInfo.alignment", "Center"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_float(byName.p, "layoutInfo.boxHeightPx", 55), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_float(byName.p, "layoutInfo.maxScaleX", 1.25), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_string(byName.p, "charWidth", "narrow"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_json(byJson.p, R"({"text": "你好", "charWidth": "narrow",
      "styleInfo": {"stroke": {"color": "#000000", "width": 20}, "face": {"color": "#00FF00"},
                    "shadow": {"color": "#80FF0000", "blur": {"radius": "nan"}}},
      "layoutInfo": {"margin": 12.5, "boxWidth": 30, "alignment": "center", "boxHeightPx": 55,
                     "maxScaleX": 1.25}})"), CALLIGO_OK);
  EXPECT_EQ(Json(byName.p), Json(byJson.p));

  uint8_t* a = nullptr;
  size_t na = 0;
  ASSERT_EQ(calligo_request_encode(byName.p, &a, &na), CALLIGO_OK);
  calligo_request* copy = calligo_request_copy(byJson.p);
  uint8_t* b = nullptr;
  size_t nb = 0;
  ASSERT_EQ(calligo_request_encode(copy, &b, &nb), CALLIGO_OK);
  EXPECT_EQ(std::vector<uint8_t>(a, a + na), std::vector<uint8_t>(b, b + nb));
  calligo_free(a);
  calligo_free(b);
  calligo_request_free(copy);
  calligo_request_free(nullptr);
  calligo_image_free(nullptr);
  calligo_free(nullptr);
}

}  // namespace

namespace {

// The family a font file gives, read through the library; anything that is
// not a regular font file is refused with the reason, leaving *family alone.
TEST(CApiFontFiles, FamilyOfAFontFile) {
  const std::string dir = ::testing::TempDir() + "/calligo-capi-fonts-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/fake.ttf") << "not a font";
  const struct {
    const char* path;
    calligo_status status;
    const char* result;  // family, or a piece of the message
  } cases[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", CALLIGO_OK, "DejaVu Sans Mono"},
      {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf", CALLIGO_OK, "Liberation Serif"},
      {"fake.ttf", CALLIGO_ERROR_INVALID_ARGUMENT, "not a font file"},
      {"absent.ttf", CALLIGO_ERROR_INVALID_ARGUMENT, "not a regular file"},
      {"", CALLIGO_ERROR_INVALID_ARGUMENT, "not a regular file"},  // the folder itself
      {nullptr, CALLIGO_ERROR_INVALID_ARGUMENT, "NULL"},
  };
  for (const auto& c : cases) {
    const std::string path = c.path == nullptr ? "" : c.path[0] == '/' ? c.path : dir + "/" + c.path;
    SCOPED_TRACE(path);
    char* family = nullptr;
    const calligo_status status = calligo_font_file_family(c.path == nullptr ? nullptr : path.c_str(), &family);
    EXPECT_EQ(status, c.status) << calligo_last_error();
    if (status == CALLIGO_OK) {
      EXPECT_STREQ(family, c.result);
    } else {
      EXPECT_EQ(family, nullptr);
      EXPECT_NE(std::string(calligo_last_error()).find(c.result), std::string::npos) << calligo_last_error();
    }
    calligo_free(family);
  }
  EXPECT_EQ(calligo_font_file_family(dir.c_str(), nullptr), CALLIGO_ERROR_INVALID_ARGUMENT);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

std::string Warnings() { return calligo_last_warnings(); }

}  // namespace

TEST(CApiWarnings, ACharacterNoFontHasIsNamedAndThePictureStillMade) {
  calligo::testing::PinTestFonts();
  // U+0378 is unassigned, so no font has it; white space, line breaks and a
  // joiner need no glyph and are never named.
  struct Case {
    const char* json;
    std::string expected;  // the whole of calligo_last_warnings()
  };
  const std::string missing =
      "no font has U+0378 \"\xCD\xB8\" (tried \"Liberation Sans\" and its fallback fonts); the "
      "picture shows the missing-glyph mark or nothing in its place\n";
  const Case cases[] = {
      {R"({"text": "A\u0378B\u0378", "fontInfo": {"faceName": "Liberation Sans", "size": 30}})", missing},
      {R"({"text": "A\u0378B", "fontInfo": {"faceName": "Liberation Sans", "size": 30},
          "layoutInfo": {"wholeText": 1}})", missing},
      {R"({"text": "B", "prefix": "\u0378", "fontInfo": {"faceName": "Liberation Sans", "size": 30},
          "layoutInfo": {"vertical": 1}})", missing},
      {R"({"text": "A B\r\nC\u200DD\t", "fontInfo": {"faceName": "Liberation Sans", "size": 30}})", ""},
      {R"({"text": "汉字", "fontInfo": {"faceName": "Liberation Sans", "size": 30}})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    RequestPtr r;
    ASSERT_EQ(calligo_request_set_json(r.p, c.json), CALLIGO_OK) << calligo_last_error();
    ImagePtr image;
    ASSERT_EQ(calligo_render(r.p, CALLIGO_PIXELS_ARGB32, &image.p), CALLIGO_OK) << calligo_last_error();
    EXPECT_GT(image.p->width, 0);
    EXPECT_EQ(Warnings(), c.expected);
    // The check finds the same without rendering.
    ASSERT_EQ(calligo_request_check(r.p), CALLIGO_OK);
    EXPECT_EQ(Warnings(), c.expected);
  }
}

TEST(CApiWarnings, TheHostRoadLeavesNoneAndEachRenderStartsAfresh) {
  calligo::testing::PinTestFonts();
  RequestPtr bad, good;
  ASSERT_EQ(calligo_request_set_json(bad.p, R"({"text": "A\u0378", "fontInfo": {"faceName": "Liberation Sans"}})"),
            CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_json(good.p, R"({"text": "A", "fontInfo": {"faceName": "Liberation Sans"}})"),
            CALLIGO_OK);
  const std::string host = std::string(CALLIGO_BUILD_DIR) + "/calligo-host";
  const calligo_host_options options{host.c_str(), 0, 0};
  ImagePtr a, b, c, d;
  ASSERT_EQ(calligo_render(bad.p, CALLIGO_PIXELS_ARGB32, &a.p), CALLIGO_OK);
  EXPECT_NE(Warnings().find("U+0378"), std::string::npos);
  ASSERT_EQ(calligo_render(good.p, CALLIGO_PIXELS_ARGB32, &b.p), CALLIGO_OK);
  EXPECT_EQ(Warnings(), "");
  ASSERT_EQ(calligo_render(bad.p, CALLIGO_PIXELS_ARGB32, &c.p), CALLIGO_OK);
  ASSERT_EQ(calligo_render_with_host(bad.p, &options, CALLIGO_PIXELS_ARGB32, &d.p), CALLIGO_OK)
      << calligo_last_error();
  EXPECT_EQ(Warnings(), "");
  EXPECT_EQ(calligo_request_check(nullptr), CALLIGO_ERROR_INVALID_ARGUMENT);
  // Warnings belong to the thread that rendered.
  ASSERT_EQ(calligo_request_check(bad.p), CALLIGO_OK);
  std::string other = "unset";
  std::thread([&] { other = Warnings(); }).join();
  EXPECT_EQ(other, "");
}

TEST(CApiRequest, ExtensionsByNameJsonAndStreamAgree) {
  RequestPtr plain, named, fromJson;
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(calligo_request_encode(plain.p, &bytes, &size), CALLIGO_OK);
  const std::string plainStream(reinterpret_cast<char*>(bytes), size);
  calligo_free(bytes);
  EXPECT_EQ(Json(plain.p).find("extensions"), std::string::npos) << "none written while unset";

  ASSERT_EQ(calligo_request_set_string(named.p, "extensions.wrapAt", "words"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_string(named.p, "extensions.language", "zh-Hant"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_string(named.p, "extensions.features", "ss01,-liga"), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_json(fromJson.p, R"({"extensions": {"wrapAt": 1, "language": "zh-Hant",
      "features": "ss01,-liga"}})"), CALLIGO_OK) << calligo_last_error();
  const std::string json = Json(named.p);
  EXPECT_EQ(json, Json(fromJson.p));
  EXPECT_NE(json.find(R"("wrapAt": "words")"), std::string::npos) << json;

  // The stream is the plain one with the trailer behind it.
  ASSERT_EQ(calligo_request_encode(named.p, &bytes, &size), CALLIGO_OK);
  const std::string stream(reinterpret_cast<char*>(bytes), size);
  calligo_free(bytes);
  ASSERT_GT(stream.size(), plainStream.size());
  EXPECT_EQ(stream.substr(0, plainStream.size()), plainStream);
  EXPECT_EQ(stream.substr(plainStream.size(), 4), "CLGX");

  // Values the trailer cannot carry are refused by name; nothing changes.
  const std::pair<const char*, const char*> bad[] = {
      {"extensions.wrapAt", "lines"}, {"extensions.language", "ja jp"},
      {"extensions.features", "liga\x01"}, {"extensions.lang", "ja"}};
  for (const auto& [field, value] : bad) {
    SCOPED_TRACE(field);
    EXPECT_EQ(calligo_request_set_string(named.p, field, value), CALLIGO_ERROR_BAD_REQUEST);
    EXPECT_NE(std::string(calligo_last_error()).find(field), std::string::npos) << calligo_last_error();
    EXPECT_EQ(Json(named.p), json);
  }
  // Empty strings and "cells" take them back to none.
  ASSERT_EQ(calligo_request_set_json(named.p, R"({"extensions": {"wrapAt": "cells", "language": "",
      "features": ""}})"), CALLIGO_OK);
  EXPECT_EQ(Json(named.p), Json(plain.p));
}
