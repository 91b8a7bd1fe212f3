// What the tools' tests share: running the real executables as processes,
// a scratch folder with its own settings file, caption streams written as
// .scc text or raw Line-21 bytes, and the board read back from frames.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "display/board_emulator.h"
#include "tests/support/process.h"
#include "tests/support/scc_captions.h"
#include "tests/support/temp_folder.h"

namespace k21::tools::testing {

inline const std::string kRelay = K21_RELAY_PATH;
inline const std::string kBoard = K21_BOARD_PATH;
inline const std::string kFixtures = K21_TOOLS_FIXTURES;

// The tools run as processes with their standard streams on pipes
// (tests/support/process.h).
using test_support::Outcome;
using Process = test_support::Child;

// A scratch folder per test, with the settings file the tools are pointed at.
class Scratch {
 public:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, std::string_view content) const {
    std::ofstream f(path(name), std::ios::binary);
    f.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path(name);
  }
  std::string read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  std::string settingsPath() const { return path("settings.ini"); }
  std::map<std::string, std::string> env() const { return {{"KESTROVA21_SETTINGS", settingsPath()}}; }

  Outcome run(std::vector<std::string> argv, std::string input = {}) const {
    Process p(argv, env());
    return p.finish(std::move(input));
  }
  Outcome relay(std::vector<std::string> args, std::string input = {}) const {
    args.insert(args.begin(), kRelay);
    return run(std::move(args), std::move(input));
  }
  Outcome board(std::vector<std::string> args, std::string input = {}) const {
    args.insert(args.begin(), kBoard);
    return run(std::move(args), std::move(input));
  }
  // A shell pipeline, the tools named by their paths.
  Outcome shell(const std::string& command) const { return run({"/bin/sh", "-c", command}); }

 private:
  test_support::TempFolder folder_{"k21-tools"};
  const std::filesystem::path& dir_ = folder_.path;
};

// ---- caption streams ----

// Caption lines written as .scc text or raw bytes (tests/support/scc_captions.h).
using namespace test_support::scc;

// ---- the board ----

// "|row|" lines and an empty line, as kestrova21-board prints a board.
inline std::string block(std::initializer_list<std::string_view> rows) {
  std::string out;
  for (std::string_view r : rows) {
    std::string row(r);
    // Pad to 32 columns, counting the UTF-8 characters.
    std::size_t chars = 0;
    for (unsigned char c : row)
      if ((c & 0xC0) != 0x80) ++chars;
    if (chars < 32) row.append(32 - chars, ' ');
    out += "|" + row + "|\n";
  }
  return out + "\n";
}

inline const std::string kBlankBoard = block({"", "", ""});

// The frames of a stream read in this process (for frame-level checks).
inline std::vector<display::BoardFrame> framesOf(std::string_view bytes) {
  display::BoardEmulator b;
  b.recordFrames = true;
  b.feed(bytes);
  return b.frames();
}

}  // namespace k21::tools::testing
