/* In-process render time through the C API, for comparing two builds of the
 * library: the library is opened by path, so one program times any build
 * whose calligo.h has these calls.
 *
 *   capi_render_time LIBRARY REQUEST.json RUNS
 *
 * Renders the request once (fonts found and opened, caches cold), then RUNS
 * times, and prints one line:
 *
 *   first=MS median=MS min=MS cpu=MS
 *
 * wall-clock times of one render, and the process's processor time per render
 * over the RUNS renders. Exits 1 when the request renders no picture. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "calligo/calligo.h"

static double Seconds(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int Compare(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static char* ReadFile(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  char* text = malloc((size_t)size + 1);
  if (text != NULL && fread(text, 1, (size_t)size, f) == (size_t)size) {
    text[size] = '\0';
  } else {
    free(text);
    text = NULL;
  }
  fclose(f);
  return text;
}

#define LOAD(name)                                               \
  __typeof__(&name) p_##name = (__typeof__(&name))dlsym(lib, #name); \
  if (p_##name == NULL) {                                        \
    fprintf(stderr, "capi_render_time: no %s in %s\n", #name, argv[1]); \
    return 2;                                                    \
  }

int main(int argc, char** argv) {
  if (argc != 4 || atoi(argv[3]) < 1) {
    fprintf(stderr, "usage: capi_render_time LIBRARY REQUEST.json RUNS\n");
    return 2;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "capi_render_time: %s\n", dlerror());
    return 2;
  }
  LOAD(calligo_request_new)
  LOAD(calligo_request_set_json)
  LOAD(calligo_request_free)
  LOAD(calligo_render)
  LOAD(calligo_image_free)
  LOAD(calligo_last_error)

  char* json = ReadFile(argv[2]);
  if (json == NULL) {
    fprintf(stderr, "capi_render_time: cannot read %s\n", argv[2]);
    return 2;
  }
  calligo_request* request = p_calligo_request_new();
  if (request == NULL || p_calligo_request_set_json(request, json) != CALLIGO_OK) {
    fprintf(stderr, "capi_render_time: %s\n", p_calligo_last_error());
    return 2;
  }
  const int runs = atoi(argv[3]);
  double* times = malloc(sizeof(double) * (size_t)runs);
  calligo_image* image = NULL;
  double t = Seconds(CLOCK_MONOTONIC);
  if (p_calligo_render(request, CALLIGO_PIXELS_ARGB32, &image) != CALLIGO_OK) {
    fprintf(stderr, "capi_render_time: no picture: %s\n", p_calligo_last_error());
    return 1;
  }
  const double first = Seconds(CLOCK_MONOTONIC) - t;
  p_calligo_image_free(image);
  const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (int r = 0; r < runs; ++r) {
    image = NULL;
    t = Seconds(CLOCK_MONOTONIC);
    const calligo_status status = p_calligo_render(request, CALLIGO_PIXELS_ARGB32, &image);
    times[r] = Seconds(CLOCK_MONOTONIC) - t;
    if (status != CALLIGO_OK) return 1;
    p_calligo_image_free(image);
  }
  const double cpu = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / runs;
  qsort(times, (size_t)runs, sizeof(double), Compare);
  printf("first=%.4f median=%.4f min=%.4f cpu=%.4f\n", 1000 * first, 1000 * times[runs / 2],
         1000 * times[0], 1000 * cpu);
  free(times);
  free(json);
  p_calligo_request_free(request);
  return 0;
}
