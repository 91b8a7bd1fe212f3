// Invariant checks of the fuzz targets: a broken invariant stops the run with
// a message, which the fuzzer records as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

#define K21_FUZZ_CHECK(cond)                                                             \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
