#include "platform/text/file_stamp.h"

#include <sys/stat.h>

namespace calligo::platform::detail {

FileStamp StampOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return {};
  return {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_size)};
}

}  // namespace calligo::platform::detail
