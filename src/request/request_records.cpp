#include "request/request_records.h"

#include "request/record_readers.h"

namespace calligo {

bool ReadRequest(RequestReader& r, RequestRecords& q) {
  return r.ReadString(q.text) && ReadFontInfo(r, q.fontInfo) && ReadStyleInfo(r, q.styleInfo) &&
         ReadLayoutInfo(r, q.layoutInfo) && r.ReadString(q.prefix) && r.ReadString(q.suffix);
}

}  // namespace calligo
