// The far ends of the program's serial lines for whole-process measurements:
// pseudo-terminals standing in for the decoder box and the LED board, the
// real program started on them with a settings file of its own, and what
// /proc says about the program (open devices, CPU time, resident memory).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace k21::perf {

using Clock = std::chrono::steady_clock;

inline double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// One pseudo-terminal: this side holds the master, the program opens the
// slave by its path. The slave stays open here too, in raw mode, so the line
// keeps its settings while the program is not attached.
class Pty {
 public:
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }
  int master() const { return master_; }

  // Writes all of `bytes`, waiting for room as needed.
  void send(std::string_view bytes);
  // Writes what fits now; returns how much.
  std::size_t sendSome(std::string_view bytes);
  // Everything that has arrived, without waiting.
  std::string take();
  // Waits up to ms (-1: no limit) for the master to become readable.
  bool waitReadable(int ms);

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// A fresh folder under the system's temporary folder, removed at the end.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const std::string& name);
  ~TempFolder();
};

// The program, started on the offscreen platform with KESTROVA21_SETTINGS
// naming `settings`; killed at the end.
class ProgramProcess {
 public:
  ProgramProcess(const std::string& program, const std::filesystem::path& settings);
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running() const;
  // The program has `device` open.
  bool hasOpen(const std::string& device) const;
  // utime + stime in clock ticks, from /proc/<pid>/stat.
  std::uint64_t cpuTicks() const;
  // VmRSS and VmHWM in KiB, from /proc/<pid>/status.
  long rssKiB() const;
  long peakRssKiB() const;

 private:
  pid_t pid_ = -1;
};

// Settings for the program with the Line-21 decoder box window as the input
// filter, "L21Port" on COM1 and "DWPort" on COM2, mapped to the two lines.
std::string lineSettings(const std::string& inDevice, const std::string& outDevice);

// Caption bytes as a decoder box sends them (channel 1, control pairs twice).
namespace cc {
std::string pair(int a, int b);
std::string ctrl(int a, int b);
std::string RCL();
std::string ENM();
std::string EDM();
std::string EOC();
std::string RU3();
std::string CR();
std::string PAC(int row);
// RCL ENM, a preamble and text per row (bottom rows), without the EOC.
std::string popOnBody(const std::vector<std::string>& rows);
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
