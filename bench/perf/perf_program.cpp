// Whole-process figures of the real kestrova21: started on the offscreen
// platform with a settings file of its own, its decoder box port ("L21Port",
// COM1) and board port ("DWPort", COM2) mapped to two pseudo-terminals. This
// program is the decoder box on one and the LED board on the other.
//
//   k21_perf_program idle    [--seconds 30]
//       CPU time of the program (utime + stime from /proc/<pid>/stat) over
//       a quiet line while its capture loop runs, as a share of one core.
//   k21_perf_program latency [--samples 500]
//       Captions sent as a decoder box sends them (a pair of bytes a frame):
//       the time from the end-of-caption pair written to the decoder box line
//       to the first byte of the board's repaint readable on the board line.
//   k21_perf_program baseline [--samples 500]
//       The same with a child that only echoes in place of the program: the
//       share of the pseudo-terminals and of the machine's scheduling.
//   k21_perf_program burst   [--samples 50]
//       1023 bytes of decoder box traffic written at once: time until the
//       last frame of the board's repaint has arrived.
//   k21_perf_program show    [--hours 3] [--speed 200]
//       Hours of caption traffic replayed at `speed` times the decoder
//       box's pace; resident memory sampled all along.
//
// Options common to all: --program PATH (default: the kestrova21 built
// beside this program). Every mode prints its figures and ends with status
// 0 when they meet the goal, 1 when they do not, 2 when it could not measure.
// K21_PERF_SAMPLES=1 prints every latency sample on standard error;
// K21_PERF_TRACE=1 prints what arrives on the board line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/line21/caption_traffic.h"
#include "bench/perf/pty_rig.h"
#include "display/board_emulator.h"

#ifndef K21_PROGRAM_PATH
#define K21_PROGRAM_PATH "kestrova21"
#endif

namespace k21::perf {
namespace {

struct Options {
  std::string mode;
  std::string program = K21_PROGRAM_PATH;
  double seconds = 30;
  int samples = -1;
  double hours = 3;
  double speed = 200;
};

constexpr int kCouldNotMeasure = 2;

// The program on its two lines, with the board emulator reading the board's.
class Rig {
 public:
  explicit Rig(const Options& o) : options_(o) {}

  // Starts the program and waits through its splash until the Line-21 port
  // is open and the startup caption is on the board.
  bool start() {
    if (!in.ok() || !out.ok()) return fail("no pseudo-terminal");
    const auto settings = dir.path / "settings.ini";
    FILE* f = std::fopen(settings.c_str(), "w");
    if (!f) return fail("cannot write " + settings.string());
    const std::string text = lineSettings(in.path(), out.path());
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    program = std::make_unique<ProgramProcess>(options_.program, settings);
    if (!until([&] { return program->hasOpen(in.path()) || !program->running(); }, 60000))
      return fail("the program did not open its Line-21 port");
    if (!program->running()) return fail("the program ended at start-up");
    if (!until([&] { return board.reflectorTrimmed().find("Welcome") != std::string::npos; }, 10000))
      return fail("no startup caption on the board");
    // The window empties its port's buffers just after the open.
    settle(1000);
    return true;
  }

  // In place of the program: a child that reads the decoder box line and,
  // for each end-of-caption pair, writes a board frame at once. What the
  // latency measured with it shows is the lines' and the machine's share.
  bool startEcho() {
    if (!in.ok() || !out.ok()) return fail("no pseudo-terminal");
    echo_ = ::fork();
    if (echo_ == 0) {
      const int r = ::open(in.path().c_str(), O_RDONLY | O_NOCTTY);
      const int w = ::open(out.path().c_str(), O_WRONLY | O_NOCTTY);
      const std::string frame = "\x01 1\x01";
      unsigned char last = 0, buf[256];
      for (;;) {
        const ssize_t n = ::read(r, buf, sizeof buf);
        if (n <= 0) ::_exit(0);
        for (ssize_t i = 0; i < n; ++i) {
          if (last == 0x14 && buf[i] == 0x2F && ::write(w, frame.data(), frame.size()) < 0) ::_exit(1);
          last = buf[i];
        }
      }
    }
    return echo_ > 0;
  }
  ~Rig() {
    if (echo_ > 0) {
      ::kill(echo_, SIGKILL);
      ::waitpid(echo_, nullptr, 0);
    }
  }

