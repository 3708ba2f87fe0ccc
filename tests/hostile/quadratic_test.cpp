// Requests whose work once grew with the square of their text, through the
// real host on real shared memory. A run that does not end within the
// launcher's time-out (many times what the request needs) is a hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/reply.h"
#include "client/request.h"
#include "client/shared_block.h"
#include "client/stream_writer.h"
#include "host/request_run.h"
#include "hostile/host_launch.h"
#include "support/blocks.h"
#include "support/pinned_fonts.h"

namespace calligo::hostile {
namespace {

using client::Request;
using client::SharedBlock;

// A pen millions of pixels wide on text squeezed flat by the request's own
// scale factors: the stroke's outline leaves tens of thousands of edges beside
// a canvas a few pixels high, all in the same rows.
Request SqueezedWidePen(size_t characters) {
  Request r;
  r.text.clear();
  while (r.text.size() < characters) r.text += u"Ag";
  r.text.resize(characters);
  r.fontInfo = {u"Liberation Sans", 24, 0, 0};
  r.styleInfo.stroke.paint = {1, 0xFF0000FF, 0, 0, 25600000, {}};
  r.layoutInfo.fitMode = 3;
  r.layoutInfo.scaleX = -916.8f;
  r.layoutInfo.scaleY = 1.9e-37f;
  r.layoutInfo.margin = 0;
  return r;
}

TEST(QuadraticWork, SqueezedTextUnderAWidePenEndsPromptly) {
  calligo::testing::PinTestFonts();
  for (size_t characters : {16, 64}) {
    SCOPED_TRACE(std::to_string(characters) + " characters");
    const std::vector<uint8_t> stream = client::EncodeRequest(SqueezedWidePen(characters));
    const size_t blockBytes = kReplyHeaderBytes + 4 * (size_t{1} << 20);
    std::optional<SharedBlock> block = calligo::testing::BlockWithStream(stream, blockBytes, 0);
    ASSERT_TRUE(block);

    const HostEnd end = RunHostLimited({block->Name()}, -1, blockBytes);
    ASSERT_NE(end.ending, Ending::TimedOut) << "the host did not end within the time-out";
    EXPECT_EQ(end.ending, Ending::Exited) << "signal or exit code " << end.code;
    EXPECT_EQ(end.code, 0);
    // The text is squeezed to nothing but its stroke: a well-formed reply.
    const std::optional<client::Image> image = client::DecodeReply(block->Bytes());
    ASSERT_TRUE(image);
    EXPECT_GT(image->width, 0);
    EXPECT_GT(image->height, 0);
  }
}

}  // namespace
}  // namespace calligo::hostile
