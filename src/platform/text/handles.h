#pragma once
// Owners for the C library handles of the text platform. The destroy call is
// part of the type, so no way out forgets it; a moved-from or failed owner is
// empty and releasing it does nothing.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <unicode/ubrk.h>

#include <utility>

namespace calligo::platform::detail {

template <typename T, void (*Destroy)(T*)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* p) : p_(p) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(std::exchange(o.p_, nullptr));
    return *this;
  }
  ~Owned() { reset(); }

  void reset(T* p = nullptr) {
    if (p_ != nullptr) Destroy(p_);
    p_ = p;
  }
  T* get() const { return p_; }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

inline void DoneFtFace(FT_Face face) { FT_Done_Face(face); }

using FcPatternPtr = Owned<FcPattern, FcPatternDestroy>;
using FcFontSetPtr = Owned<FcFontSet, FcFontSetDestroy>;
using FcObjectSetPtr = Owned<FcObjectSet, FcObjectSetDestroy>;
using HbBlobPtr = Owned<hb_blob_t, hb_blob_destroy>;
using HbFacePtr = Owned<hb_face_t, hb_face_destroy>;
using HbFontPtr = Owned<hb_font_t, hb_font_destroy>;
using HbBufferPtr = Owned<hb_buffer_t, hb_buffer_destroy>;
using FtFacePtr = Owned<FT_FaceRec_, DoneFtFace>;
using BreakIteratorPtr = Owned<UBreakIterator, ubrk_close>;

}  // namespace calligo::platform::detail
