// End-to-end helpers: pseudo-terminals standing in for the decoder box's
// and the LED board's serial lines, a settings file for the program, and
// the board emulator reading what the output line carries. The pieces live
// in tests/support/; these are their names in the end-to-end tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/board_line.h"
#include "tests/support/caption_bytes.h"
#include "tests/support/deadline.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace k21::e2e {

using test_support::BoardReader;
using test_support::Clock;
using test_support::Pty;
using test_support::TempFolder;
using test_support::writeFile;
namespace cc = test_support::cc;

// Repeats step() until done() holds or ms have passed.
inline bool waitFor(const std::function<bool()>& done, int ms, const std::function<void()>& step) {
  return test_support::waitFor(done, ms, step);
}

}  // namespace k21::e2e
