#pragma once
// C-API objects owned for the length of a test: a request made at once, an
// image filled in by a render; both freed at the end of their scope.

#include "calligo/calligo.h"

namespace calligo::testing {

struct RequestPtr {
  calligo_request* p = calligo_request_new();
  RequestPtr() = default;
  RequestPtr(const RequestPtr&) = delete;
  RequestPtr& operator=(const RequestPtr&) = delete;
  ~RequestPtr() { calligo_request_free(p); }
};

struct ImagePtr {
  calligo_image* p = nullptr;
  ImagePtr() = default;
  ImagePtr(const ImagePtr&) = delete;
  ImagePtr& operator=(const ImagePtr&) = delete;
  ~ImagePtr() { calligo_image_free(p); }
};

}  // namespace calligo::testing
