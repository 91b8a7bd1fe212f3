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

inline std::uint8_t withOddParity(std::uint8_t b) {
  int ones = 0;
  for (int i = 0; i < 7; ++i) ones += (b >> i) & 1;
  return static_cast<std::uint8_t>(ones % 2 == 0 ? b | 0x80 : b);
}

// Channel-1 codes, as (first, second) byte.
struct Code {
  int first, second;
};
inline constexpr Code RCL{0x14, 0x20}, BS{0x14, 0x21}, RU2{0x14, 0x25}, RU3{0x14, 0x26}, EDM{0x14, 0x2C},
    CR{0x14, 0x2D}, ENM{0x14, 0x2E}, EOC{0x14, 0x2F};
// Preamble address codes, column 1.
inline constexpr Code Row13{0x13, 0x70}, Row14{0x14, 0x50}, Row15{0x14, 0x70};
// Special characters.
inline constexpr Code Note{0x11, 0x37}, Registered{0x11, 0x30}, Degree{0x11, 0x31};

// Caption lines of words (one frame each), written as an .scc file or as
// the raw bytes a decoder box sends.
class Captions {
 public:
  // A new .scc line at the timecode.
  Captions& at(std::string timecode) {
    lines_.push_back({std::move(timecode), {}});
    return *this;
  }
  // A control code, sent twice as the standard asks.
  Captions& code(Code c) {
    word(c.first, c.second);
    word(c.first, c.second);
    return *this;
  }
  Captions& text(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); i += 2)
      word(static_cast<unsigned char>(t[i]), i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0);
    return *this;
  }
  Captions& word(int a, int b) {
    lines_.back().words.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)});
    return *this;
  }
  std::string scc() const {
    std::string out = "Scenarist_SCC V1.0\n";
    for (const Line& l : lines_) {
      out += "\n" + l.timecode + "\t";
      for (std::size_t i = 0; i < l.words.size(); ++i) {
        char w[8];
        std::snprintf(w, sizeof w, "%s%02x%02x", i ? " " : "", withOddParity(l.words[i].first),
                      withOddParity(l.words[i].second));
        out += w;
      }
      out += "\n";
    }
    return out;
  }
  // The 7-bit bytes, padding nulls left out.
  std::string bytes() const {
    std::string out;
    for (const Line& l : lines_)
      for (const Word& w : l.words)
        for (std::uint8_t b : {w.first, w.second})
          if (b != 0) out += static_cast<char>(b);
    return out;
  }

 private:
  struct Word {
    std::uint8_t first, second;
  };
  struct Line {
    std::string timecode;
    std::vector<Word> words;
  };
  std::vector<Line> lines_;
};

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
