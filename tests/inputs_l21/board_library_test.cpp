// The board library port: the no-board stand-in, the simulated board's
// pacing, and the run-time loader over a shared library of our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/settings_store.h"
#include "inputs/board_loader.h"
#include "inputs/board_registers.h"
#include "inputs/board_simulated.h"
#include "tests/inputs_l21/l21_fixture.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <sys/stat.h>
#endif

namespace k21::inputs::testing {
namespace {

using namespace board;

TEST(NoBoardLibrary, FindsNoBoardAnywhere) {
  NoBoardLibrary lib;
  for (BoardAddress a : kProbeAddresses) {
    BoardAddress probe = a;
    EXPECT_EQ(lib.AEC_PCTC_CHECK_BOARD(probe), kBoardNone);
  }
  std::uint8_t b = 7;
  std::uint32_t w = 7;
  RegisterOffset o = kRegStatus;
  BoardAddress a = 0x300;
  lib.AEC_PCTC_READ_1BYTE(b, o, a);
  lib.AEC_PCTC_READ_4BYTES(w, o, a);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(w, 0u);
}

TEST(BoardWords, CaptionWordCarriesOddParityAndTheCaptionTag) {
  EXPECT_EQ(withOddParity(0x48), 0xC8);  // two ones: parity bit set
  EXPECT_EQ(withOddParity(0x41), 0xC1);
  EXPECT_EQ(withOddParity(0x40), 0x40);  // one: already odd
  EXPECT_EQ(withOddParity(0x00), 0x80);
  const std::uint32_t w = captionWord('H', 'A');
  EXPECT_EQ(w, 0xC000C1C8u);
  EXPECT_EQ(wordTag(w), kTagCaptionPair);
  EXPECT_EQ(wordFirst(w), 'H');
  EXPECT_EQ(wordSecond(w), 'A');
}

// One read cycle done by hand: status, data words, release.
std::string readCycle(SimulatedBoard& sim, BoardAddress address) {
  std::string got;
  std::uint8_t v = 0;
  RegisterOffset o = kRegStatus;
  sim.AEC_PCTC_READ_1BYTE(v, o, address);
  if ((v & kStatusDataReady) == 0) return got;
  for (RegisterOffset reg : kRegData) {
    std::uint32_t w = 0;
    RegisterOffset r = reg;
    sim.AEC_PCTC_READ_4BYTES(w, r, address);
    if ((w & kWordNew) && wordTag(w) == kTagCaptionPair) {
      got += static_cast<char>(wordFirst(w));
      got += static_cast<char>(wordSecond(w));
    }
  }
  std::uint8_t zero = 0;
  o = kRegAcknowledge;
  sim.AEC_PCTC_WRITE_1BYTE(zero, o, address);
  return got;
}

void startCapture(SimulatedBoard::Board& b) {
  b.setRegister(kRegControl, kControlCapture);
}

TEST(SimulatedBoard, NoDataBeforeCaptureIsSwitchedOn) {
  SimulatedBoard sim;
  auto& b = sim.addPciBoard(0x300);
  b.feedPair('H', 'I');
  EXPECT_EQ(readCycle(sim, 0x300), "");
  EXPECT_EQ(b.pendingWords(), 1u);
  startCapture(b);
  EXPECT_EQ(readCycle(sim, 0x300), "HI");
}

TEST(SimulatedBoard, OnePairPerReadCycleByDefault) {
  SimulatedBoard sim;
  auto& b = sim.addPciBoard(0x300);
  startCapture(b);
  b.feedBytes("ABCDE");
  EXPECT_EQ(readCycle(sim, 0x300), "AB");
  EXPECT_EQ(readCycle(sim, 0x300), "CD");
  EXPECT_EQ(readCycle(sim, 0x300), std::string("E\0", 2));
  EXPECT_EQ(readCycle(sim, 0x300), "");
}

TEST(SimulatedBoard, PerFramePacingLatchesUpToFourAndLosesNothing) {
  SimulatedBoard sim;
  std::int64_t now = 1000;
  auto& b = sim.addPciBoard(0x300);
  startCapture(b);
  sim.pacePerFrame([&] { return now; }, 10.0);
  b.feedBytes("aabbccddeeff");
  EXPECT_EQ(readCycle(sim, 0x300), "");  // no frame yet
  now += 10;
  EXPECT_EQ(readCycle(sim, 0x300), "aa");
  now += 55;  // five frames pass unread: four words fill, one pair waits
  EXPECT_EQ(readCycle(sim, 0x300), "bbccddee");
  EXPECT_EQ(b.pendingWords(), 1u);
  now += 10;
  EXPECT_EQ(readCycle(sim, 0x300), "ff");
}

TEST(SimulatedBoard, NullPairsWhenIdleIfAsked) {
  SimulatedBoard sim;
  auto& b = sim.addPciBoard(0x300);
  startCapture(b);
  b.nullsWhenIdle = true;
  EXPECT_EQ(readCycle(sim, 0x300), std::string(2, '\0'));
}

// A board library asked for and not usable: the board window, where the
// operator looks for the board, says why its list is empty.
class UnusableLibraryWindow : public L21Test {};

TEST_F(UnusableLibraryWindow, TheBoardWindowTellsWhyTheLibraryIsNotUsed) {
  NoBoardLibrary standIn("cannot open /opt/board/AEC_NTTC.so (No such file or directory)");
  auto w = forms::makeForm<frmL21USB>(nox, standIn);
  w->load();
  EXPECT_EQ(w->cboBrdLst.listCount(), 1);
  EXPECT_EQ(w->sbStatus.panelText(1),
            "Board library not used: cannot open /opt/board/AEC_NTTC.so (No such file or directory)");

  NoBoardLibrary noneAskedFor;
  auto quiet = forms::makeForm<frmL21USB>(nox, noneAskedFor);
  quiet->load();
  EXPECT_EQ(quiet->sbStatus.panelText(1), "");
}

// ---- the loader ----

class BoardLoader : public ::testing::Test {
 protected:
  // A folder of this test's own: runs of the suite in other build folders
  // (and other test processes of this one) go on at the same time.
  std::filesystem::path dir = freshFolder();
  static std::filesystem::path freshFolder() {
    std::random_device random;
    for (;;) {
      auto p = std::filesystem::temp_directory_path() / ("k21_board_loader_" + std::to_string(random()));
      if (std::filesystem::create_directory(p)) return p;
    }
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
};

#ifndef _WIN32

SimulatedBoard& boardInside(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(h, nullptr);
  auto get = reinterpret_cast<SimulatedBoard* (*)()>(dlsym(h, "k21_fakeboard_board"));
  SimulatedBoard* sim = get();
  dlclose(h);  // the loader's handle keeps it open
  return *sim;
}

// Libraries of our own that write their version text as three characters,
// as a C string with its terminator, and far too long (64 bytes, with 64
// bytes written over every value handed to them as well): each is listed,
// prepared, captures, and leaves the window's own fields alone.
struct LibraryCase {
  const char* name;
  const char* path;
  friend void PrintTo(const LibraryCase& c, std::ostream* os) { *os << c.name; }
};

class LoadedBoardWindow : public L21Test, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(LoadedBoardWindow, TheWindowDrivesAnOpenedLibraryAndKeepsItsOwnFields) {
  const std::string path = GetParam().path;
  std::string error;
  auto lib = LoadedBoardLibrary::open(path, error);
  ASSERT_TRUE(lib) << error;
  EXPECT_EQ(lib->description(), path);
  EXPECT_EQ(lib->problem(), "");
  SimulatedBoard& inside = boardInside(path);
  auto& b = inside.addPciBoard(0xCC00, 0x34, "C3");
  b.setRegister(kRegControl, 0x01);
  b.feedBytes(cc::popOn({"LOADED"}));

