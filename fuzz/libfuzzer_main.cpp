// The libFuzzer entry of one harness program: the program holds exactly one
// registered target, named by FUZZ_TARGET_NAME.
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::FuzzFunction target = [] {
    fuzz::FuzzFunction f = fuzz::FindTarget(FUZZ_TARGET_NAME);
    if (!f) {
      std::fprintf(stderr, "no fuzz target \"%s\"\n", FUZZ_TARGET_NAME);
      std::abort();
    }
    return f;
  }();
  return target(data, size);
}
