// The C API (include/calligo/calligo.h) over the caller's library (client/),
// the request's JSON form and the in-process render (calligo/library.h). Nothing may leave
// through the C boundary as an exception: every entry point runs its body
// through Guarded, which turns exceptions into a status and a message.

#include "calligo/calligo.h"

#include <dlfcn.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calligo/defaults.h"
#include "calligo/library.h"
#include "calligo/request_json.h"
#include "client/render.h"
#include "last_error.h"
#include "client/request.h"
#include "client/stream_writer.h"
#include "field_value.h"
#include "platform/font_file.h"

struct calligo_request {
  calligo::client::Request request;
};

namespace {

using calligo::client::Request;

thread_local std::string lastError;
// The warnings of the last render (or check) on this thread, one per line.
thread_local std::string lastWarnings;

void SetLastWarnings(const calligo::RenderWarnings& warnings) {
  std::string lines;
  for (const calligo::RenderWarning& w : warnings) lines += w.message + "\n";
  lastWarnings = std::move(lines);
}

// A failure on its way out through the C boundary.
struct Failure {
  calligo_status status;
  std::string message;
};

calligo_status Fail(calligo_status status, std::string message) {
  lastError = std::move(message);
  return status;
}

template <class Body>
calligo_status Guarded(Body body) {
  try {
    return body();
  } catch (const Failure& f) {
    return Fail(f.status, f.message);
  } catch (const calligo::RenderTimedOut& e) {
    return Fail(CALLIGO_ERROR_TIMED_OUT, e.what());
  } catch (const calligo::RequestFormatError& e) {
    return Fail(CALLIGO_ERROR_BAD_REQUEST, e.what());
  } catch (const std::bad_alloc&) {
    return Fail(CALLIGO_ERROR_OUT_OF_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, e.what());
  } catch (...) {
    return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, "unexpected error");
  }
}

void Require(bool condition, const char* what) {
  if (!condition) throw Failure{CALLIGO_ERROR_INVALID_ARGUMENT, what};
}

// Memory the caller releases with calligo_free.
template <class T>
T* Allocate(size_t count) {
  void* p = std::malloc(count == 0 ? 1 : count * sizeof(T));
  if (!p) throw std::bad_alloc();
  return static_cast<T*>(p);
}

// Applies a JSON document to a copy and keeps it only when every field read:
// a failed call leaves the request as it was.
void ApplyJson(calligo_request* request, std::string_view json) {
  Request changed = request->request;
  calligo::ApplyRequestJson(json, changed);
  request->request = std::move(changed);
}

// Sets one field by name; the request is unchanged when it fails.
calligo_status SetField(calligo_request* request, const char* field, calligo::FieldValue value) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    Require(field != nullptr, "the field name is NULL");
    calligo::SetRequestField(request->request, field, value);
    return CALLIGO_OK;
  });
}

uint32_t SwapRedBlue(uint32_t argb) {
  // Bytes B G R A (the word 0xAARRGGBB in little-endian order) become R G B A.
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

calligo_image* MakeImage(int32_t width, int32_t height, const uint32_t* argb,
                         calligo_pixel_format format) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  calligo_image* image = Allocate<calligo_image>(1);
  image->width = width;
  image->height = height;
  image->stride = static_cast<size_t>(width) * 4;
  image->format = format;
  image->pixels = static_cast<uint8_t*>(std::malloc(count * 4));
  if (!image->pixels) {
    std::free(image);
    throw std::bad_alloc();
  }
  if (format == CALLIGO_PIXELS_ARGB32) {
    std::memcpy(image->pixels, argb, count * 4);
  } else {
    for (size_t i = 0; i < count; ++i) {
      uint32_t rgba = argb[i];
      if constexpr (std::endian::native == std::endian::little) rgba = SwapRedBlue(rgba);
      std::memcpy(image->pixels + 4 * i, &rgba, 4);
    }
  }
  return image;
}

void RequireFormat(calligo_pixel_format format) {
  Require(format == CALLIGO_PIXELS_ARGB32 || format == CALLIGO_PIXELS_RGBA,
          "unknown pixel format (CALLIGO_PIXELS_ARGB32 or CALLIGO_PIXELS_RGBA)");
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Where calligo-host is looked for when the caller names none, in order.
std::vector<std::string> HostCandidates() {
  if (const char* env = std::getenv("CALLIGO_HOST"); env && *env) return {env};
  std::vector<std::string> candidates;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&calligo_version), &info) != 0 && info.dli_fname) {
    const std::string folder = FolderOf(info.dli_fname);
    candidates.push_back(FolderOf(folder) + "/bin/calligo-host");
    candidates.push_back(folder + "/calligo-host");
  }
  candidates.push_back(calligo::client::DefaultHostPath());
