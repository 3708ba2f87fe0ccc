#include "request/request_records.h"

#include "request/record_readers.h"
#include "request/request_trailer.h"

namespace calligo {

bool ReadRequest(RequestReader& r, RequestRecords& q) {
  if (!(r.ReadString(q.text) && ReadFontInfo(r, q.fontInfo) && ReadStyleInfo(r, q.styleInfo) &&
        ReadLayoutInfo(r, q.layoutInfo) && r.ReadString(q.prefix) && r.ReadString(q.suffix))) {
    return false;
  }
  q.extensions = ReadRequestTrailer(r.Rest());
  return true;
}

}  // namespace calligo
