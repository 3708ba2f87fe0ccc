#include "host/request_run.h"

#include <algorithm>
#include <cstring>

#include "platform/checked.h"
#include "platform/platform.h"
#include "render/request_road.h"
#include "request/request_reader.h"
#include "request/request_records.h"

namespace calligo {
namespace {

// Reads the request stream into `records`; false when it is short. The
// records own copies of everything read: the stream is not looked at again.
bool ReadRecords(std::span<const uint8_t> stream, RequestRecords& records) {
  RequestReader reader(stream);
  return ReadRequest(reader, records);
}

}  // namespace

std::optional<platform::Bitmap> RenderRequest(std::span<const uint8_t> stream, int64_t maxPixels) {
  RequestRecords records;
  if (!ReadRecords(stream, records)) return std::nullopt;
  std::optional<platform::Bitmap> bitmap;
  const bool painted =
      PaintRequest(RoadOf(records), maxPixels, [&](int32_t width, int32_t height) {
        bitmap = platform::Bitmap::Create(width, height);
        if (!bitmap) return PixelTarget{};
        return PixelTarget{reinterpret_cast<uint8_t*>(bitmap->Pixels()),
                           static_cast<size_t>(width) * sizeof(uint32_t),
                           PixelForm::kPremultiplied};
      });
  if (!painted) return std::nullopt;
  return bitmap;
}

bool ServeRequest(ReplyBlock& block) {
  const std::span<uint8_t> bytes = block.Bytes();
  if (bytes.size() < block::kRequestOffset) return false;
  int32_t length = 0;
  std::memcpy(&length, bytes.data() + block::kRequestLengthOffset, sizeof length);
  if (length <= kMinRequestLength) return false;
  // A length beyond the block is read only as far as the block goes.
  const size_t available = bytes.size() - block::kRequestOffset;
  const std::span<const uint8_t> stream =
      bytes.subspan(block::kRequestOffset, std::min(static_cast<size_t>(length), available));

  const int64_t maxPixels =
      bytes.size() < kReplyHeaderBytes
          ? 0
          : std::min<int64_t>(static_cast<int64_t>((bytes.size() - kReplyHeaderBytes) / 4),
                              platform::kMaxBitmapPixels);

  platform::Startup();
  RequestRecords records;
  if (!ReadRecords(stream, records)) return false;

  // The layers live in memory of the process's own, so the block keeps the
  // request until the final pass, which composites them straight into the
  // reply. The reply area is reserved as soon as the canvas size is known: a
  // block that cannot back the reply fails before anything is painted. A
  // picture that memory ran out for gets no reply.
  return RunRequestRoad(
      RoadOf(records), maxPixels,
      [&](int32_t width, int32_t height) {
        if (!ReplyFits(bytes.size(), width, height)) return false;
        const size_t replyBytes =
            kReplyHeaderBytes + static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
        return block.Reserve(replyBytes);
      },
      [&](const render::Picture& picture) {
        return picture.Complete() && FinishReply(block, picture);
      });
}

bool ServeRequest(std::span<uint8_t> block) {
  OwnMemory memory(block);
  return ServeRequest(memory);
}

std::optional<RenderedImage> RenderRequestInProcess(std::span<const uint8_t> stream) {
  RequestRecords records;
  if (!ReadRecords(stream, records)) return std::nullopt;
  std::optional<RenderedImage> image;
  const bool painted = PaintRequest(
      RoadOf(records), platform::kMaxBitmapPixels, [&](int32_t width, int32_t height) {
        image.emplace();
        image->width = width;
        image->height = height;
        image->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        return PixelTarget{reinterpret_cast<uint8_t*>(image->pixels.data()),
                           static_cast<size_t>(width) * sizeof(uint32_t), PixelForm::kStraight};
      });
  if (!painted) return std::nullopt;
  return image;
}

}  // namespace calligo