  void pull() {
    std::string got = out.take();
    if (!got.empty() && std::getenv("K21_PERF_TRACE")) {
      std::string shown;
      for (unsigned char c : got) shown += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
      std::fprintf(stderr, "%.3f board: %s\n", msBetween(traceStart_, Clock::now()) / 1000.0, shown.c_str());
    }
    if (!got.empty()) {
      lastOutput = Clock::now();
      outputBytes += got.size();
      board.feed(got);
    }
  }
  // Reads the board line until cond holds or ms pass.
  bool until(const std::function<bool()>& cond, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      pull();
      if (cond()) return true;
      if (Clock::now() >= end) return false;
      out.waitReadable(10);
    }
  }
  // Reads the board line until nothing has come for ms.
  void settle(int ms) {
    for (;;) {
      if (!out.waitReadable(ms)) return;
      pull();
    }
  }
  bool fail(const std::string& why) {
    std::fprintf(stderr, "k21_perf_program: %s\n", why.c_str());
    return false;
  }

  TempFolder dir{"k21_perf"};
  Pty in;   // the decoder box's line
  Pty out;  // the LED board's line
  display::BoardEmulator board;
  std::unique_ptr<ProgramProcess> program;
  Clock::time_point lastOutput;
  std::uint64_t outputBytes = 0;

 private:
  Options options_;
  pid_t echo_ = -1;
  Clock::time_point traceStart_ = Clock::now();
};

void printHeader(const char* what) {
  std::printf("%s (load average %s, %u CPUs)\n", what, loadAverage().c_str(),
              std::thread::hardware_concurrency());
}

void printSummary(const char* unit, const Summary& s) {
  std::printf("  samples %zu  median %.3f %s  p99 %.3f %s  min %.3f  max %.3f  mean %.3f\n", s.count, s.median,
              unit, s.p99, unit, s.min, s.max, s.mean);
}

// ---- idle ----
int idle(const Options& o) {
  Rig rig(o);
  if (!rig.start()) return kCouldNotMeasure;
  // Let start-up work finish (panes drawn, timers settled).
  rig.settle(2000);
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  const std::uint64_t before = rig.program->cpuTicks();
  const std::uint64_t boardBefore = rig.outputBytes;
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  const std::uint64_t after = rig.program->cpuTicks();
  const double wall = msBetween(t0, Clock::now()) / 1000.0;
  rig.pull();
  const std::uint64_t boardBytes = rig.outputBytes - boardBefore;
  const double cpu = static_cast<double>(after - before) / static_cast<double>(ticksPerSecond);
  const double share = 100.0 * cpu / wall;
  printHeader("Idle: kestrova21 with its capture loop running on a quiet Line-21 line");
  std::printf("  CPU %.3f s over %.1f s = %.3f%% of one core (goal < 0.5%%); %llu board bytes meanwhile\n", cpu,
              wall, share, static_cast<unsigned long long>(boardBytes));
  return share < 0.5 ? 0 : 1;
}

// ---- latency ----

// A decoder box sends one pair of bytes a frame, 29.97 frames a second,
// null pairs in frames without captions.
constexpr std::chrono::nanoseconds kFrame{1'001'000'000 / 30};

// Sends `pairs` (an even number of bytes) at the box's pace from frame
// `next` on, reading the board line meanwhile; returns the time the last
// pair was written.
Clock::time_point sendPaced(Rig& rig, const std::string& pairs, Clock::time_point& next) {
  Clock::time_point sent = next;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    for (;;) {
      const auto now = Clock::now();
      if (now >= next) break;
      const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count());
      if (ms >= 2 && rig.out.waitReadable(ms - 1)) rig.pull();
      else if (ms < 2) std::this_thread::sleep_until(next);
    }
    rig.in.send(std::string_view(pairs).substr(i, 2));
    sent = Clock::now();
    next += kFrame;
  }
  return sent;
}

