#pragma once
// `calligo render`: the command line turned into a request and what to do
// with its picture. Every option that sets a request field is one row of a
// table (render_options.cpp), so parsing, help and tests share one list.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calligo/defaults.h"
#include "canvas.h"
#include "client/request.h"
#include "output_format.h"

namespace calligo::cli {

struct RenderCommand {
  // Starts at the defaults for people (calligo/defaults.h); a --request file,
  // then the options, set fields over them.
  client::Request request = DefaultRequest();
  std::string requestFile;  // --request, already applied to `request`
  std::string output;       // -o: a file, or "-" for standard output
  ImageFormat format = ImageFormat::Png;
  int quality = -1;         // --quality: lossy WebP at 0...100; -1 lossless
  int pngLevel = -1;        // --png-level 0...12; -1: by purpose (small files, fast for -o -)
  std::string rawPath;      // --raw: the reply as the host wrote it
  std::string dumpPath;     // --dump-request: the request stream
  std::string hostPath;     // empty: calligo-host next to this program
  std::string fontFile;     // --font FILE: the file, for CALLIGO_FONT_FILES
  bool inProcess = false;
  std::chrono::milliseconds timeout{30000};
  int64_t maxPixels = int64_t{1} << 26;  // the reply block holds this many pixels
  // --canvas: the picture placed on a canvas of this size (0: no canvas).
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  Gravity gravity;
  bool fitCanvas = false;  // bare --fit: make the picture fit the canvas
  std::vector<std::string> notes;  // remarks on the --request file, for standard error
};

// Outcome of reading the command line: `exitCode` -1 means go on and render;
// otherwise stop with that code, after printing `message` (help text on
// stdout when the code is 0, an error on stderr otherwise).
struct ParsedRender {
  RenderCommand command;
  int exitCode = -1;
  std::string message;
};

// `args` are the words after "render".
ParsedRender ParseRenderArguments(const std::vector<std::string>& args);

// The text of --text-file: UTF-8 with an optional byte-order mark; one final
// line break is dropped, as the shell drops it from $(cat FILE).
std::string_view TrimTextFile(std::string_view bytes);

}  // namespace calligo::cli
