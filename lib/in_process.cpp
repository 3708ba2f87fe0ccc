// Rendering in this process: the caller's records go straight into the
// host's records (no request stream in between) and down the road.

#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "calligo/library.h"
#include "calligo/record_fields.h"
#include "client/stream_writer.h"
#include "platform/checked.h"
#include "platform/deadline.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "renderer_lock.h"
#include "request/code_page.h"
#include "request/request_records.h"
#include "road_call.h"

namespace calligo {
namespace {

static_assert(kMaxPicturePixels == platform::kMaxBitmapPixels);

// Copies every field of the caller's records into the host's, in the field
// order the stream has. Strings of an 8-bit request take the way they would
// through the stream: into the code page and back, so a character the code
// page cannot hold arrives as the host would read it ('?').
class RecordCopier {
 public:
  explicit RecordCopier(client::CharWidth width) : narrow_(width == client::CharWidth::Narrow) {}

  void Int(const char*, const int32_t& from, int32_t& to) { to = from; }
  void UInt(const char*, const uint32_t& from, uint32_t& to) { to = from; }
  void Color(const char*, const uint32_t& from, uint32_t& to) { to = from; }
  void Float(const char*, const float& from, float& to) { to = from; }
  void Enum(const char*, const int32_t& from, int32_t& to, std::span<const std::string_view>) { to = from; }
  void Box(const char*, const char*, const float& from, float& to) { to = from; }
  void Stops(const char*, const std::vector<ColorStop>& from, std::vector<ColorStop>& to) { to = from; }
  void String(const char*, const std::u16string& from, std::u16string& to) {
    if (!narrow_) {
      to = from;
      return;
    }
    const std::string bytes = client::EncodeNarrow(from);
    to = decoder_.Decode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  template <class Fill>
  void Object(const char*, Fill&& fill) {
    fill(*this);
  }

 private:
  bool narrow_;
  CodePageDecoder decoder_;
};

}  // namespace

std::timed_mutex& RendererLock() {
  static std::timed_mutex* lock = new std::timed_mutex;
  return *lock;
}

double RenderTimeLimitSeconds() { return platform::TimeLimitFromEnvironment(); }

namespace {

// The host's records of `request`: copies of everything, so the caller's
// request is not looked at again.
RequestRecords RecordsOf(const client::Request& request) {
  RequestRecords records;
  RecordCopier copier(request.charWidth);
  records::VisitRequest(copier, request, records);
  records.extensions = request.extensions;  // behind the fields, as the trailer is behind the suffix
  SyncBlurEffects(records);
  return records;
}

}  // namespace

std::optional<client::Image> RenderInProcess(const client::Request& request, int64_t maxPixels,
                                             RenderWarnings* warnings) {
  if (warnings != nullptr) warnings->clear();
  // The records outlive the engine, which the road makes and releases.
  const RequestRecords records = RecordsOf(request);
  try {
    // The time limit runs from the call, waiting for the lock included.
    const platform::DeadlineScope deadline(platform::TimeLimitFromEnvironment());
    std::unique_lock lock(RendererLock(), std::defer_lock);
    while (!lock.try_lock_for(std::chrono::milliseconds(20))) platform::CheckDeadline();
    std::optional<client::Image> picture = PaintRecords(records, maxPixels, warnings);
    // A helper's job the deadline stopped may have left the picture short.
    platform::CheckDeadline();
    return picture;
  } catch (const platform::DeadlinePassed& e) {
    throw RenderTimedOut(e.what());
  }
}

RenderWarnings CheckRequestCharacters(const client::Request& request) {
  const RequestRecords records = RecordsOf(request);
  const std::u16string text = records.prefix + records.text + records.suffix;
  std::lock_guard lock(RendererLock());
  platform::Startup();
  platform::FontFamily family = platform::FontFamily::FromName(records.fontInfo.faceName);
  if (!family.IsValid()) family = platform::FontFamily::FromName(records::kDefaultFaceName);
  int32_t style = platform::FontStyleRegular;
  if (records.fontInfo.bold != 0) style |= platform::FontStyleBold;
  if (records.fontInfo.italic != 0) style |= platform::FontStyleItalic;
  RenderWarnings warnings;
  AddMissingGlyphWarnings(platform::CharactersWithoutGlyph(text, family, style), family.Name(),
                          warnings);
  return warnings;
}

}  // namespace calligo
