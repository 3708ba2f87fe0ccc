#pragma once
// What a file or folder looks like now, in the two facts that change when
// its contents change: modification time and size.

#include <cstdint>
#include <string>

namespace calligo::platform::detail {

struct FileStamp {
  int64_t modified = -1;  // nanoseconds since the epoch; -1: the path does not exist
  int64_t size = -1;
  bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& path);

}  // namespace calligo::platform::detail
