#pragma once
// The one seed of a test process's random tests. Every random test takes it
// from here, so a failure seen once can be replayed: the seed is printed the
// first time it is asked for, and CALLIGO_TEST_SEED=N sets it.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>

namespace calligo::testing {

// CALLIGO_TEST_SEED when set to a number, else a fresh random seed; the same
// value for the whole process, printed once.
inline uint32_t TestSeed() {
  static const uint32_t seed = [] {
    const char* fixed = std::getenv("CALLIGO_TEST_SEED");
    char* end = nullptr;
    const unsigned long value = fixed != nullptr ? std::strtoul(fixed, &end, 10) : 0;
    const uint32_t chosen = fixed != nullptr && *fixed != '\0' && *end == '\0'
                                ? static_cast<uint32_t>(value)
                                : std::random_device{}();
    std::cout << "[ seed     ] CALLIGO_TEST_SEED=" << chosen << "\n";
    return chosen;
  }();
  return seed;
}

}  // namespace calligo::testing
