// The C API's settings beyond the records: the margin left unset holds every
// layer, "fit", "canvas" and "gravity" are fields like the others (set one
// by one, in JSON, written back by to_json), and both roads make the same
// title card.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calligo/calligo.h"
#include "support/pinned_fonts.h"

namespace {

struct Request {
  calligo_request* p = calligo_request_new();
  ~Request() { calligo_request_free(p); }
};

struct Image {
  calligo_image* p = nullptr;
  ~Image() { calligo_image_free(p); }
  uint8_t Alpha(int32_t x, int32_t y) const { return p->pixels[static_cast<size_t>(y) * p->stride + 4 * x + 3]; }
  std::vector<uint8_t> Bytes() const { return {p->pixels, p->pixels + p->stride * p->height}; }
};

constexpr const char* kWideLayers = R"({"text": "Td", "fontInfo": {"faceName": "DejaVu Sans", "size": 60},
  "styleInfo": {"stroke": {"enabled": 1, "color": "black", "width": 120},
                "shadow": {"enabled": 1, "color": "navy", "width": 60, "angle": 45, "blur": {"radius": 4}}}})";

int PaintedEdgePixels(const Image& image) {
  int painted = 0;
  for (int32_t x = 0; x < image.p->width; ++x) painted += (image.Alpha(x, 0) != 0) + (image.Alpha(x, image.p->height - 1) != 0);
  for (int32_t y = 0; y < image.p->height; ++y) painted += (image.Alpha(0, y) != 0) + (image.Alpha(image.p->width - 1, y) != 0);
  return painted;
}

std::string ToJson(const calligo_request* r) {
  char* text = nullptr;
  EXPECT_EQ(calligo_request_to_json(r, &text), CALLIGO_OK);
  std::string out = text ? text : "";
  calligo_free(text);
  return out;
}

TEST(CApiPictureSettings, TheMarginLeftUnsetHoldsEveryLayer) {
  calligo::testing::PinTestFonts();
  Request r;
  ASSERT_EQ(calligo_request_set_json(r.p, kWideLayers), CALLIGO_OK) << calligo_last_error();
  Image automatic, given, unsetAgain;
  ASSERT_EQ(calligo_render(r.p, CALLIGO_PIXELS_RGBA, &automatic.p), CALLIGO_OK) << calligo_last_error();
  EXPECT_EQ(PaintedEdgePixels(automatic), 0);
  EXPECT_NE(ToJson(r.p).find(R"("margin": "auto")"), std::string::npos);

  ASSERT_EQ(calligo_request_set_float(r.p, "layoutInfo.margin", 25), CALLIGO_OK);
  ASSERT_EQ(calligo_render(r.p, CALLIGO_PIXELS_RGBA, &given.p), CALLIGO_OK);
  EXPECT_LT(given.p->width, automatic.p->width);
  EXPECT_GT(PaintedEdgePixels(given), 0) << "a margin that is set stands, cut or not";
  EXPECT_NE(ToJson(r.p).find(R"("margin": 25)"), std::string::npos);

  // "auto" unsets it again, as a string field or in JSON.
  ASSERT_EQ(calligo_request_set_string(r.p, "layoutInfo.margin", "auto"), CALLIGO_OK);
  ASSERT_EQ(calligo_render(r.p, CALLIGO_PIXELS_RGBA, &unsetAgain.p), CALLIGO_OK);
  EXPECT_EQ(unsetAgain.Bytes(), automatic.Bytes());
  Request copy;
  ASSERT_EQ(calligo_request_set_json(copy.p, ToJson(r.p).c_str()), CALLIGO_OK) << calligo_last_error();
  Image fromJson;
  ASSERT_EQ(calligo_render(copy.p, CALLIGO_PIXELS_RGBA, &fromJson.p), CALLIGO_OK);
  EXPECT_EQ(fromJson.Bytes(), automatic.Bytes());
}