int latency(const Options& o, bool echo) {
  Rig rig(o);
  if (!(echo ? rig.startEcho() : rig.start())) return kCouldNotMeasure;
  const int n = o.samples > 0 ? o.samples : 500;
  std::vector<double> samples;
  int wrong = 0, strays = 0, late = 0;
  auto next = Clock::now();
  for (int i = 0; i < n; ++i) {
    const std::string top = "CAPTION " + std::to_string(i);
    const std::string bottom = i % 2 ? "ON TWO ROWS" : "AND MORE";
    std::string body = cc::popOnBody({top, bottom});
    if (body.size() % 2) body.push_back('\0');
    sendPaced(rig, body, next);
    // The body fills the memory nobody sees: the board stays quiet.
    rig.pull();
    const std::uint64_t quiet = rig.outputBytes;
    // The end-of-caption pair; the clock runs from its last byte written.
    const auto t0 = sendPaced(rig, cc::pair(0x14, 0x2F), next);
    if (rig.outputBytes != quiet) ++strays;
    const bool came = rig.out.waitReadable(1000);
    const auto t1 = Clock::now();
    if (!came) ++late;
    else samples.push_back(msBetween(t0, t1));
    // The box's repeat of the pair (ignored by the decoder), then null
    // frames until the next caption.
    sendPaced(rig, cc::pair(0x14, 0x2F) + std::string(2 * 8, '\0'), next);
    if (!echo && rig.board.reflectorTrimmed() != top + "\n" + bottom + "\n") ++wrong;
  }
  rig.settle(50);
  if (std::getenv("K21_PERF_SAMPLES"))
    for (double v : samples) std::fprintf(stderr, "%.3f\n", v);
  const Summary s = summarize(samples);
  printHeader(echo ? "Latency of the lines alone: end-of-caption pair in -> a frame out from a child that only echoes"
                   : "Latency: end-of-caption pair in on the decoder box line -> first byte of the repaint out");
  std::printf("  captions sent at the decoder box's pace (one pair of bytes a frame)\n");
  printSummary("ms", s);
  std::printf("  goal < 2 ms; %d repaints not as sent, %d outputs before the end of a caption, %d without a repaint\n",
              wrong, strays, late);
  return s.p99 < 2.0 && wrong == 0 && late == 0 ? 0 : 1;
}

// ---- burst ----

int burst(const Options& o) {
  Rig rig(o);
  if (!rig.start()) return kCouldNotMeasure;
  const int n = o.samples > 0 ? o.samples : 50;
  std::vector<double> samples;
  int wrong = 0;
  for (int i = 0; i < n; ++i) {
    const std::vector<std::string> last = {"LAST OF BURST " + std::to_string(i), "ALL SHOWN"};
    const std::string want = last[0] + "\n" + last[1] + "\n";
    const std::string bytes = cc::burst1023(i, last);
    if (bytes.size() != 1023) {
      rig.fail("burst is not 1023 bytes");
      return kCouldNotMeasure;
    }
    rig.settle(50);
    const auto t0 = Clock::now();
    rig.in.send(bytes);
    const auto sent = Clock::now();
    if (!rig.until([&] { return rig.board.reflectorTrimmed() == want; }, 5000)) ++wrong;
    // The repaint of the last caption may still be arriving: its end is the
    // last byte before the line goes quiet.
    rig.settle(50);
    samples.push_back(msBetween(t0, rig.lastOutput));
    if (msBetween(t0, sent) > 50) std::printf("  (burst %d took %.1f ms to write)\n", i, msBetween(t0, sent));
  }
  const Summary s = summarize(samples);
  printHeader("Burst: 1023 bytes written at once on the decoder box line -> last byte of the last repaint out");
  printSummary("ms", s);
  std::printf("  goal < 100 ms; %d bursts whose last caption did not reach the board\n", wrong);
  return s.max < 100.0 && wrong == 0 ? 0 : 1;
}

