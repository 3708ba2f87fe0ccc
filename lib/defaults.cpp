#include "calligo/defaults.h"

namespace calligo {

void ApplyRequestDefaults(client::Request& request) {
  request.styleInfo.face.paint.enabled = kRequestDefaults.face ? 1 : 0;
  request.styleInfo.face.paint.color = kRequestDefaults.faceColor;
  request.styleInfo.background.paint.enabled = kRequestDefaults.background ? 1 : 0;
  if (kRequestDefaults.marginPx) request.layoutInfo.margin = *kRequestDefaults.marginPx;
}

client::Request DefaultRequest() {
  client::Request request;
  ApplyRequestDefaults(request);
  return request;
}

}  // namespace calligo
