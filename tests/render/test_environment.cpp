// Every render test process sees the pinned test fonts and a started platform.

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/pinned_fonts.h"

namespace {

class RenderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    calligo::testing::PinTestFonts();
    calligo::platform::Startup();
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new RenderEnvironment);

}  // namespace