// ---- show ----
int show(const Options& o) {
  Rig rig(o);
  if (!rig.start()) return kCouldNotMeasure;
  rig.settle(1000);
  const long startRss = rig.program->rssKiB();
  bench::TrafficMix mix;
  mix.seconds = o.hours * 3600;
  const std::vector<std::uint8_t> traffic = bench::captionTraffic(mix);
  const std::string bytes(traffic.begin(), traffic.end());
  // The traffic at `speed` times the decoder box's pace, in slices of 10 ms.
  // The program takes bytes from the line as fast as they come and keeps
  // what it has not drained yet, so a rate above what it drains would
  // measure that backlog instead of the program.
  const double rate = o.speed * 30000.0 / 1001.0 * 2.0;  // bytes a second
  printHeader("Memory over a show: caption traffic replayed at high speed");
  std::printf("  %.1f hours of traffic, %zu bytes, at %.0fx real time (%.0f bytes/s); RSS after start-up %ld KiB\n",
              o.hours, bytes.size(), o.speed, rate, startRss);

  // Samples every twentieth of the stream; the first tenth fills the
  // history panes to their limit, so growth counts from there.
  std::vector<long> rss;
  std::size_t done = 0;
  const std::size_t step = bytes.size() / 20;
  std::size_t nextSample = step;
  const auto t0 = Clock::now();
  while (done < bytes.size()) {
    const double elapsed = msBetween(t0, Clock::now()) / 1000.0;
    const auto due = std::min(bytes.size(), static_cast<std::size_t>(elapsed * rate) + 1);
    if (due > done) done += rig.in.sendSome(std::string_view(bytes).substr(done, due - done));
    rig.pull();
    if (done >= nextSample || done == bytes.size()) {
      rss.push_back(rig.program->rssKiB());
      nextSample += step;
    }
    pollfd p{rig.out.master(), POLLIN, 0};
    ::poll(&p, 1, 10);
    if (!rig.program->running()) {
      rig.fail("the program ended during the show");
      return kCouldNotMeasure;
    }
  }
  // The program drains what the line still holds; then the roll-up flush
  // (5 s after the last line) and the panes' last drawing.
  rig.settle(500);
  const double seconds = msBetween(t0, rig.lastOutput) / 1000.0;
  std::vector<long> after;
  for (int i = 0; i < 10; ++i) {
    rig.settle(0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    after.push_back(rig.program->rssKiB());
  }
  const long endRss = after.back();
  long peak = 0;
  for (long r : rss) peak = std::max(peak, r);
  std::printf("  replayed in %.1f s (%.0f bytes/s, %.0fx real time); board bytes %llu\n", seconds,
              static_cast<double>(bytes.size()) / seconds, mix.seconds / seconds,
              static_cast<unsigned long long>(rig.outputBytes));
  std::printf("  RSS KiB at each twentieth:");
  for (long r : rss) std::printf(" %ld", r);
  std::printf("\n  RSS KiB each second after the stream:");
  for (long r : after) std::printf(" %ld", r);
  std::printf("\n  RSS at end %ld KiB, peak sampled %ld KiB, VmHWM %ld KiB\n", endRss, peak, rig.program->peakRssKiB());
  const long base = rss.size() > 1 ? rss[1] : startRss;
  const long growth = endRss - base;
  std::printf("  growth from the first tenth to the end: %ld KiB (goal < 2048 KiB); from start-up: %ld KiB\n",
              growth, endRss - startRss);
  return growth < 2048 ? 0 : 1;
}

bool parse(int argc, char** argv, Options& o) {
  if (argc < 2) return false;
  o.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--program") o.program = v;
    else if (k == "--seconds") o.seconds = std::atof(v.c_str());
    else if (k == "--samples") o.samples = std::atoi(v.c_str());
    else if (k == "--hours") o.hours = std::atof(v.c_str());
    else if (k == "--speed") o.speed = std::atof(v.c_str());
    else return false;
  }
  return (argc % 2) == 0;
}

}  // namespace
}  // namespace k21::perf

int main(int argc, char** argv) {
  using namespace k21::perf;
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: k21_perf_program idle|latency|baseline|burst|show [--program PATH] [--seconds S] "
                 "[--samples N] [--hours H] [--speed X]\n");
    return kCouldNotMeasure;
  }
  if (o.mode == "idle") return idle(o);
  if (o.mode == "latency") return latency(o, false);
  if (o.mode == "baseline") return latency(o, true);
  if (o.mode == "burst") return burst(o);
  if (o.mode == "show") return show(o);
  std::fprintf(stderr, "k21_perf_program: unknown mode %s\n", o.mode.c_str());
  return kCouldNotMeasure;
}
