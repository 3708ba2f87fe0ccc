// Linked into every test program: the process, and every host it starts,
// keeps its font index in a folder of its own (XDG_CACHE_HOME), removed when
// the process exits. No test reads or writes the user's cache, and no two
// test processes share an index; tests of the index itself point
// XDG_CACHE_HOME elsewhere.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateFontIndexFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("calligo-test-cache-" + std::to_string(getpid()));
  PrivateFontIndexFolder() { setenv("XDG_CACHE_HOME", path.c_str(), 1); }
  ~PrivateFontIndexFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const PrivateFontIndexFolder folder;

}  // namespace
