// The C API's picture files: PNG and WebP from a rendered image in either
// pixel format hold exactly its pixels, and a save is whole or nothing: a
// failure leaves the older file of that name as it was and names the reason.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <webp/decode.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calligo/calligo.h"
#include "support/pinned_fonts.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's pixels as RGBA bytes, read by libpng or libwebp.
std::vector<uint8_t> DecodeRgba(const std::string& bytes, calligo_file_format format, int& width, int& height) {
  if (format == CALLIGO_FILE_WEBP) {
    uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &width, &height);
    if (!rgba) return {};
    std::vector<uint8_t> out(rgba, rgba + static_cast<size_t>(width) * height * 4);
    WebPFree(rgba);
    return out;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out.data(), 0, nullptr)) return {};
  width = static_cast<int>(png.width);
  height = static_cast<int>(png.height);
  return out;
}

calligo_image* RenderCaption(calligo_pixel_format format) {
  calligo::testing::PinTestFonts();
  calligo_request* r = calligo_request_new();
  EXPECT_EQ(calligo_request_set_json(r, R"({"text": "Ag", "fontInfo": {"faceName": "Liberation Sans", "size": 30},
    "styleInfo": {"face": {"color": "red"}, "shadow": {"enabled": 1, "color": "0x0000FF80", "blur": {"radius": 4}}},
    "layoutInfo": {"margin": 4}})"),
            CALLIGO_OK)
      << calligo_last_error();
  calligo_image* image = nullptr;
  EXPECT_EQ(calligo_render(r, format, &image), CALLIGO_OK) << calligo_last_error();
  calligo_request_free(r);
  return image;
}

class CApiFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("calligo-capi-files-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(CApiFiles, SavedAndEncodedFilesHoldTheExactPixels) {
  calligo_image* rgba = RenderCaption(CALLIGO_PIXELS_RGBA);
  calligo_image* argb = RenderCaption(CALLIGO_PIXELS_ARGB32);
  ASSERT_TRUE(rgba && argb);
  const std::vector<uint8_t> expected(rgba->pixels, rgba->pixels + rgba->stride * rgba->height);
  const struct {
    calligo_file_format format;
    int level;
    const char* name;
  } cases[] = {{CALLIGO_FILE_PNG, CALLIGO_LEVEL_DEFAULT, "a.png"},
               {CALLIGO_FILE_PNG, 1, "fast.png"},
               {CALLIGO_FILE_PNG, 12, "small.png"},
               {CALLIGO_FILE_WEBP, CALLIGO_LEVEL_DEFAULT, "a.webp"}};
  for (const auto& c : cases) {
    for (calligo_image* image : {rgba, argb}) {
      SCOPED_TRACE(std::string(c.name) + (image == rgba ? " rgba" : " argb32"));
      const fs::path path = dir_ / c.name;
      ASSERT_EQ(calligo_image_save(image, path.c_str(), c.format, c.level), CALLIGO_OK) << calligo_last_error();
      const std::string file = ReadAll(path);
      int width = 0, height = 0;
      EXPECT_TRUE(DecodeRgba(file, c.format, width, height) == expected);
      EXPECT_EQ(width, rgba->width);
      EXPECT_EQ(height, rgba->height);
      uint8_t* bytes = nullptr;
      size_t size = 0;
      ASSERT_EQ(calligo_image_encode(image, c.format, c.level, &bytes, &size), CALLIGO_OK) << calligo_last_error();
      EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), file) << "encode and save differ";
      calligo_free(bytes);
    }
  }
  calligo_image_free(rgba);
  calligo_image_free(argb);
}

TEST_F(CApiFiles, FailuresNameTheCauseAndLeaveTheOldFileWhole) {
  calligo_image* image = RenderCaption(CALLIGO_PIXELS_RGBA);
  ASSERT_TRUE(image);
  std::ofstream(dir_ / "old.png") << "an older picture";
  fs::create_directory(dir_ / "folder.png");
  calligo_image empty = *image;
  empty.width = 0;
  calligo_image narrow = *image;
  narrow.stride = 4;
  const std::string inMissing = (dir_ / "missing" / "x.png").string();
  const std::string folder = (dir_ / "folder.png").string();
  const std::string old = (dir_ / "old.png").string();
  const struct {
    const calligo_image* image;
    const char* path;
    calligo_file_format format;
    int level;
    calligo_status status;
    const char* message;
  } cases[] = {
      {nullptr, old.c_str(), CALLIGO_FILE_PNG, -1, CALLIGO_ERROR_INVALID_ARGUMENT, "the image is NULL"},
      {&empty, old.c_str(), CALLIGO_FILE_PNG, -1, CALLIGO_ERROR_INVALID_ARGUMENT, "no pixels"},
      {&narrow, old.c_str(), CALLIGO_FILE_PNG, -1, CALLIGO_ERROR_INVALID_ARGUMENT, "stride"},
      {image, old.c_str(), static_cast<calligo_file_format>(7), -1, CALLIGO_ERROR_INVALID_ARGUMENT, "unknown file format"},
      {image, old.c_str(), CALLIGO_FILE_PNG, 13, CALLIGO_ERROR_INVALID_ARGUMENT, "PNG level 13"},
      {image, old.c_str(), CALLIGO_FILE_WEBP, 101, CALLIGO_ERROR_INVALID_ARGUMENT, "WebP quality 101"},
      {image, nullptr, CALLIGO_FILE_PNG, -1, CALLIGO_ERROR_INVALID_ARGUMENT, "path is NULL"},
      {image, inMissing.c_str(), CALLIGO_FILE_PNG, -1, CALLIGO_ERROR_FILE, "No such file or directory"},
      {image, folder.c_str(), CALLIGO_FILE_PNG, -1, CALLIGO_ERROR_FILE, "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(calligo_image_save(c.image, c.path, c.format, c.level), c.status);
    EXPECT_NE(std::string(calligo_last_error()).find(c.message), std::string::npos) << calligo_last_error();
    EXPECT_EQ(ReadAll(dir_ / "old.png"), "an older picture");
  }
  EXPECT_STREQ(calligo_status_name(CALLIGO_ERROR_FILE), "CALLIGO_ERROR_FILE");
  // The old file is replaced only by a whole new one, and nothing is left beside it.
  ASSERT_EQ(calligo_image_save(image, old.c_str(), CALLIGO_FILE_PNG, -1), CALLIGO_OK);
  EXPECT_TRUE(ReadAll(dir_ / "old.png").starts_with("\x89PNG"));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".calligo-")) << entry.path();
  }
  calligo_image_free(image);
}

}  // namespace
