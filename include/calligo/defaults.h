#pragma once
// The defaults for people: where a request begins at every door a person
// uses, the calligo command (its options, --request files, batch lines and
// `calligo encode`), the C API's calligo_request_new and Python's render()
// and Request. One table, here; README "Defaults" and calligo.h describe it.
//
// The records' initial values (records.h) stay the request format's own: the
// stream, the host and client::Request{} keep them, so a stream means what
// the format document says; `calligo decode` writes every field, so decoding
// and encoding again give the same bytes.

#include <cstdint>
#include <optional>

#include "client/request.h"

namespace calligo {

struct RequestDefaults {
  // Black letters, as text is drawn on paper and by other text renderers
  // (the record's initial face is white).
  uint32_t faceColor = 0xFF000000;
  // The face is filled, as in the record.
  bool face = true;
  // No background: pixels that no layer paints stay transparent, as in the
  // record.
  bool background = false;
  // The margin around the text, in pixels. Unset: the record's 25 pixels
  // stand. A margin that grows to hold the stroke, outer stroke and shadow
  // belongs in this place.
  std::optional<float> marginPx;
};

inline constexpr RequestDefaults kRequestDefaults{};

// Sets the fields the table names; the others keep their values.
void ApplyRequestDefaults(client::Request& request);

// The records' initial values with the table applied.
client::Request DefaultRequest();

}  // namespace calligo
