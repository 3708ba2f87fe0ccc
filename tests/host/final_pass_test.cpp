// The final pass composites the layers straight into the reply: its pixels
// are those of painting the canvas with Render and reading it out, for every
// layer at once and with the final blur that needs the whole canvas first.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/stream_writer.h"
#include "host/request_run.h"
#include "platform/checked.h"
#include "support/pinned_fonts.h"

namespace calligo {
namespace {

TEST(FinalPass, ReplyHoldsWhatRenderPaints) {
  calligo::testing::PinTestFonts();
  for (float finalBlur : {0.0f, 2.0f}) {
    SCOPED_TRACE(finalBlur);
    client::Request r;
    r.text = u"Wg字";
    r.fontInfo = {u"Liberation Sans", 40, 0, 0};
    r.layoutInfo.margin = 8;
    r.layoutInfo.finalBlur = {finalBlur, 1, finalBlur};
    r.styleInfo.background.paint = {1, 0x30FFFFFF, 0, 0, 0, {}};
    r.styleInfo.face.paint = {1, 0xC0FF2000, 0, 0, 0, {}};
    r.styleInfo.stroke.paint = {1, 0x9000A0FF, 0, 0, 24, {}};
    r.styleInfo.outerStroke.paint = {1, 0xFFFFD040, 0, 0, 60, {}};
    r.styleInfo.outerStroke.blur = {2.0f, 1, 2.0f};
    r.styleInfo.shadow.paint = {1, 0x80000000, 0, 0, 30, {}};
    r.styleInfo.shadow.angle = 45;
    r.styleInfo.shadow.blur = {3.0f, 1, 3.0f};
    const std::vector<uint8_t> stream = client::EncodeRequest(r);

    // The canvas painted by Render into a bitmap of its own, read out.
    const std::optional<platform::Bitmap> canvas =
        RenderRequest(stream, platform::kMaxBitmapPixels);
    ASSERT_TRUE(canvas);
    const size_t count =
        static_cast<size_t>(canvas->Width()) * static_cast<size_t>(canvas->Height());
    std::vector<uint32_t> painted(count);
    canvas->CopyStraightArgb(reinterpret_cast<uint8_t*>(painted.data()),
                             static_cast<size_t>(canvas->Width()) * 4);

    std::vector<uint8_t> block(12 + 4 * count, 0x5A);
    const int32_t length = static_cast<int32_t>(stream.size());
    std::memcpy(block.data() + 4, &length, 4);
    std::memcpy(block.data() + 8, stream.data(), stream.size());
    ASSERT_TRUE(ServeRequest(block));
    size_t differing = 0;
    for (size_t i = 0; i + 3 < count; ++i) {
      uint32_t got;
      std::memcpy(&got, block.data() + 12 + 4 * i, 4);
      differing += got != painted[i];
    }
    EXPECT_EQ(differing, 0u);

    const std::optional<RenderedImage> inProcess = RenderRequestInProcess(stream);
    ASSERT_TRUE(inProcess);
    EXPECT_TRUE(inProcess->pixels == painted);
  }
}

}  // namespace
}  // namespace calligo
