// Runs the host through the client library alone and reports why when there
// is no picture.
#include <cstdio>

#include "client/render.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  calligo::client::Request request;
  request.text = u"Hi";
  request.fontInfo.faceName = u"Liberation Sans";
  request.fontInfo.size = 40;
  calligo::client::HostOptions options;
  options.hostPath = argv[1];
  const calligo::client::HostRender picture = calligo::client::RenderWithHost(request, options);
  if (!picture) {
    std::fprintf(stderr, "%s\n", picture.message.c_str());
    return 1;
  }
  std::printf("%dx%d\n", picture->width, picture->height);
  return 0;
}