  outputOn();
  auto w = forms::makeForm<frmL21USB>(nox, *lib);
  st.frmL21USB = w;
  st.bIFL21USB = true;
  w->load();
  ASSERT_EQ(w->cboBrdLst.listCount(), 2);
  EXPECT_EQ(w->cboBrdLst.item(1), "PCI-LTC/RG1 (rev. C3 )  at  CC00");
  EXPECT_EQ(w->boardAddress, 0xCC00);
  EXPECT_EQ(w->boardKind, kBoardPCI);
  // The initialisation reached the board: its 32-bit preset, both commands
  // and the capture bit written back over the kept value.
  EXPECT_EQ(b.line21Preset(), kLine21Preset);
  EXPECT_EQ(b.commands(), (std::vector<std::uint8_t>{kCmdLine21Setup, kCmdLine21Start}));
  EXPECT_EQ(b.storedRegister(kRegControl), 0x41);
  // Three characters taken, whatever was written; the field after them
  // (capture starts at the first activation) untouched.
  const DllInfo info = w->dllInfo;
  EXPECT_EQ(std::string(info.begin(), info.end()), "SIM");
  EXPECT_TRUE(w->firstActivation);
  EXPECT_EQ(w->sbStatus.panelText(1), "");

  // The first activation starts the capture loop, which reads the board.
  stopAfter(1000);
  w->activated();
  EXPECT_FALSE(w->firstActivation);
  EXPECT_EQ(b.pendingWords(), 0u);
  EXPECT_EQ(out->events(), std::vector<std::string>{"P:LOADED"});
  EXPECT_EQ(w->boardAddress, 0xCC00);
  st.frmL21USB.reset();
  w.reset();
  inside.addBoard(0xCC00, kBoardNone);  // leave the shared instance empty
}

INSTANTIATE_TEST_SUITE_P(VersionText, LoadedBoardWindow,
                         ::testing::Values(LibraryCase{"ThreeCharacters", K21_FAKEBOARD_PATH},
                                           LibraryCase{"CString", K21_FAKEBOARD_CSTRING_PATH},
                                           LibraryCase{"FarTooLong", K21_FAKEBOARD_OVERLONG_PATH}),
                         [](const auto& info) { return std::string(info.param.name); });

// The library's own scratch space takes all it writes: the caller's
// variables keep their neighbours, and the address handed in is the
// caller's still.
TEST(LoadedBoardLibraryCalls, ALibraryThatWritesTooMuchTouchesNothingOfTheCaller) {
  std::string error;
  auto lib = LoadedBoardLibrary::open(K21_FAKEBOARD_OVERLONG_PATH, error);
  ASSERT_TRUE(lib) << error;
  SimulatedBoard& inside = boardInside(K21_FAKEBOARD_OVERLONG_PATH);
  inside.addPciBoard(0x300, 0x34, "C3");
  struct {
    std::uint8_t value = 0;
    std::uint8_t after[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  } area;
  RegisterOffset offset = kRegConfig;
  BoardAddress address = 0x300;
  lib->AEC_PCTC_READ_1BYTE(area.value, offset, address);
  EXPECT_EQ(area.value, 0x34);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(area.after[i], i + 1);
  EXPECT_EQ(offset, kRegConfig);
  EXPECT_EQ(address, 0x300);
  BoardAddress probe = 0x300;
  EXPECT_EQ(lib->AEC_PCTC_CHECK_BOARD(probe), kBoardPCI);
  EXPECT_EQ(probe, 0x300);
  DllInfo info{'a', 'b', 'c'};
  lib->AEC_PCTC_GET_DLL_INFO(info);
  EXPECT_EQ(std::string(info.begin(), info.end()), "SIM");
  inside.addBoard(0x300, kBoardNone);
}

TEST_F(BoardLoader, ALibraryWithoutOneOfTheFunctionsIsRefused) {
  std::string error;
  auto lib = LoadedBoardLibrary::open(K21_FAKEBOARD_INCOMPLETE_PATH, error);
  EXPECT_FALSE(lib);
  EXPECT_NE(error.find("has no function AEC_PCTC_SEND_COMMAND"), std::string::npos) << error;

  // Named in the settings: the stand-in takes its place and says why.
  core::MemorySettingsStore store;
  store.set("Board", "Library", K21_FAKEBOARD_INCOMPLETE_PATH);
  std::string report;
  auto used = openBoardLibrary(store, dir.string(), {}, &report);
  EXPECT_EQ(used->description(), "no board library");
  EXPECT_EQ(used->problem(), std::string(K21_FAKEBOARD_INCOMPLETE_PATH) + " has no function AEC_PCTC_SEND_COMMAND");
  EXPECT_EQ(report, used->problem());
}

TEST_F(BoardLoader, NameFromTheStoreIsLookedForBesideTheProgram) {
  const std::filesystem::path src(K21_FAKEBOARD_PATH);
  std::filesystem::copy_file(src, dir / "vendorboard.so");
  core::MemorySettingsStore store;
  store.set("Board", "Library", "vendorboard.so");
  std::string report;
  auto lib = openBoardLibrary(store, dir.string(), {}, &report);
  EXPECT_EQ(lib->description(), (dir / "vendorboard.so").string());
  EXPECT_NE(report.find("vendorboard.so"), std::string::npos);
  BoardAddress a = 0x1000;
  EXPECT_EQ(lib->AEC_PCTC_CHECK_BOARD(a), kBoardNone);
}

#endif

TEST_F(BoardLoader, AMissingLibraryGivesTheStandInAndSaysWhy) {
  core::MemorySettingsStore store;
  store.set("Board", "Library", "AEC_NTTC.dll");
  std::string report;
  auto lib = openBoardLibrary(store, dir.string(), {}, &report);
  EXPECT_EQ(lib->description(), "no board library");
  EXPECT_NE(report.find("cannot open " + (dir / "AEC_NTTC.dll").string()), std::string::npos) << report;
  // The system's own reason comes with it.
#ifndef _WIN32
  EXPECT_NE(report.find("No such file or directory"), std::string::npos) << report;
#endif
  EXPECT_EQ(lib->problem(), report);
}

TEST_F(BoardLoader, DefaultLibraryName) {
#ifdef _WIN32
  EXPECT_EQ(defaultBoardLibraryName(), "AEC_NTTC.dll");
#else
  EXPECT_EQ(defaultBoardLibraryName(), "");
  core::MemorySettingsStore store;
  std::string report;
  auto lib = openBoardLibrary(store, dir.string(), {}, &report);
  EXPECT_EQ(lib->description(), "no board library");
  EXPECT_EQ(report, "no board library configured");
  EXPECT_EQ(lib->problem(), "");  // none asked for: nothing to tell
#endif
}

TEST_F(BoardLoader, SimulatedBoardPlaysTheFeedFilePerFrame) {
  {
    std::ofstream feed(dir / "feed.bin", std::ios::binary);
    feed << "HIJK";
  }
  core::MemorySettingsStore store;
  store.set("Board", "Library", "simulated");
  store.set("Board", "Feed", "feed.bin");
  std::int64_t now = 0;
  std::string report;
  auto lib = openBoardLibrary(
      store, dir.string(), [&] { return now; }, &report);
  ASSERT_EQ(lib->description(), "simulated board");
  EXPECT_NE(report.find("playing"), std::string::npos) << report;
  auto& sim = static_cast<SimulatedBoard&>(*lib);
  auto* b = sim.board(0x300);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pendingWords(), 2u);
  startCapture(*b);
  EXPECT_EQ(readCycle(sim, 0x300), "");
  now = 34;
  EXPECT_EQ(readCycle(sim, 0x300), "HI");
  now = 68;
  EXPECT_EQ(readCycle(sim, 0x300), "JK");
}

// A feed far longer than the board can play in a while is read as it
// plays: what is held stays a few KiB, the pairs come out whole and in
// order across the reads, a last odd byte pairs with 0.
TEST_F(BoardLoader, SimulatedBoardStreamsALongFeed) {
  std::string bytes;
  for (int i = 0; i < 300001; ++i) bytes.push_back(static_cast<char>('A' + i % 26));
  {
    std::ofstream feed(dir / "long.bin", std::ios::binary);
    feed << bytes;
  }
  core::MemorySettingsStore store;
  store.set("Board", "Library", "simulated");
  store.set("Board", "Feed", "long.bin");
  auto lib = openBoardLibrary(store, dir.string());
  auto& sim = static_cast<SimulatedBoard&>(*lib);
  auto* b = sim.board(0x300);
  ASSERT_NE(b, nullptr);
  EXPECT_LE(b->pendingWords(), 4096u);
  startCapture(*b);
  std::string played;
  std::size_t most = 0;
  for (int cycle = 0; cycle < 200000 && played.size() < bytes.size(); ++cycle) {
    played += readCycle(sim, 0x300);
    most = std::max(most, b->pendingWords());
  }
  EXPECT_LE(most, 4096u);
  ASSERT_EQ(played.size(), bytes.size() + 1);
  EXPECT_EQ(played.substr(0, bytes.size()), bytes);
  EXPECT_EQ(played.back(), '\0');
  EXPECT_FALSE(b->feeding());
}

#ifndef _WIN32
// A device or a pipe as the feed: refused at once with the reason (a pipe
// would block the open, /dev/zero never ends).
TEST_F(BoardLoader, SimulatedBoardRefusesAFeedThatIsNotARegularFile) {
  const std::filesystem::path fifo = dir / "feed.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& feed : {fifo.string(), std::string("/dev/zero")}) {
    core::MemorySettingsStore store;
    store.set("Board", "Library", "simulated");
    store.set("Board", "Feed", feed);
    std::string report;
    auto lib = openBoardLibrary(store, dir.string(), {}, &report);
    ASSERT_EQ(lib->description(), "simulated board");
    EXPECT_NE(report.find("cannot play " + feed + ": it is not a regular file"), std::string::npos) << report;
    EXPECT_EQ(static_cast<SimulatedBoard&>(*lib).board(0x300)->pendingWords(), 0u);
  }
}
#endif

TEST(BoardLibraryPath, BareNamesGoBesideTheProgram) {
#ifdef _WIN32
  EXPECT_EQ(boardLibraryPath("AEC_NTTC.dll", "C:\\K21"), "C:\\K21\\AEC_NTTC.dll");
  EXPECT_EQ(boardLibraryPath("D:\\lib\\x.dll", "C:\\K21"), "D:\\lib\\x.dll");
#else
  EXPECT_EQ(boardLibraryPath("libx.so", "/opt/k21"), "/opt/k21/libx.so");
  EXPECT_EQ(boardLibraryPath("/usr/lib/libx.so", "/opt/k21"), "/usr/lib/libx.so");
#endif
}

}  // namespace
}  // namespace k21::inputs::testing