#ifdef CALLIGO_INSTALL_BINDIR
  candidates.push_back(CALLIGO_INSTALL_BINDIR "/calligo-host");
#endif
  return candidates;
}

// The first candidate that can be run; the first one when none can, so the
// error names it.
std::string DefaultHost(std::string* tried = nullptr) {
  const std::vector<std::string> candidates = HostCandidates();
  for (const std::string& c : candidates) {
    if (Executable(c)) return c;
  }
  if (tried) {
    for (const std::string& c : candidates) *tried += (tried->empty() ? "" : ", ") + c;
  }
  return candidates.front();
}

}  // namespace

void calligo::capi::SetLastError(std::string message) { lastError = std::move(message); }

extern "C" {

const char* calligo_version(void) { return "1.0.0"; }

const char* calligo_last_error(void) { return lastError.c_str(); }

const char* calligo_last_warnings(void) { return lastWarnings.c_str(); }

const char* calligo_status_name(calligo_status status) {
  switch (status) {
    case CALLIGO_OK: return "CALLIGO_OK";
    case CALLIGO_ERROR_INVALID_ARGUMENT: return "CALLIGO_ERROR_INVALID_ARGUMENT";
    case CALLIGO_ERROR_BAD_REQUEST: return "CALLIGO_ERROR_BAD_REQUEST";
    case CALLIGO_ERROR_NO_PICTURE: return "CALLIGO_ERROR_NO_PICTURE";
    case CALLIGO_ERROR_HOST_NOT_STARTED: return "CALLIGO_ERROR_HOST_NOT_STARTED";
    case CALLIGO_ERROR_HOST_CRASHED: return "CALLIGO_ERROR_HOST_CRASHED";
    case CALLIGO_ERROR_HOST_TIMED_OUT: return "CALLIGO_ERROR_HOST_TIMED_OUT";
    case CALLIGO_ERROR_SHARED_MEMORY: return "CALLIGO_ERROR_SHARED_MEMORY";
    case CALLIGO_ERROR_OUT_OF_MEMORY: return "CALLIGO_ERROR_OUT_OF_MEMORY";
    case CALLIGO_ERROR_FILE: return "CALLIGO_ERROR_FILE";
    case CALLIGO_ERROR_TIMED_OUT: return "CALLIGO_ERROR_TIMED_OUT";
  }
  return "CALLIGO_ERROR_UNKNOWN";
}

void calligo_free(void* memory) { std::free(memory); }

calligo_request* calligo_request_new(void) {
  try {
    return new calligo_request{calligo::DefaultRequest()};
  } catch (...) {
    return nullptr;
  }
}

calligo_request* calligo_request_copy(const calligo_request* request) {
  if (!request) return nullptr;
  try {
    return new calligo_request(*request);
  } catch (...) {
    return nullptr;
  }
}

void calligo_request_free(calligo_request* request) { delete request; }

calligo_status calligo_request_set_json(calligo_request* request, const char* json) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    Require(json != nullptr, "the JSON text is NULL");
    ApplyJson(request, json);
    return CALLIGO_OK;
  });
}

calligo_status calligo_request_set_string(calligo_request* request, const char* field,
                                          const char* utf8) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    Require(utf8 != nullptr, "the string is NULL");
    return SetField(request, field, std::string(utf8));
  });
}

calligo_status calligo_request_set_int(calligo_request* request, const char* field, int64_t value) {
  return SetField(request, field, value);
}

calligo_status calligo_request_set_float(calligo_request* request, const char* field,
                                         double value) {
  return SetField(request, field, value);
}

calligo_status calligo_request_to_json(const calligo_request* request, char** json) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    Require(json != nullptr, "the place for the JSON text is NULL");
    const std::string text = calligo::RequestToJson(request->request);
    char* out = Allocate<char>(text.size() + 1);
    std::memcpy(out, text.c_str(), text.size() + 1);
    *json = out;
    return CALLIGO_OK;
  });
}

calligo_status calligo_request_encode(const calligo_request* request, uint8_t** stream,
                                      size_t* size) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    Require(stream != nullptr && size != nullptr, "the place for the stream or its size is NULL");
    const std::vector<uint8_t> bytes = calligo::client::EncodeRequest(request->request);
    uint8_t* out = Allocate<uint8_t>(bytes.size());
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    *stream = out;
    *size = bytes.size();
    return CALLIGO_OK;
  });
}

