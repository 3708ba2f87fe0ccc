#pragma once
// How the text is painted: the plain records, with the platform objects the
// painting keeps beside them (a blur effect with each blur, a path with the
// background).

#include "calligo/records.h"
#include "platform/path.h"
#include "request/blur_info.h"

namespace calligo {

using ColorStop = records::ColorStop;
using PaintInfo = records::PaintInfo;
using FaceLayer = records::FaceLayer;
using StrokeLayer = records::StrokeLayer;

struct BackgroundLayer : records::BackgroundLayer {
  platform::Path path{platform::FillMode::Alternate};  // reused for the canvas rectangle
};

using OuterStrokeLayer = records::BasicOuterStrokeLayer<BlurInfo>;
using ShadowLayer = records::BasicShadowLayer<BlurInfo>;
using StyleInfo = records::BasicStyleInfo<BlurInfo, BackgroundLayer>;

}  // namespace calligo