TEST(CApiPictureSettings, CanvasGravityAndFitAreFieldsAndBothRoadsMakeTheSameCard) {
  calligo::testing::PinTestFonts();
  Request one, json;
  ASSERT_EQ(calligo_request_set_json(one.p, kWideLayers), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_string(one.p, "canvas", "300x200"), CALLIGO_OK) << calligo_last_error();
  ASSERT_EQ(calligo_request_set_string(one.p, "gravity", "south-east"), CALLIGO_OK) << calligo_last_error();
  ASSERT_EQ(calligo_request_set_string(one.p, "fit", "contain:150x50"), CALLIGO_OK) << calligo_last_error();
  ASSERT_EQ(calligo_request_set_json(json.p, kWideLayers), CALLIGO_OK);
  ASSERT_EQ(calligo_request_set_json(json.p, R"({"canvas": [300, 200], "gravity": "southeast", "fit": "contain:150x50"})"),
            CALLIGO_OK)
      << calligo_last_error();
  const std::string written = ToJson(one.p);
  for (const char* member : {R"("canvas": "300x200")", R"("gravity": "southeast")", R"("fit": "contain:150x50")"}) {
    EXPECT_NE(written.find(member), std::string::npos) << member << "\n" << written;
  }

  Image inProcess, fromJson, hosted;
  ASSERT_EQ(calligo_render(one.p, CALLIGO_PIXELS_RGBA, &inProcess.p), CALLIGO_OK) << calligo_last_error();
  ASSERT_EQ(calligo_render(json.p, CALLIGO_PIXELS_RGBA, &fromJson.p), CALLIGO_OK) << calligo_last_error();
  const std::string host = std::string(CALLIGO_BUILD_DIR) + "/calligo-host";
  const calligo_host_options options{host.c_str(), 60000, 0};
  ASSERT_EQ(calligo_render_with_host(one.p, &options, CALLIGO_PIXELS_RGBA, &hosted.p), CALLIGO_OK)
      << calligo_last_error();
  ASSERT_EQ(inProcess.p->width, 300);
  ASSERT_EQ(inProcess.p->height, 200);
  EXPECT_EQ(fromJson.Bytes(), inProcess.Bytes());
  EXPECT_EQ(hosted.Bytes(), inProcess.Bytes()) << "the host's end marker stays out of the card";
  // South-east: the picture sits in the corner, its empty margin on the card's edge.
  EXPECT_EQ(inProcess.Alpha(0, 0), 0);
  int inkInLowerRight = 0;
  for (int32_t y = 100; y < 200; ++y) {
    for (int32_t x = 150; x < 300; ++x) inkInLowerRight += inProcess.Alpha(x, y) != 0;
  }
  EXPECT_GT(inkInLowerRight, 500);
}

TEST(CApiPictureSettings, BadSettingsAndCardsThatCannotBeMadeNameTheirCause) {
  calligo::testing::PinTestFonts();
  const struct {
    const char* field;
    const char* value;
    const char* message;
  } refused[] = {
      {"canvas", "300", "canvas: \"300\" is not WxH"},
      {"canvas", "0x10", "out of range"},
      {"gravity", "up", "gravity: expected one of northwest"},
      {"fit", "squeeze:10x10", "fit: mode \"squeeze\""},
      {"fit", "contain:10", "is not WxH"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    Request r;
    const std::string before = ToJson(r.p);
    EXPECT_EQ(calligo_request_set_string(r.p, c.field, c.value), CALLIGO_ERROR_BAD_REQUEST);
    EXPECT_NE(std::string(calligo_last_error()).find(c.message), std::string::npos) << calligo_last_error();
    EXPECT_EQ(ToJson(r.p), before);
  }
  Request number;
  EXPECT_EQ(calligo_request_set_int(number.p, "canvas", 300), CALLIGO_ERROR_BAD_REQUEST);
  EXPECT_EQ(calligo_request_set_json(number.p, R"({"canvas": "300x200", "gravity": 3})"), CALLIGO_ERROR_BAD_REQUEST);
  EXPECT_EQ(ToJson(number.p).find("canvas"), std::string::npos) << "a failed document changes nothing";

  const struct {
    const char* json;
    const char* message;
  } noPicture[] = {
      {R"({"text": "Hi", "fit": "canvas"})", "give the canvas too"},
      {R"({"text": "Hi", "fontInfo": {"size": 200}, "canvas": "100x100"})", "does not fit the canvas (100x100)"},
      {R"({"text": "Hi", "canvas": "100x100", "fit": "canvas", "layoutInfo": {"margin": 300}})",
       "not even at a smaller font size"},
  };
  for (const auto& c : noPicture) {
    SCOPED_TRACE(c.json);
    Request r;
    ASSERT_EQ(calligo_request_set_json(r.p, c.json), CALLIGO_OK) << calligo_last_error();
    Image image;
    EXPECT_EQ(calligo_render(r.p, CALLIGO_PIXELS_RGBA, &image.p), CALLIGO_ERROR_NO_PICTURE);
    EXPECT_EQ(image.p, nullptr);
    EXPECT_NE(std::string(calligo_last_error()).find(c.message), std::string::npos) << calligo_last_error();
  }
}

}  // namespace
