// Main, shutDown and doBeep.
#include <algorithm>

#include "tests/core/core_fixture.h"

namespace k21::core::testing {
namespace {

using forms::testing::ProcessExited;

// Runs the program's start and end against fakes and compares the steps they logged. A test first
// puts its stored preferences in the store, then calls runMain, which keeps hold of the main
// window the factory made. Tests of the end go on to run shutDown or a click on Exit inside
// exitCode, where the end of the process arrives as an exception. Windows, store, pump and pointer
// write to one log, so its order can be checked across them; the entries of the start have to be
// cleared before a shutdown sequence is compared whole.
class StartupTest : public CoreTest {
 protected:
  void put(const std::string& key, const std::string& value) { store.values[{"General", key}] = value; }
  void runMain() {
    nox.Main();
    // Locked only after Main, when the window exists; the fixture's own hold on it lets tests look
    // at the window after the exit sequence has run.
    main = factory.main.lock();
  }
  // Runs shutDown, which ends the process; returns the exit code.
  int exitCode(const std::function<void()>& f) {
    // The fake exit throws, so nothing after it runs, as with a real one. A shutDown that simply
    // returns is a failure, and -1 matches no expected code.
    try {
      f();
    } catch (const ProcessExited& e) {
      return e.code;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }
};

// The store is empty, so InputFilterType takes its default 1 and the serial decoder is the filter
// that opens. The whole log is compared: an extra, missing or moved step fails.
TEST_F(StartupTest, MainShowsTheSplashThenTheMainWindowThenOutputThenTheLine21Filter) {
  runMain();
  EXPECT_EQ(log.entries, (std::vector<std::string>{"pointer:Busy", "about:splash", "about:closed", "pointer:Default",
                                                    "frmNox:load", "make:frmOutDW", "frmOutDW:show",
                                                    "make:frmL21Serial", "frmL21Serial:show",
                                                    "frmL21Serial:show-end"}));
  // The splash is modal for its five seconds.
  EXPECT_EQ(factory.splashClosedAt, 5000);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(st.frmNox, main);
  EXPECT_EQ(main->left(), 0);
  EXPECT_EQ(main->top(), 0);
  EXPECT_TRUE(main->visible());
  EXPECT_FALSE(main->isModal());
  EXPECT_EQ(main->outDW.value(), 1);
  EXPECT_TRUE(st.bOutDW);
  EXPECT_TRUE(main->l21Serial.value());
  EXPECT_TRUE(st.bIFL21Serial);
  EXPECT_NE(st.frmL21Serial, nullptr);
  EXPECT_EQ(st.NewLine, "\r\n");
  EXPECT_EQ(st.qRead, 1);
  EXPECT_EQ(st.qWrite, 1);
  EXPECT_EQ(st.StartupLineCount, 3);
}

TEST_F(StartupTest, MainPlacesTheMainWindowAfterItsLoadHandler) {
  // A load handler that moves the window does not win over the placement.
  factory.onMain = [](LoggingMainWindow& w) {
    // Hung on the window as the factory makes it, before its load runs. If Main placed the window
    // first and loaded it afterwards, it would end at 3000, 2000.
    w.onLoad = [&w] { w.move(3000, 2000); };
  };
  runMain();
  EXPECT_EQ(main->left(), 0);
  EXPECT_EQ(main->top(), 0);
}

TEST_F(StartupTest, MainBringsBackTheBoardFilter) {
  put("InputFilterType", "2");
  runMain();
  EXPECT_TRUE(main->l21USB.value());
  EXPECT_TRUE(st.bIFL21USB);
  EXPECT_NE(st.frmL21USB, nullptr);
  EXPECT_TRUE(log.has("frmL21USB:show"));
}

// A film played from its caption file comes back with its window (which
// loads the file it kept), and choosing it is what the settings remember.
TEST_F(StartupTest, MainBringsBackTheTimedCaptions) {
  put("InputFilterType", "6");
  runMain();
  EXPECT_TRUE(st.bIFTimed);
  EXPECT_NE(st.frmInTimed, nullptr);
  EXPECT_TRUE(log.has("frmInTimed:show"));
  EXPECT_FALSE(st.bIFL21Serial || st.bIFL21USB);
}

TEST_F(StartupTest, ChoosingTheTimedCaptionsIsKeptForTheNextStart) {
  runMain();
  ASSERT_TRUE(st.bIFL21Serial);
  nox.selectInputFilter(FilterKind::Timed);
  EXPECT_TRUE(st.bIFTimed);
  EXPECT_EQ(st.InputFilterType, 6);
  // No shutDown has run here: the choice reaches the store when it is made, not only with the save
  // at exit.
  EXPECT_EQ((store.values[{"General", "InputFilterType"}]), "6");
}

// Stored filter numbers that open no window at start, unlike 1, 2 and 6 in the tests above. The
// output window still comes up, so two windows are made in all.
class NoFilterAtStart : public StartupTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(NoFilterAtStart, AnyOtherStoredFilterStartsWithNoneActive) {
  put("InputFilterType", GetParam());
  runMain();
  for (auto* o : {&main->l21Serial, &main->l21USB, &main->ascii, &main->key, &main->tds}) EXPECT_FALSE(o->value());
  EXPECT_FALSE(st.bIFL21Serial || st.bIFL21USB || st.bIFAscii || st.bIFKey || st.bIFTDS);
  EXPECT_EQ(factory.made, 2);  // main and output windows only
  EXPECT_TRUE(st.bOutDW);
}

INSTANTIATE_TEST_SUITE_P(Values, NoFilterAtStart, ::testing::Values("3", "0", "4", "-1"));

// Four ways to be unreadable: "yes" is no Boolean, 99999 does not fit 16 bits, "" and "abc" are no
// numbers. The serial filter opening shows that the default is acted on, not just stored.
TEST_F(StartupTest, MainStartsWithDefaultsFromAStoreOfOddValues) {
  put("DoStartupBarker", "yes");
  put("ExitDisplayTask", "99999");
  put("InputFilterType", "");
  put("ObfuscateType", "abc");
  runMain();
  EXPECT_TRUE(st.DoStartupBarker);
  EXPECT_EQ(st.ExitDisplayTask, 1);
  EXPECT_EQ(st.ObfuscateType, 0);
  EXPECT_TRUE(st.bIFL21Serial);  // InputFilterType's default, 1
}

// ---- shutDown ----

struct ExitTask {
  Integer task;
  // The log entries expected before the pump; empty when the task does nothing to the output
  // window.
  std::vector<std::string> boardSteps;
};

class ShutDownOrder : public StartupTest, public ::testing::WithParamInterface<ExitTask> {};

TEST_P(ShutDownOrder, ExitTaskPumpStatusHidesSaveFlushExit) {
  put("ExitDisplayTask", std::to_string(GetParam().task));
  runMain();
  // Drops the entries of the start, so that the list below begins with the exit.
  log.entries.clear();
  pump.logRounds = true;
  EXPECT_EQ(exitCode([&] { main->cmdExit.click(); }), 0);

  std::vector<std::string> expected = GetParam().boardSteps;
  for (const char* e :
       {"pump*10000", "status:Closing input filter. Stand by...", "pointer:Busy", "frmOutDW:hide", "frmOutDW:hide",
        "frmOutDW:destroyed", "frmL21Serial:hide", "set:General/BeepOnMessage=False", "set:General/DoStartupBarker=True",
        "set:General/StartupBarker=Welcome to Mirrorscape Captions.<br>Please adjust your reflector.<br>The feature "
        "will start shortly.",
        "set:General/Obfuscate=False", "set:General/ObfuscateType=0", "set:General/InputFilterType=1"})
    expected.push_back(e);
  // Added outside the loop because its text depends on the case: the stored task has to be saved
  // back unchanged, even 7, which has no step of its own.
  expected.push_back("set:General/ExitDisplayTask=" + std::to_string(GetParam().task));
  expected.push_back("flush");
  expected.push_back("pointer:Default");
  expected.push_back("exit");
  EXPECT_EQ(log.entries, expected);
  EXPECT_EQ(store.flushes, 1);
}

INSTANTIATE_TEST_SUITE_P(Tasks, ShutDownOrder,
                         ::testing::Values(ExitTask{1, {"frmOutDW:showStartupBarker(True)"}},
                                           ExitTask{2, {"frmOutDW:DWErase"}}, ExitTask{0, {}},
                                           ExitTask{7, {}}));

TEST_F(StartupTest, WithTheOutputWindowClosedExitGoesStraightToThePump) {
  put("InputFilterType", "2");
  runMain();
  // Closed before the log is cleared, so a hide logged by this closing is not taken for one of the
  // exit. ExitDisplayTask is still 1, yet no caption step may come before the pump.
  main->outDW.setValue(0);
  log.entries.clear();
  pump.logRounds = true;
  EXPECT_EQ(exitCode([&] { nox.shutDown(); }), 0);
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries.front(), "pump*10000");
  EXPECT_FALSE(log.has("frmOutDW:hide"));
  EXPECT_TRUE(log.has("frmL21USB:hide"));
  EXPECT_FALSE(log.has("frmL21Serial:hide"));
}

TEST_F(StartupTest, TheTextFiltersAreNotHiddenAtExit) {
  put("InputFilterType", "3");
  runMain();
  // A stored 3 opens no filter at start, so the option is switched on by hand to have a text
  // filter active at exit.
  main->ascii.setValue(true);
  log.entries.clear();
  EXPECT_EQ(exitCode([&] { nox.shutDown(); }), 0);
  EXPECT_FALSE(log.has("frmInAscii:hide"));
  EXPECT_TRUE(log.has("set:General/InputFilterType=3"));
}

// Exit from inside a running capture loop: settings saved and flushed, the
// process ends, no end marker is written.
TEST_F(StartupTest, ExitInsideACaptureLoopWritesNoEndMarker) {
  runMain();
  // Times count from now because the splash has already moved the clock. The text arrives at 10
  // ms, the close request at 20 ms; the exit then unwinds through runCapture before it can write
  // its end marker.
  at(fx.clock.nowMs() + 10, [&] { queue("abc"); });
  at(fx.clock.nowMs() + 20, [&] { main->closeRequested(); });
  EXPECT_EQ(exitCode([&] { nox.runCapture(); }), 0);
  EXPECT_EQ(main->raw.text(), "\r\n[*** START CAPTURE ***]\r\nabc");
  EXPECT_EQ(main->readable.text(), "\r\n[*** START CAPTURE ***]\r\nabc");
  EXPECT_EQ(store.flushes, 1);
  EXPECT_EQ(store.values[(std::pair<std::string, std::string>{"General", "InputFilterType"})], "1");
}

// A second request while the sequence runs is ignored: the close request
// stays cancelled, the sequence runs once to its end.
TEST_F(StartupTest, ASecondExitRequestDuringTheShutdownPumpIsIgnored) {
  runMain();
  int rounds = 0;
  bool returned = false;
  fx.pump.onProcess = [&] {
    // Only in round 5, so the requests are made once, from inside the running sequence. Had either
    // of them ended the process, returned would stay false; had one started a second pump, rounds
    // would pass 10000.
    if (++rounds == 5) {
      main->closeRequested();
      main->cmdExit.click();
      returned = true;
    }
  };
  EXPECT_EQ(exitCode([&] { nox.shutDown(); }), 0);
  EXPECT_TRUE(returned);
  EXPECT_EQ(rounds, 10000);
  EXPECT_TRUE(main->loaded());
  EXPECT_EQ(store.flushes, 1);
  EXPECT_EQ(std::count(log.entries.begin(), log.entries.end(), "status:Closing input filter. Stand by..."), 1);
}

// The tones are asked for in order and play one after the other; the call
// does not wait for them.
TEST_F(StartupTest, DoBeepSoundsTwoTonesOneAfterTheOtherWithoutWaiting) {
  nox.doBeep();
  EXPECT_EQ(fx.beeper.tones,
            (std::vector<forms::testing::FakeBeeper::Tone>{{740, 250}, {400, 250}}));
  EXPECT_EQ(fx.clock.nowMs(), 0);
}

}  // namespace
}  // namespace k21::core::testing
