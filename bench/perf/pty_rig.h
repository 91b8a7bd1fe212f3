// The far ends of the program's serial lines for whole-process measurements:
// pseudo-terminals standing in for the decoder box and the LED board, the
// real program started on them with a settings file of its own (both from
// tests/support/), and what /proc says about the program (CPU time,
// resident memory).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/caption_bytes.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace k21::perf {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The pseudo-terminals and the temporary folder are the tests' own
// (tests/support/): this side holds the master, the program opens the slave.
using test_support::Pty;
using test_support::TempFolder;

// The program, started on the offscreen platform with KESTROVA21_SETTINGS
// naming `settings` (its output in program.log beside the settings); killed
// at the end.
class ProgramProcess : public test_support::Program {
 public:
  ProgramProcess(const std::string& program, const std::filesystem::path& settings)
      : test_support::Program(program, settings, {}, settings.parent_path() / "program.log") {}
  // utime + stime in clock ticks, from /proc/<pid>/stat.
  std::uint64_t cpuTicks() const;
  // VmRSS and VmHWM in KiB, from /proc/<pid>/status.
  long rssKiB() const;
  long peakRssKiB() const;
};

using test_support::lineSettings;

// Caption bytes as a decoder box sends them (channel 1, control pairs twice).
namespace cc {
using namespace test_support::cc;
// 1023 bytes as a decoder box sends them in a burst: pop-on captions with
// null bytes between them, the last one (rows `last`) ending the burst with
// its end-of-caption pairs.
std::string burst1023(int index, const std::vector<std::string>& last);
}  // namespace cc

// Order statistics of a set of samples.
struct Summary {
  double median = 0, p99 = 0, min = 0, max = 0, mean = 0;
  std::size_t count = 0;
};
Summary summarize(std::vector<double> samples);

// The load averages from /proc/loadavg ("0.12 0.20 0.31").
std::string loadAverage();

}  // namespace k21::perf
