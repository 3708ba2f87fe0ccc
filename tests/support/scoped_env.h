#pragma once
// Environment variables set or unset for one test and restored afterwards,
// the last change undone first, so a variable changed twice ends as it began.

#include <cstdlib>
#include <string>
#include <vector>

namespace calligo::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() { Restore(); }

  void Set(const char* name, const std::string& value) {
    Save(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Save(name);
    unsetenv(name);
  }
  // Undoes every change now (the destructor then has nothing left to do).
  void Restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had) {
        setenv(it->name, it->value.c_str(), 1);
      } else {
        unsetenv(it->name);
      }
    }
    saved_.clear();
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  void Save(const char* name) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
  }
  std::vector<Saved> saved_;
};

}  // namespace calligo::testing
