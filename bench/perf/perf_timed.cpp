// How late the timed captions reach the board: the real kestrova21 on the
// offscreen platform plays the made-up feature film (tests/support/
// film_captions.h) from a SubRip file, chosen in its settings, Start
// pressed through Qt's keyboard input (tests/support/key_fifo.h), the
// board's line a pseudo-terminal read in a thread of its own. For each
// caption, the moment its page has wholly arrived is set against its time
// on the show clock counted from the key press; the same for the blank
// board at a caption's end. Goal: every one within one video frame (33 ms).
// With --relay, kestrova21-relay --realtime plays the file instead; its
// clock starts with the process, so the first caption (due at once, as
// --start is its time) is the anchor and the others are measured from it.
//
//   k21_perf_timed [--minutes M] [--start HH:MM:SS] [--relay] [--trace]
//
// --trace prints every change of the board and every state due, in ms from
// the start.
//
// Exit status 0 when the goal is met, 1 when not, 2 when it could not
// measure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/film_captions.h"
#include "tests/support/key_fifo.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timed_show.h"

using namespace k21::test_support;

namespace {

constexpr double kFrameMs = 33.3;

void report(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf("  %s: none\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * (ms.size() - 1) + 0.5))]; };
  std::printf("  %s: %zu, lateness median %.1f ms, 95th percentile %.1f ms, max %.1f ms, min %.1f ms\n", what,
              ms.size(), at(0.5), at(0.95), ms.back(), ms.front());
}

int fail(const std::string& why) {
  std::fprintf(stderr, "k21_perf_timed: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double minutes = 5;
  std::string start = "00:41:00";
  bool relay = false;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--minutes") && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--start") && i + 1 < argc) start = argv[++i];
    else if (!std::strcmp(argv[i], "--relay")) relay = true;
    else if (!std::strcmp(argv[i], "--trace")) trace = true;
    else return fail(std::string("unknown option ") + argv[i] + " (--minutes M, --start HH:MM:SS, --relay, --trace)");
  }
  const std::int64_t startMs = std::stoll(start.substr(0, 2)) * 3600000 + std::stoll(start.substr(3, 2)) * 60000 +
                               std::stoll(start.substr(6, 2)) * 1000;
  TempFolder dir("k21_perf_timed");
  const std::filesystem::path film = dir.path / "the_harbour_lights.srt";
  writeFile(film, filmAsSubRip());
  Pty board;
  if (!board.ok()) return fail("no pseudo-terminal");
  BoardWatch watch(board);
  KeyboardPipe keys;
  std::unique_ptr<Program> program;
  std::unique_ptr<Child> relayRun;
  ShowPlan plan;
  Clock::time_point began;
  const std::filesystem::path settings = dir.path / "settings.ini";
  if (relay) {
    writeFile(settings, devicesSection(missingDevice(), board.path()));
    began = Clock::now();
    relayRun = std::make_unique<Child>(
        std::vector<std::string>{K21_RELAY_PATH, "--in", film.string(), "--out", board.path(), "--realtime", "--start",
                                 start, "--no-startup-caption"},
        std::map<std::string, std::string>{{"KESTROVA21_SETTINGS", settings.string()}});
    if (!waitFor([&] { return !watch.changes().empty(); }, 20000)) return fail("the relay sent nothing");
    // The first caption is due at once: its page, wholly arrived, is the anchor.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    plan.start(settledStates(watch.changes(), kSettledMs, Clock::now()).front().at, startMs);
  } else {
    if (!keys.ok()) return fail("no named pipe for the keyboard at " + keys.path());
    writeFile(settings, "[General]\nInputFilterType=6\n\n" + devicesSection(missingDevice(), board.path()) +
                            "\n[TimedCaptions]\nFile=" + film.string() + "\nStartAt=" + start + "\nOffset=+0.000\n");
    program = std::make_unique<Program>(K21_PROGRAM_PATH, settings, std::vector<std::string>{},
                                        dir.path / "program.log",
                                        std::map<std::string, std::string>{{"QT_QPA_GENERIC_PLUGINS", keys.plugin()}});
    // Up once the welcome has settled on the board.
    if (!waitFor([&] {
          auto c = watch.changes();
          return !c.empty() && Clock::now() - c.back().at > std::chrono::seconds(2);
        }, 60000))
      return fail("the program showed nothing on the board");
    began = Clock::now();
    if (!keys.press(kLinuxKeyF5)) return fail("could not press F5");
    plan.start(began + (Clock::now() - began) / 2, startMs);
  }
  std::printf("timed captions, %s from %s for %.1f minutes (load average at the start %s)\n",
              relay ? "kestrova21-relay --realtime" : "kestrova21, Start pressed,", start.c_str(), minutes,
              [] {
                static char b[64] = "?";
                if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                  if (!std::fgets(b, sizeof b, f)) b[0] = 0;
                  std::fclose(f);
                }
                b[std::strcspn(b, "\n")] = 0;
                return b;
              }());
  std::fflush(stdout);
  const Clock::time_point end = plan.when(startMs + static_cast<std::int64_t>(minutes * 60000));
  std::this_thread::sleep_until(end);
  std::vector<BoardState> after;
  for (const BoardState& s : watch.changes())
    if (s.at >= began) after.push_back(s);
  if (trace) {
    for (const BoardState& s : after)
      std::printf("  %10.1f ms  %s\n", std::chrono::duration<double, std::milli>(s.at - began).count(), s.text().c_str());
    for (const ShowPlan::Due& d : plan.expected(end))
      std::printf("  due %10.1f ms  %s\n", std::chrono::duration<double, std::milli>(d.at - began).count(),
                  d.caption == kNoCaption ? "(blank)" : shownCaptions()[d.caption].text.c_str());
  }
  const ShowCheck check =
      compareShow(plan.expected(end - std::chrono::milliseconds(600)), settledStates(after, kSettledMs, end), 1000000, 1000000);
  for (const std::string& f : check.faults) std::printf("  fault: %s\n", f.c_str());
  report("captions", check.latenessMs);
  report("blank board at a caption's end", check.blankLatenessMs);
  std::vector<double> all = check.latenessMs;
  all.insert(all.end(), check.blankLatenessMs.begin(), check.blankLatenessMs.end());
  report("every board state", all);
  if (!check.faults.empty() || all.empty()) return 2;
  const double worst = *std::max_element(all.begin(), all.end());
  std::printf("  goal: every board state within one frame (%.1f ms): %s\n", kFrameMs, worst <= kFrameMs ? "met" : "missed");
  return worst <= kFrameMs ? 0 : 1;
}
