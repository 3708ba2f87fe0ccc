#pragma once
// The C API's errors on their way out: the message calligo_last_error()
// returns, and the one place where what an entry point throws becomes a
// status and a message.

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "calligo/calligo.h"
#include "calligo/library.h"
#include "calligo/request_json.h"

namespace calligo::capi {

void SetLastError(std::string message);

// A failure on its way out through the C boundary.
struct Failure {
  calligo_status status;
  std::string message;
};

// Records `message` for calligo_last_error() and returns `status`.
inline calligo_status Fail(calligo_status status, std::string message) {
  SetLastError(std::move(message));
  return status;
}

// Runs `body` and returns its status; whatever it throws becomes one.
template <class Body>
calligo_status Guarded(Body body) {
  try {
    return body();
  } catch (const Failure& f) {
    return Fail(f.status, f.message);
  } catch (const RenderTimedOut& e) {
    return Fail(CALLIGO_ERROR_TIMED_OUT, e.what());
  } catch (const RequestFormatError& e) {
    return Fail(CALLIGO_ERROR_BAD_REQUEST, e.what());
  } catch (const std::bad_alloc&) {
    return Fail(CALLIGO_ERROR_OUT_OF_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, e.what());
  } catch (...) {
    return Fail(CALLIGO_ERROR_INVALID_ARGUMENT, "unexpected error");
  }
}

}  // namespace calligo::capi
