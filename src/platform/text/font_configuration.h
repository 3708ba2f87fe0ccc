#pragma once
// What fontconfig's answers depend on, as paths: a change to any of them, or
// one of them appearing, may change its answers.

#include <string>
#include <vector>

namespace calligo::platform::detail {

struct FontConfiguration {
  // The font folders fontconfig lists (whether they exist or not) and the
  // extra font files: every font it names lies in or is one of them.
  std::vector<std::string> fontPlaces;
  // The configuration files and folders it read, and those it would read
  // if they existed (optional includes, font folders named in them).
  std::vector<std::string> files;
};

}  // namespace calligo::platform::detail