void calligo_image_free(calligo_image* image) {
  if (!image) return;
  std::free(image->pixels);
  std::free(image);
}

calligo_status calligo_render(const calligo_request* request, calligo_pixel_format format,
                              calligo_image** image) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    Require(image != nullptr, "the place for the image is NULL");
    RequireFormat(format);
    lastWarnings.clear();
    calligo::RenderWarnings warnings;
    const std::optional<calligo::client::Image> rendered =
        calligo::RenderInProcess(request->request, calligo::kMaxPicturePixels, &warnings);
    SetLastWarnings(warnings);
    if (!rendered) {
      return Fail(CALLIGO_ERROR_NO_PICTURE,
                  "the request gave no picture. Likely causes:\n" +
                      calligo::client::NoPictureReasons(request->request,
                                                        calligo::kMaxPicturePixels));
    }
    *image = MakeImage(rendered->width, rendered->height, rendered->pixels.data(), format);
    return CALLIGO_OK;
  });
}

calligo_status calligo_render_with_host(const calligo_request* request,
                                        const calligo_host_options* options,
                                        calligo_pixel_format format, calligo_image** image) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    Require(image != nullptr, "the place for the image is NULL");
    RequireFormat(format);
    lastWarnings.clear();
    calligo::client::HostOptions host;
    std::string tried;
    const bool named = options && options->host_path && *options->host_path;
    host.hostPath = named ? options->host_path : DefaultHost(&tried);
    if (!tried.empty() && !std::getenv("CALLIGO_HOST")) {
      return Fail(CALLIGO_ERROR_HOST_NOT_STARTED,
                  "no calligo-host found; tried " + tried +
                      ". Set CALLIGO_HOST or calligo_host_options.host_path to its path");
    }
    if (options && options->timeout_ms != 0) {
      Require(options->timeout_ms > 0, "timeout_ms is negative");
      host.timeout = std::chrono::milliseconds(options->timeout_ms);
    }
    if (options && options->max_pixels != 0) {
      Require(options->max_pixels > 0 && options->max_pixels <= calligo::kMaxPicturePixels,
              "max_pixels is outside 1 ... 2^28");
      host.maxReplyPixels = options->max_pixels;
    }
    const calligo::client::HostRender result = calligo::client::RenderWithHost(request->request, host);
    using calligo::client::HostFailure;
    switch (result.failure) {
      case HostFailure::None: break;
      case HostFailure::SharedMemory: return Fail(CALLIGO_ERROR_SHARED_MEMORY, result.message);
      case HostFailure::StartFailed: return Fail(CALLIGO_ERROR_HOST_NOT_STARTED, result.message);
      case HostFailure::Crashed: return Fail(CALLIGO_ERROR_HOST_CRASHED, result.message);
      case HostFailure::TimedOut: return Fail(CALLIGO_ERROR_HOST_TIMED_OUT, result.message);
      case HostFailure::NoReply: return Fail(CALLIGO_ERROR_NO_PICTURE, result.message);
    }
    *image = MakeImage(result->width, result->height, result->pixels.data(), format);
    return CALLIGO_OK;
  });
}

calligo_status calligo_request_check(const calligo_request* request) {
  return Guarded([&] {
    Require(request != nullptr, "the request is NULL");
    lastWarnings.clear();
    SetLastWarnings(calligo::CheckRequestCharacters(request->request));
    return CALLIGO_OK;
  });
}

char* calligo_default_host_path(void) {
  try {
    const std::string path = DefaultHost();
    char* out = static_cast<char*>(std::malloc(path.size() + 1));
    if (out) std::memcpy(out, path.c_str(), path.size() + 1);
    return out;
  } catch (...) {
    return nullptr;
  }
}

calligo_status calligo_font_file_family(const char* path, char** family) {
  return Guarded([&] {
    Require(path != nullptr && family != nullptr, "the path or the result pointer is NULL");
    std::string why;
    const std::optional<std::string> name = calligo::platform::FontFileFamily(path, why);
    if (!name) {
      throw Failure{CALLIGO_ERROR_INVALID_ARGUMENT, "\"" + std::string(path) + "\": " + why};
    }
    char* out = Allocate<char>(name->size() + 1);
    std::memcpy(out, name->c_str(), name->size() + 1);
    *family = out;
    return CALLIGO_OK;
  });
}

}  // extern "C"
