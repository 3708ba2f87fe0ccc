#include "request/record_readers.h"

#include "request/request_records.h"
#include "request/request_trailer.h"

#include <algorithm>

#include "calligo/record_fields.h"

namespace calligo {
namespace {

// Reads the fields in the order records::Visit... walks them. After the first
// read that fails, nothing more is read and the visit ends with ok() false.
class StreamFieldReader {
 public:
  explicit StreamFieldReader(RequestReader& reader) : r_(reader) {}

  bool ok() const { return ok_; }

  void Int(const char*, int32_t& v) { ok_ = ok_ && r_.ReadInt32(v); }
  // Colours and reserved words are kept as unsigned bits.
  void UInt(const char*, uint32_t& v) { ok_ = ok_ && r_.ReadUInt32(v); }
  void Color(const char* name, uint32_t& v) { UInt(name, v); }
  void Float(const char*, float& v) { ok_ = ok_ && r_.ReadFloat32(v); }
  void String(const char*, std::u16string& v) { ok_ = ok_ && r_.ReadString(v); }
  void Enum(const char* name, int32_t& v, std::span<const std::string_view>) { Int(name, v); }
  void Box(const char* name, const char*, float& v) { Float(name, v); }

  void Stops(const char*, std::vector<ColorStop>& stops) {
    int32_t count = 0;
    Int("stopCount", count);
    if (!ok_ || count <= 0) return;
    // The count is not trusted: room is made for no more stops than the rest
    // of the stream can hold, in one allocation, and a list that outgrows it
    // fails at the stream's end. Stops read before that stay in the list.
    constexpr size_t kStopBytes = 7 * 4;
    stops.reserve(std::min(static_cast<size_t>(count), r_.Remaining() / kStopBytes));
    for (int32_t i = 0; i < count && ok_; ++i) {
      ColorStop stop;
      records::VisitColorStop(*this, stop);
      if (ok_) stops.push_back(stop);
    }
  }

  template <class Fill>
  void Object(const char*, Fill&& fill) {
    if (ok_) fill(*this);
  }

 private:
  RequestReader& r_;
  bool ok_ = true;
};

// The effect follows the radius once the whole blur has been read.
bool Finish(const StreamFieldReader& v, std::initializer_list<BlurInfo*> blurs) {
  if (!v.ok()) return false;
  for (BlurInfo* b : blurs) b->SetRadius(b->radius);
  return true;
}

}  // namespace

bool ReadFontInfo(RequestReader& r, FontInfo& f) {
  StreamFieldReader v(r);
  records::VisitFont(v, f);
  return v.ok();
}

bool ReadBlurInfo(RequestReader& r, BlurInfo& b) {
  StreamFieldReader v(r);
  records::VisitBlur(v, b);
  return Finish(v, {&b});
}

bool ReadLayoutInfo(RequestReader& r, LayoutInfo& l) {
  StreamFieldReader v(r);
  records::VisitLayout(v, l);
  return Finish(v, {&l.finalBlur});
}

bool ReadColorStop(RequestReader& r, ColorStop& s) {
  StreamFieldReader v(r);
  records::VisitColorStop(v, s);
  return v.ok();
}

bool ReadPaintInfo(RequestReader& r, PaintInfo& p) {
  StreamFieldReader v(r);
  records::VisitPaint(v, p);
  return v.ok();
}

bool ReadStyleInfo(RequestReader& r, StyleInfo& s) {
  StreamFieldReader v(r);
  records::VisitStyle(v, s);
  return Finish(v, {&s.outerStroke.blur, &s.shadow.blur});
}

bool ReadRequest(RequestReader& r, RequestRecords& q) {
  StreamFieldReader v(r);
  records::VisitRequest(v, q);
  if (!Finish(v, {&q.styleInfo.outerStroke.blur, &q.styleInfo.shadow.blur, &q.layoutInfo.finalBlur})) {
    return false;
  }
  q.extensions = ReadRequestTrailer(r.Rest());
  return true;
}

void SyncBlurEffects(RequestRecords& q) {
  for (BlurInfo* b : {&q.styleInfo.outerStroke.blur, &q.styleInfo.shadow.blur,
                      &q.layoutInfo.finalBlur}) {
    b->SetRadius(b->radius);
  }
}

}  // namespace calligo
