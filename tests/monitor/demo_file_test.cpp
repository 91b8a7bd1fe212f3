// The demo's caption file and its player. The file that ships with the
// program is read by the program's own reader and decoder: every line well
// formed, and the scene's captions come out as written, accents, special
// characters and music notes included. The player feeds a simulated board
// the file's caption pairs at their timecodes, and starts over at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/demo.h"
#include "display/board_protocol.h"
#include "forms/text.h"
#include "inputs/board_registers.h"
#include "line21/in_l21.h"
#include "line21/scc_reader.h"

namespace k21::app {
namespace {

const std::string kSourceFile = std::string(K21_SOURCE_DIR) + "/data/demo/demo.scc";
const std::string kInstalledFile = std::string(K21_PROGRAM_DIR) + "/demo/demo.scc";

// The decoder without windows.
class Host : public line21::DecoderHost {
 public:
  Integer l21Channel() const override { return 0; }
  line21::DecoderWindow* activeL21Window() override { return nullptr; }
};

struct Decoded {
  std::vector<std::string> pages;  // each swapped-in page, rows joined with "\n", UTF-8
  std::vector<std::string> lines;  // each roll-up line
  line21::SccCounters counters;
  std::int64_t lastMs = 0;
};

// The file byte by byte through the reader and the decoder, as a decoder
// box would deliver it (null bytes carry nothing and do not reach it).
Decoded decode(const std::string& path) {
  Decoded d;
  std::ifstream in(path, std::ios::binary);
  line21::SccReader reader(in);
  Host host;
  line21::InL21 l21(host);
  l21.initL21();
  line21::SccByte b;
  std::string out;
  while (reader.next(b)) {
    d.lastMs = b.timeMs;
    const Integer style = l21.FilterL21(std::string(1, static_cast<char>(b.value)), out);
    if (style == 1) {
      std::string page;
      for (Integer r = 1; r <= 15; ++r) {
        std::string row = l21.getExternalTextL21(r);
        if (row.empty()) continue;
        if (!page.empty()) page += '\n';
        page += cp1252ToUtf8(row);
      }
      d.pages.push_back(page);
    } else if (style == 3) {
      d.lines.push_back(cp1252ToUtf8(rtrimSpaces(out)));
    }
  }
  d.counters = reader.counters();
  return d;
}

// The program's music note, as the decoder writes it.
const std::string kNote = cp1252ToUtf8(std::string(1, display::kMusicNoteChar));

// A pop-on page as the file writes it: each row centred on 32 columns.
std::string page(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& r : rows) {
    const auto width = static_cast<int>(utf8ToCp1252(r).size());
    if (!out.empty()) out += '\n';
    out += std::string(static_cast<std::size_t>((32 - width) / 2), ' ') + r;
  }
  return out;
}

TEST(DemoFile, TheShippedFileIsWellFormedAndLastsAFewMinutes) {
  for (const std::string& path : {kSourceFile, kInstalledFile}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    std::string error;
    SccPlayer player(path, [] { return std::int64_t{0}; });
    EXPECT_TRUE(player.check(error)) << error;
    Decoded d = decode(path);
    EXPECT_EQ(d.counters.lineErrors, 0u);
    EXPECT_EQ(d.counters.parityErrors, 0u);
    EXPECT_EQ(d.counters.lateLines, 0u);
    EXPECT_GE(d.lastMs, 150'000);
    EXPECT_LE(d.lastMs, 300'000);
  }
  // The copy beside the program is the file itself.
  std::ifstream a(kSourceFile, std::ios::binary), b(kInstalledFile, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
            std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST(DemoFile, ItsCaptionsDecodeAsWritten) {
  Decoded d = decode(kSourceFile);
  // Pop-on captions, centred on the board's 32 columns; a clear is an empty page.
  const std::vector<std::string> firstPages = {
      page({kNote + " [SOFT ACCORDION MUSIC] " + kNote}),
      page({"[WAVES LAPPING AGAINST A HULL]"}),
      page({"THE NIGHT FERRY"}),
      "",
      page({"RENÉE:", "Is this the last ferry tonight?"}),
      page({"DECKHAND: The last one.", "Boarding in ten minutes, miss."}),
  };
  ASSERT_GE(d.pages.size(), firstPages.size());
  EXPECT_EQ(std::vector<std::string>(d.pages.begin(), d.pages.begin() + 6), firstPages);
  EXPECT_EQ(firstPages[0], "   " + kNote + " [SOFT ACCORDION MUSIC] " + kNote);

  auto has = [&](const std::vector<std::string>& rows) {
    return std::find(d.pages.begin(), d.pages.end(), page(rows)) != d.pages.end();
  };
  EXPECT_TRUE(has({"CLERK: That's £3.50.", "And 75¢ for the dog."}));
  EXPECT_TRUE(has({"SEÑOR IBÁÑEZ:", "¿Qué hora es?"}));
  EXPECT_TRUE(has({"IBÁÑEZ: ¡Vamos! The fog", "always comes at midnight."}));
  EXPECT_TRUE(has({"JÜRGEN: Coffee? The café", "closes in 1½ hours."}));
  EXPECT_TRUE(has({"RENÉE: Crème brûlée, if", "they still have it."}));
  EXPECT_TRUE(has({"JÜRGEN: They always say", "“tomorrow”."}));
  EXPECT_TRUE(has({"ZOË: Are you from São Tomé?"}));
  EXPECT_TRUE(has({"ZOË: My grandmother lived", "on Lindenstraße, in Zürich."}));
  EXPECT_TRUE(has({"ZOË: Every Sunday: apfelstrudel", "and à la mode, “for luck”."}));
  EXPECT_TRUE(has({"RENÉE: (LAUGHS) Fine.", "Everyone has a dog.", "Even me."}));
  EXPECT_EQ(d.pages.back(), "");  // the file ends with the board cleared
  EXPECT_EQ(d.pages[d.pages.size() - 2], page({"THE END"}));
  // 33 captions and clears, and the clear as the roll-up announcement starts.
  EXPECT_EQ(d.pages.size(), 34u);

  // The announcement rolls up line by line.
  EXPECT_EQ(d.lines, (std::vector<std::string>{
                         "CAPTAIN (OVER PA):",
                         "Good evening, and welcome",
                         "aboard the FerryLine® Aurora.",
                         "Tonight we sail at 40° north,",
                         "a crossing of about ninety",
                         "minutes. Sea-Calm™ tablets",
                         "are at the purser's desk.",
                         "Please keep the deck doors",
                         "closed after dark.",
                         "Thank you, and bon voyage.",
                     }));
}

// ---- the player ----

class TempFile {
 public:
  explicit TempFile(const std::string& text) {
    path_ = (std::filesystem::temp_directory_path() /
             ("k21_monitor_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".scc"))
                .string();
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

// The pairs a simulated board has been fed, read off it as the board
// window's read cycle does, one released cycle at a time.
std::vector<std::pair<int, int>> takePairs(inputs::SimulatedBoard& sim, inputs::SimulatedBoard::Board& b) {
  using namespace inputs::board;
  std::vector<std::pair<int, int>> out;
  inputs::BoardAddress a = DemoBoard::kAddress;
  while (b.pendingWords() > 0) {
    std::uint8_t status = 0;
    inputs::RegisterOffset o = kRegStatus;
    sim.AEC_PCTC_READ_1BYTE(status, o, a);
    if (!(status & kStatusDataReady)) break;
    std::uint32_t word = 0;
    o = kRegData[0];
    sim.AEC_PCTC_READ_4BYTES(word, o, a);
    out.emplace_back(wordFirst(word), wordSecond(word));
    std::uint8_t zero = 0;
    o = kRegAcknowledge;
    sim.AEC_PCTC_WRITE_1BYTE(zero, o, a);
  }
  return out;
}

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() { b.setRegister(inputs::board::kRegControl, inputs::board::kControlCapture); }
  void at(std::int64_t ms) {
    now = ms;
    player.feedDue(b);
  }

  // 00:00:10:00 is frame 300 (10010 ms); 00:00:12:00 is frame 360 (12012 ms).
  // The null word carries nothing; the word 4142 fails its parity check.
  TempFile file{
      "Scenarist_SCC V1.0\r\n\r\n"
      "00:00:10:00\t9420 9420 8080\r\n\r\n"
      "00:00:12:00\tc1c2 4142 c180\r\n"};
  std::int64_t now = 1000;
  SccPlayer player{file.path(), [this] { return now; }};
  inputs::SimulatedBoard sim;
  inputs::SimulatedBoard::Board& b = sim.addPciBoard(DemoBoard::kAddress);
};

TEST_F(PlayerTest, PairsAreFedAtTheirTimecodesAfterTheLeadIn) {
  using P = std::vector<std::pair<int, int>>;
  at(1000);  // the clock starts: the file's first pair plays 500 ms later
  EXPECT_EQ(player.pairsFed(), 0u);
  at(1499);
  EXPECT_EQ(player.pairsFed(), 0u);
  at(1500);
  EXPECT_EQ(takePairs(sim, b), (P{{0x14, 0x20}}));
  at(1532);
  EXPECT_EQ(player.pairsFed(), 1u);
  at(1534);  // one frame (33.4 ms) later
  EXPECT_EQ(takePairs(sim, b), (P{{0x14, 0x20}}));
  at(1500 + 2002 - 1);
  EXPECT_EQ(player.pairsFed(), 2u);
  // Two seconds of timecode later; the bad word's frame passes with nothing,
  // and an A padded with a null follows.
  at(1500 + 2002 + 67);
  EXPECT_EQ(takePairs(sim, b), (P{{0x41, 0x42}, {0x41, 0x00}}));
  EXPECT_EQ(player.counters().parityErrors, 1u);
  EXPECT_EQ(player.rounds(), 1);
}

TEST_F(PlayerTest, TheFileStartsOverAfterAPause) {
  // The last pair is due at 1500 + 2069 ms; the next round starts a pause
  // after it, and its pairs are due from then on as in the first.
  const std::int64_t lastDue = 1500 + 2069;
  at(1000);
  at(lastDue + SccPlayer::kLoopPauseMs - 1);
  EXPECT_EQ(player.pairsFed(), 4u);
  EXPECT_EQ(player.rounds(), 1);
  takePairs(sim, b);
  at(lastDue + SccPlayer::kLoopPauseMs);
  EXPECT_EQ(player.rounds(), 2);
  EXPECT_EQ(player.pairsFed(), 5u);
  EXPECT_EQ(takePairs(sim, b), (std::vector<std::pair<int, int>>{{0x14, 0x20}}));

  // Far behind (the machine slept): the round under way is fed up at once,
  // in order, and the next one starts now rather than all the missed ones.
  at(1'000'000);
  EXPECT_EQ(player.rounds(), 3);
  EXPECT_EQ(player.pairsFed(), 4u + 4u + 1u);
  at(1'000'000 + 34);
  EXPECT_EQ(player.pairsFed(), 4u + 4u + 2u);
}

TEST(Player, AFileThatCannotBePlayedIsReported) {
  std::string error;
  SccPlayer missing("/nonexistent/k21/demo.scc", [] { return std::int64_t{0}; });
  EXPECT_FALSE(missing.check(error));
  EXPECT_NE(error.find("/nonexistent/k21/demo.scc"), std::string::npos);

  TempFile notScc("just some text\r\n");
  SccPlayer wrong(notScc.path(), [] { return std::int64_t{0}; });
  EXPECT_FALSE(wrong.check(error));
  EXPECT_NE(error.find(notScc.path()), std::string::npos);
  // Played all the same, it feeds nothing and keeps going.
  inputs::SimulatedBoard sim;
  auto& b = sim.addPciBoard(DemoBoard::kAddress);
  wrong.feedDue(b);
  EXPECT_EQ(b.pendingWords(), 0u);
}

TEST(DemoParts, TheCaptionFileIsFoundBesideTheProgramOrInstalled) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("k21_demo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "bin");
  EXPECT_EQ(findDemoCaptionFile((root / "bin").string()), (root / "bin/demo/demo.scc").string());
  std::filesystem::create_directories(root / "share/kestrova21/demo");
  std::ofstream(root / "share/kestrova21/demo/demo.scc") << "x";
  EXPECT_EQ(findDemoCaptionFile((root / "bin").string()), (root / "share/kestrova21/demo/demo.scc").string());
  std::filesystem::create_directories(root / "bin/demo");
  std::ofstream(root / "bin/demo/demo.scc") << "x";
  EXPECT_EQ(findDemoCaptionFile((root / "bin").string()), (root / "bin/demo/demo.scc").string());
  std::filesystem::remove_all(root);
}

TEST(DemoParts, TheNullPortOpensAndSendsNothingAnywhere) {
  int setups = 0;
  NullSerialPortFactory factory([&] { ++setups; });
  auto port = factory.create(2);
  std::vector<Long> states;
  port->portStateChanged = [&](Long s) { states.push_back(s); };
  EXPECT_EQ(port->port(), 2);
  EXPECT_LT(port->portOpenState(), 1);
  port->openPort();
  EXPECT_GE(port->portOpenState(), 1);
  port->writeText("\x01\x20\x20\x20\x0F\x01");
  EXPECT_EQ(port->outputPending(), 0);
  EXPECT_EQ(static_cast<NullSerialPort&>(*port).discarded(), 6u);
  port->setupDialog();
  port->closePort();
  EXPECT_EQ(states, (std::vector<Long>{1, 0}));
  EXPECT_EQ(setups, 1);

  core::MemorySettingsStore store;
  seedDemoSettings(store);
  EXPECT_EQ(readInteger(store, "General", "InputFilterType", 1), 2);
  EXPECT_EQ(store.flushes, 0);
}

// `--demo-out DEVICE` is taken out of the arguments; without a device it is
// refused and the demo keeps the monitor only.
TEST(DemoParts, TheOutputLineIsTakenFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string device;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{"--demo"}, true, "", {"--demo"}},
      {{"--demo", "--demo-out", "/dev/ttyUSB1"}, true, "/dev/ttyUSB1", {"--demo"}},
      {{"--demo-out", "/dev/pts/7", "--demo"}, true, "/dev/pts/7", {"--demo"}},
      {{"--demo", "--demo-out"}, false, "", {"--demo"}},
      {{"--demo", "--demo-out", "--web", "8021"}, false, "", {"--demo", "--web", "8021"}},
      {{"--demo", "--demo-out", ""}, false, "", {"--demo", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    DemoOptions options;
    std::string why;
    EXPECT_EQ(takeDemoOptions(args, options, why), c.ok);
    EXPECT_EQ(options.boardDevice, c.device);
    EXPECT_EQ(args, c.left);
    EXPECT_EQ(why.empty(), c.ok) << why;
  }
}

// With an output line named, the output window's port (2) is a real port
// on it; every other port stays null. Without one, all are null.
TEST(DemoParts, OnlyTheOutputWindowsPortGoesToTheNamedLine) {
  for (const std::string device : {"", "/dev/k21-no-such-line"}) {
    SCOPED_TRACE(device);
    core::MemorySettingsStore store;
    DemoPortFactory factory(store, device);
    for (Long n : {1, 2, 3}) {
      auto port = factory.create(n);
      const bool null = dynamic_cast<NullSerialPort*>(port.get()) != nullptr;
      EXPECT_EQ(null, device.empty() || n != 2) << "port " << n;
      EXPECT_EQ(port->port(), n);
    }
    EXPECT_EQ(store.get("Devices", "COM2", "(none)"), device.empty() ? "(none)" : device);
  }
}

}  // namespace
}  // namespace k21::app
