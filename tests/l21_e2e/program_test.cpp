// The real program, started as a new user would start it (offscreen), with
// its "L21Port" and "DWPort" mapped to two pseudo-terminals: caption bytes
// from a decoder box go into one, the LED board's frames come out of the
// other and are read back by the board emulator. The board path runs the
// same way with the simulated board playing a feed file.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/l21_e2e/e2e_support.h"

namespace k21::e2e {
namespace {

// The program, started with its settings file; killed at the end.
class Program : public test_support::Program {
 public:
  explicit Program(const std::filesystem::path& settings) : test_support::Program(K21_PROGRAM_PATH, settings) {}
};

class ProgramOverPtys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(in.ok());
    ASSERT_TRUE(out.ok());
  }
  // Reads the board line until cond holds (or ms pass).
  bool boardUntil(const std::function<bool()>& cond, int ms) {
    return waitFor(cond, ms, [&] {
      out.wait(POLLIN, 20);
      reader.pull(out);
    });
  }
  bool reflectorIs(const std::string& want) { return reader.board.reflectorTrimmed() == want; }
  // Sends a caption until the board shows it (at most three times): bytes
  // that arrive while the port is still being opened are discarded with its
  // buffers, and a loaded machine may take a while over that.
  bool sendUntil(const std::string& bytes, const std::string& want) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      in.send(bytes);
      if (boardUntil([&] { return reflectorIs(want); }, 5000)) return true;
    }
    return false;
  }

  TempFolder dir{"k21_l21_e2e"};
  Pty in;   // the decoder box's line
  Pty out;  // the LED board's line
  BoardReader reader;
};

const std::string kPopOnReflector = "HELLO THERE\nFRIENDS\n";
const std::string kRollUpReflector = "LINE ONE\nLINE TWO\nLINE THREE";

TEST_F(ProgramOverPtys, DecoderBoxCaptionsReachTheBoardInTheReflector) {
  writeFile(dir.path / "settings.ini", test_support::lineSettings(in.path(), out.path()));
  Program program(dir.path / "settings.ini");
  // After the five-second splash the output window opens its port and
  // paints the startup caption; then the stored Line-21 filter comes back
  // and opens the decoder box's port.
  ASSERT_TRUE(boardUntil([&] { return program.hasOpen(in.path()) || !program.running(); }, 30000))
      << "the Line-21 port was not opened; board: " << reader.board.reflector();
  ASSERT_TRUE(program.running());
  EXPECT_TRUE(
      boardUntil([&] { return reader.board.reflectorTrimmed().find("Welcome") != std::string::npos; }, 10000))
      << reader.board.reflector();
  // Let the window clear its port's buffers after the open.
  boardUntil([] { return false; }, 500);

  EXPECT_TRUE(sendUntil(cc::popOn({"HELLO THERE", "FRIENDS"}), kPopOnReflector)) << reader.board.reflector();
  // The text goes out mirrored: the board's own face reads backwards.
  EXPECT_NE(reader.board.face().find("EREHT OLLEH"), std::string::npos) << reader.board.face();

  in.send(cc::rollUp({"LINE ONE", "LINE TWO", "LINE THREE"}));
  EXPECT_TRUE(boardUntil([&] { return reflectorIs(kRollUpReflector); }, 10000)) << reader.board.reflector();
  EXPECT_TRUE(reader.board.errors().empty());
  EXPECT_TRUE(program.running());
}

// The board's port cannot be opened at start-up (its device is not there):
// the operator is told without a box that waits for OK, and start-up goes
// on to open the decoder box's port, with nobody at the screen.
TEST_F(ProgramOverPtys, ABoardPortThatDoesNotOpenDoesNotHoldStartUp) {
  writeFile(dir.path / "settings.ini", "[General]\nInputFilterType=1\n\n[Devices]\nCOM1=" + in.path() +
                                           "\nCOM2=" + (dir.path / "no-such-board").string() + "\n");
  Program program(dir.path / "settings.ini");
  EXPECT_TRUE(boardUntil([&] { return program.hasOpen(in.path()) || !program.running(); }, 30000))
      << "start-up did not go on to the decoder box's port";
  EXPECT_TRUE(program.running());
}

TEST_F(ProgramOverPtys, SimulatedBoardCaptionsReachTheBoardInTheReflector) {
  writeFile(dir.path / "feed.bin",
            cc::popOn({"HELLO THERE", "FRIENDS"}) + cc::rollUp({"LINE ONE", "LINE TWO", "LINE THREE"}));
  writeFile(dir.path / "settings.ini", "[General]\nInputFilterType=2\n\n[Board]\nLibrary=simulated\nFeed=" +
                                           (dir.path / "feed.bin").string() +
                                           "\n\n[Devices]\nCOM2=" + out.path() + "\n");
  Program program(dir.path / "settings.ini");
  // The feed plays one pair a frame from the first capture cycle on: the
  // pop-on caption appears, then the three roll-up lines roll in.
  std::vector<std::string> views;
  ASSERT_TRUE(boardUntil(
      [&] {
        if (views.empty() || views.back() != reader.board.reflectorTrimmed())
          views.push_back(reader.board.reflectorTrimmed());
        return reflectorIs(kRollUpReflector) || !program.running();
      },
      30000))
      << reader.board.reflector();
  EXPECT_TRUE(reflectorIs(kRollUpReflector)) << reader.board.reflector();
  EXPECT_NE(std::find(views.begin(), views.end(), kPopOnReflector), views.end());
  EXPECT_TRUE(reader.board.errors().empty());
}

// A kill, the terminal or the session going away, or Ctrl+C: the program
// ends as its exit button ends it. The board gets the exit display task
// (here: cleared), the settings are written, the status is 0.
class SignalsEndTheShow : public ProgramOverPtys, public ::testing::WithParamInterface<int> {};

TEST_P(SignalsEndTheShow, WithTheExitTaskOnTheBoardAndTheSettingsWritten) {
  const std::filesystem::path settings = dir.path / "settings.ini";
  writeFile(settings, "; the booth's set-up\n[General]\nInputFilterType=1\nExitDisplayTask=2\n\n" +
                          test_support::devicesSection(in.path(), out.path()));
  Program program(settings);
  ASSERT_TRUE(boardUntil([&] { return program.hasOpen(in.path()) || !program.running(); }, 30000))
      << "the Line-21 port was not opened; board: " << reader.board.reflector();
  boardUntil([] { return false; }, 500);
  ASSERT_TRUE(sendUntil(cc::popOn({"HELLO THERE", "FRIENDS"}), kPopOnReflector)) << reader.board.reflector();

  program.signal(GetParam());
  EXPECT_EQ(program.waitForExit(30000), 0);
  reader.pull(out);
  EXPECT_EQ(reader.board.reflectorTrimmed().find_first_not_of('\n'), std::string::npos)
      << "the board at the end:\n" << reader.board.reflector();
  std::ifstream f(settings);
  std::stringstream text;
  text << f.rdbuf();
  // Written at the end (keys the file did not have), its own lines kept.
  EXPECT_NE(text.str().find("BeepOnMessage=False"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().rfind("; the booth's set-up\n[General]\nInputFilterType=1\nExitDisplayTask=2\n", 0), 0u)
      << text.str();
  EXPECT_NE(text.str().find("COM2=" + out.path()), std::string::npos) << text.str();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsEndTheShow, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace k21::e2e
