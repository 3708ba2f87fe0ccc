/* A program built against an installed Calligo: renders one caption in this
 * process and one through calligo-host, and checks the two agree. Prints
 * "WxH" and ends with 0 on success. */
#include <calligo/calligo.h>
#include <stdio.h>
#include <string.h>

static int fail(const char* what) {
  fprintf(stderr, "%s: %s\n", what, calligo_last_error());
  return 1;
}

int main(void) {
  calligo_request* req = calligo_request_new();
  if (!req) return 1;
  if (calligo_request_set_json(req, "{\"fontInfo\": {\"faceName\": \"Liberation Sans\", \"size\": 40},"
                                    " \"styleInfo\": {\"face\": {\"color\": \"red\"}}}") != CALLIGO_OK)
    return fail("set_json");
  if (calligo_request_set_string(req, "text", "Hi") != CALLIGO_OK) return fail("set_string");
  if (calligo_request_set_int(req, "styleInfo.stroke.enabled", 1) != CALLIGO_OK) return fail("set_int");

  calligo_image* local = NULL;
  calligo_image* hosted = NULL;
  if (calligo_render(req, CALLIGO_PIXELS_RGBA, &local) != CALLIGO_OK) return fail("render");
  if (calligo_render_with_host(req, NULL, CALLIGO_PIXELS_RGBA, &hosted) != CALLIGO_OK)
    return fail("render_with_host");
  if (local->width != hosted->width || local->height != hosted->height) {
    fprintf(stderr, "sizes differ\n");
    return 1;
  }
  /* Equal except the host's end marker at pixel width*height-3. */
  size_t n = (size_t)local->width * (size_t)local->height;
  size_t marker = 4 * (n - 3);
  if (memcmp(local->pixels, hosted->pixels, marker) != 0 ||
      memcmp(local->pixels + marker + 4, hosted->pixels + marker + 4, 8) != 0) {
    fprintf(stderr, "pixels differ\n");
    return 1;
  }
  printf("%dx%d\n", local->width, local->height);
  calligo_image_free(local);
  calligo_image_free(hosted);
  calligo_request_free(req);
  return 0;
}
