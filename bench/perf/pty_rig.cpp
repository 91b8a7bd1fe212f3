/*
 * Reads a process's CPU time and memory from /proc, builds byte bursts of a fixed length and
 * reduces samples to order statistics. Each /proc reader opens its file anew and keeps no state,
 * so CPU use over a period is the difference of two calls. An unreadable file gives a fallback
 * value, not an error.
 */
#include "bench/perf/pty_rig.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>

namespace k21::perf {

std::uint64_t ProgramProcess::cpuTicks() const {
  std::ifstream f("/proc/" + std::to_string(pid()) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name is in parentheses and may hold blanks: fields are
  // counted from the last ')'. utime and stime are fields 14 and 15.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // Skips the parenthesis and the blank after it, so the first word read is field 3.
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

namespace {
long statusKiB(pid_t pid, const std::string& key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    // The match must start the line; stol skips the blanks before the number and stops at the
    // unit.
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}
}  // namespace

long ProgramProcess::rssKiB() const { return statusKiB(pid(), "VmRSS"); }
long ProgramProcess::peakRssKiB() const { return statusKiB(pid(), "VmHWM"); }

namespace cc {
std::string burst1023(int index, const std::vector<std::string>& last) {
  const std::string tail = popOnBody(last) + EOC();
  std::string head;
  int k = 0;
  for (;;) {
    const std::string caption =
        popOnBody({"BURST " + std::to_string(index), "FILLER " + std::to_string(k++)}) + EOC() + std::string(8, '\0');
    if (head.size() + caption.size() + tail.size() > 1023) break;
    head += caption;
  }
  // The leftover nulls go before the tail, so the burst still ends with its end-of-caption pairs.
  head += std::string(1023 - head.size() - tail.size(), '\0');
  return head + tail;
}
}  // namespace cc

Summary summarize(std::vector<double> samples) {
  Summary s;
  s.count = samples.size();
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    // Nearest rank.
    auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    // Ranks count from 1: for 50 samples p99 is ceil(49.5) = 50, the largest one.
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
  };
  s.median = at(0.5);
  s.p99 = at(0.99);
  s.min = samples.front();
  s.max = samples.back();
  s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
  return s;
}

std::string loadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace k21::perf
