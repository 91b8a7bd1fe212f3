// Selecting the input filter, the output check box, and reading the active
// filter's page.
#include "tests/core/core_fixture.h"

namespace k21::core::testing {
namespace {

// Expected text of the two markers a capture loop writes to the panes. Each loop writes its own
// pair, so nested loops give two starts and two ends around the bytes.
const std::string kStart = "\r\n[*** START CAPTURE ***]\r\n";
const std::string kEnd = "\r\n[*** END CAPTURE ***]\r\n";

class SelectionTest : public CoreTest {
 protected:
  // The tests below compare the whole log, the pump's call count and the number of windows made
  // without resetting them first, so opening the main window must leave no log entries and no
  // event rounds behind.
  void SetUp() override { openMainWindow(); }

  // Setting the returned button to true runs its handler, so a test goes the same way as an
  // operator's choice instead of calling selectInputFilter itself.
  forms::OptionButton& option(FilterKind k) {
    switch (k) {
      case FilterKind::L21Serial: return main->l21Serial;
      case FilterKind::L21USB: return main->l21USB;
      case FilterKind::Ascii: return main->ascii;
      case FilterKind::Key: return main->key;
      case FilterKind::TDS: return main->tds;
      case FilterKind::Timed: return main->timed;
    }
    return main->tds;
  }
  bool flag(FilterKind k) {
    switch (k) {
      case FilterKind::L21Serial: return st.bIFL21Serial;
      case FilterKind::L21USB: return st.bIFL21USB;
      case FilterKind::Ascii: return st.bIFAscii;
      case FilterKind::Key: return st.bIFKey;
      case FilterKind::TDS: return st.bIFTDS;
      case FilterKind::Timed: return st.bIFTimed;
    }
    return false;
  }
  // flagAtShow / stopAtShow of the window made last for the kind.
  std::pair<bool, bool> atShow(FilterKind k) {
    // Works only while the window is still owned by the module: the factory's pointers are weak,
    // and lock() on a dropped window gives null, which is dereferenced here.
    switch (k) {
      case FilterKind::L21Serial: {
        auto w = factory.l21Serial.lock();
        return {w->flagAtShow, w->stopAtShow};
      }
      case FilterKind::L21USB: {
        auto w = factory.l21USB.lock();
        return {w->flagAtShow, w->stopAtShow};
      }
      // The four text filters share one window type, so a single lock() can serve whichever weak
      // pointer is picked. The two Line-21 windows have types of their own and need their own
      // cases.
      default: {
        auto w = (k == FilterKind::Ascii ? factory.ascii
                  : k == FilterKind::Key ? factory.key
                  : k == FilterKind::TDS ? factory.tds
                                         : factory.timed)
                     .lock();
        return {w->flagAtShow, w->stopAtShow};
      }
    }
  }
};

struct Row {
  FilterKind kind;
  std::string window;
  // Checked twice, inside showForm and after the selection, so true also means that the stop came
  // before the window was shown.
  bool stopsCapture;
  // Exact number of processPendingEvents calls the selection makes; waits are counted apart and do
  // not add to it.
  int eventRounds;
  bool flagBeforeShow;
  // What the selection itself does once the window is up (the windows of
  // the other filters record themselves in their own showForm).
  std::vector<std::string> after = {};
};

class SelectionTable : public SelectionTest, public ::testing::WithParamInterface<Row> {};

TEST_P(SelectionTable, EachOptionStopsPumpsAndSetsItsFlagAsItsRowSays) {
  const Row& r = GetParam();
  // Cleared so that a true found later can only come from the selection.
  st.bStopCapture = false;
  option(r.kind).setValue(true);
  // Nothing else may be logged. For the Timed row the full list is make:frmInTimed,
  // frmInTimed:show, frmInTimed:show-end, then the settings write and the flush, which shows that
  // the choice is stored only after the window is up.
  std::vector<std::string> expected{"make:" + r.window, r.window + ":show", r.window + ":show-end"};
  expected.insert(expected.end(), r.after.begin(), r.after.end());
  EXPECT_EQ(log.entries, expected);
  auto [flagAtShow, stopAtShow] = atShow(r.kind);
  EXPECT_EQ(flagAtShow, r.flagBeforeShow);
  EXPECT_EQ(stopAtShow, r.stopsCapture);
  EXPECT_EQ(st.bStopCapture, r.stopsCapture);
  EXPECT_EQ(pump.processCalls, r.eventRounds);
  EXPECT_TRUE(flag(r.kind));
}

INSTANTIATE_TEST_SUITE_P(Options, SelectionTable,
                         ::testing::Values(Row{FilterKind::L21Serial, "frmL21Serial", true, 0, true},
                                           Row{FilterKind::L21USB, "frmL21USB", true, 10000, false},
                                           Row{FilterKind::Ascii, "frmInAscii", false, 0, false},
                                           Row{FilterKind::Key, "frmInKey", false, 0, true},
                                           Row{FilterKind::TDS, "frmInTDS", true, 0, false},
                                           Row{FilterKind::Timed, "frmInTimed", true, 0, false,
                                               {"set:General/InputFilterType=6", "flush"}}));

TEST_F(SelectionTest, SwitchingHidesAndDropsTheOldWindowBeforeTheNewOneIsMade) {
  main->l21Serial.setValue(true);
  // Must stay weak: a shared pointer here would keep the old window alive, and the destroyed entry
  // would be missing from the log.
  std::weak_ptr<TestL21Window> serial = factory.l21Serial;
  main->l21USB.setValue(true);
  // The first selection finds nothing to hide and so logs no flush; the flush comes only with the
  // switch, between dropping the old window and making the new one.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"make:frmL21Serial", "frmL21Serial:show", "frmL21Serial:show-end",
                                                    "frmL21Serial:hide", "frmL21Serial:destroyed",
                                                    // what the old window stored reaches the disk first
                                                    "flush", "make:frmL21USB", "frmL21USB:show",
                                                    "frmL21USB:show-end"}));
  EXPECT_TRUE(serial.expired());
  EXPECT_FALSE(st.bIFL21Serial);
  EXPECT_EQ(st.frmL21Serial, nullptr);
  EXPECT_TRUE(st.bIFL21USB);
}

TEST_F(SelectionTest, EveryOtherActiveFilterIsHiddenInTheFlagsOrder) {
  nox.selectInputFilter(FilterKind::TDS);
  // Flags that should never be on together, to see the order of the hides.
  st.frmL21Serial = forms::makeForm<TestL21Window>(nox, log, "frmL21Serial");
  // These windows are made directly, not by the factory, and their flags are set by hand, since a
  // normal selection would hide the filter before it.
  st.frmInAscii = forms::makeForm<TestInputWindow>(nox, log, "frmInAscii");
  st.frmInKey = forms::makeForm<TestInputWindow>(nox, log, "frmInKey");
  st.frmInTimed = forms::makeForm<TestInputWindow>(nox, log, "frmInTimed");
  st.bIFL21Serial = st.bIFAscii = st.bIFKey = st.bIFTimed = true;
  log.entries.clear();
  nox.selectInputFilter(FilterKind::L21USB);
  std::vector<std::string> hides;
  for (const auto& e : log.entries)
    if (e.ends_with(":hide") || e.rfind("make:", 0) == 0) hides.push_back(e);
  // TDS was opened first yet is hidden fourth, so the order follows the flags and not the age of
  // the windows. All the hides come before the new window is made.
  EXPECT_EQ(hides, (std::vector<std::string>{"frmL21Serial:hide", "frmInAscii:hide", "frmInKey:hide",
                                              "frmInTDS:hide", "frmInTimed:hide", "make:frmL21USB"}));
  EXPECT_FALSE(st.bIFL21Serial || st.bIFAscii || st.bIFKey || st.bIFTDS || st.bIFTimed);
  EXPECT_TRUE(st.bIFL21USB);
}

// The operator's next choice can come in the events a selection runs (the
// board option's pump, the old window's hideForm, as the serial decoder's
// does) and is handled inside it. The choice made last holds: its window is
// the one up, with its flag and its option, and the first choice brings
// nothing back over it.
struct Choices {
  FilterKind first, second;
};

class ChoiceInsideASelection : public SelectionTest, public ::testing::WithParamInterface<Choices> {
 protected:
  // Null for a kind that was never made or whose window has been dropped; the caller has to test
  // for it.
  std::shared_ptr<forms::Form> window(FilterKind k) {
    switch (k) {
      case FilterKind::L21Serial: return factory.l21Serial.lock();
      case FilterKind::L21USB: return factory.l21USB.lock();
      case FilterKind::Ascii: return factory.ascii.lock();
      case FilterKind::Key: return factory.key.lock();
      case FilterKind::TDS: return factory.tds.lock();
      case FilterKind::Timed: return factory.timed.lock();
    }
    return nullptr;
  }
};

TEST_P(ChoiceInsideASelection, TheChoiceMadeLastHolds) {
  const auto [first, second] = GetParam();
  constexpr FilterKind kAll[] = {FilterKind::L21Serial, FilterKind::L21USB, FilterKind::Ascii,
                                 FilterKind::Key,       FilterKind::TDS,    FilterKind::Timed};
  // Every window runs a round of events as it is hidden.
  auto eventsOnHide = [this](auto& w) { w.onHide = [this] { nox.pumpEvents(1); }; };
  // The hooks must be in place before the first option is set, because the factory runs them only
  // on windows it makes later. The hook runs before the window is really hidden, so the second
  // choice is handled while the old window is still up.
  factory.onL21Serial = eventsOnHide;
  factory.onL21USB = eventsOnHide;
  factory.onAscii = factory.onKey = factory.onTDS = factory.onTimed = eventsOnHide;
  // A third filter is active.
  FilterKind old = kAll[0];
  // Takes the first kind that is neither choice; for L21Serial and L21USB that is Ascii. It gives
  // the first selection a window to hide, and so a round of events even when its own option pumps
  // none.
  for (FilterKind k : kAll)
    if (k != first && k != second) {
      old = k;
      break;
    }
  option(old).setValue(true);

  // Posted before the first choice is made, so it waits in the pump and runs in the first round of
  // events inside that selection. With Ascii then Key, hiding the serial window runs it, and Key
  // is selected before the Ascii selection has finished.
  pump.post([&, second = second] { option(second).setValue(true); });
  option(first).setValue(true);

  for (FilterKind k : kAll) {
    SCOPED_TRACE(static_cast<int>(k));
    EXPECT_EQ(flag(k), k == second);
    EXPECT_EQ(option(k).value(), k == second);
    std::shared_ptr<forms::Form> w = window(k);
    // A missing window counts as not visible, so the check covers kinds that were dropped as well
    // as those never made.
    EXPECT_EQ(w && w->visible(), k == second);
  }
}

std::vector<Choices> allPairs() {
  std::vector<Choices> v;
  // Holds only while FilterKind counts up from 0 without gaps and Timed stays last. Six kinds then
  // give 6 * 5 = 30 ordered pairs; equal pairs are left out, as choosing the active filter again
  // does nothing.
  constexpr int kKinds = static_cast<int>(FilterKind::Timed) + 1;
  for (int a = 0; a < kKinds; ++a)
    for (int b = 0; b < kKinds; ++b)
      if (a != b) v.push_back({static_cast<FilterKind>(a), static_cast<FilterKind>(b)});
  return v;
}
INSTANTIATE_TEST_SUITE_P(Pairs, ChoiceInsideASelection, ::testing::ValuesIn(allPairs()));

TEST_F(SelectionTest, SelectingTheActiveFilterAgainDoesNothing) {
  nox.selectInputFilter(FilterKind::Ascii);
  // Holding the window keeps its address from being reused, so the comparison below really proves
  // that it is the same one.
  auto first = factory.ascii.lock();
  st.bStopCapture = false;
  nox.selectInputFilter(FilterKind::Ascii);
  main->ascii.setValue(true);
  main->ascii.setValue(true);
  EXPECT_EQ(factory.made, 2);  // the main window and one ASCII window
  EXPECT_EQ(factory.ascii.lock(), first);
  EXPECT_FALSE(log.has("frmInAscii:hide"));
}

// The keyboard's showForm runs a capture loop inside the ASCII port's loop.
// Selecting another filter from inside it hides and drops the keyboard
// window while its showForm is still running: the window lives until that
// call has returned, and one stop ends both loops.
TEST_F(SelectionTest, KeyboardLoopNestsInsideTheRunningLoopAndOneStopEndsBoth) {
  main->ascii.setValue(true);
  factory.onKey = [&](TestInputWindow& w) {
    w.onShow = [&] { nox.runCapture(); };
    w.filter = [](const std::string& in, std::string& line) {
      line = "K" + in;
      return styleNone;
    };
  };
  at(10, [&] { main->key.setValue(true); });
  at(20, [&] { queue("k"); });
  // No stopAt is needed: selecting the serial filter stops capture, and that is the one stop that
  // ends both loops.
  at(30, [&] { main->l21Serial.setValue(true); });
  nox.runCapture();  // the ASCII port's loop

  auto pos = [&](const std::string& e) { return log.indexOf(e); };
  EXPECT_LT(pos("frmInAscii:hide"), pos("make:frmInKey"));
  EXPECT_LT(pos("make:frmInKey"), pos("frmInKey:show"));
  EXPECT_LT(pos("frmInKey:show"), pos("frmInKey:hide"));
  EXPECT_LT(pos("frmInKey:hide"), pos("make:frmL21Serial"));
  // The selection runs inside the keyboard's loop, so the serial window's showForm returns before
  // the keyboard's does.
  EXPECT_LT(pos("frmL21Serial:show-end"), pos("frmInKey:show-end"));
  EXPECT_EQ(pos("frmInKey:destroyed"), pos("frmInKey:show-end") + 1);
  EXPECT_EQ(main->raw.text(), kStart + kStart + "k" + kEnd + kEnd);
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_TRUE(st.bIFL21Serial);
  EXPECT_FALSE(st.bIFKey || st.bIFAscii);
  EXPECT_EQ(st.frmInKey, nullptr);
}

TEST_F(SelectionTest, TickingTheOutputBoxMakesAndShowsTheOutputWindowThenSwitchesOutputOn) {
  main->outDW.setValue(1);
  auto out = factory.out.lock();
  ASSERT_NE(out, nullptr);
  // Output is switched on only after showForm has returned, so no byte goes to a window that is
  // still being set up.
  EXPECT_FALSE(out->outputOnAtShow);
  EXPECT_TRUE(st.bOutDW);
  EXPECT_EQ(st.frmOutDW, out);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"make:frmOutDW", "frmOutDW:show"}));
  EXPECT_TRUE(out->visible());
}

TEST_F(SelectionTest, UntickingHidesAndDropsTheOutputWindow) {
  main->outDW.setValue(1);
  log.entries.clear();
  main->outDW.setValue(0);
  EXPECT_FALSE(st.bOutDW);
  EXPECT_EQ(st.frmOutDW, nullptr);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"frmOutDW:hide", "frmOutDW:destroyed"}));
}

// The output window's own hideForm unticks the box first, whose handler
// calls hideForm again and drops the window: it must outlive both calls.
TEST_F(SelectionTest, TheOutputWindowHidingItselfRunsTheBoxHandler) {
  main->outDW.setValue(1);
  log.entries.clear();
  {
    // This copy keeps the window alive after the box handler has cleared the module's pointer; the
    // destroyed entry appears only when the block ends.
    auto out = st.frmOutDW;
    out->hideForm();
    EXPECT_FALSE(log.has("frmOutDW:destroyed"));
  }
  EXPECT_EQ(main->outDW.value(), 0);
  EXPECT_FALSE(st.bOutDW);
  EXPECT_EQ(st.frmOutDW, nullptr);
  // The first hide is the direct call, the second comes from the box handler it sets off.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"frmOutDW:hide", "frmOutDW:hide", "frmOutDW:destroyed"}));
}

TEST_F(SelectionTest, TheDispatchersReadTheActiveFiltersPage) {
  for (Integer i = 0; i <= 16; ++i) {
    EXPECT_EQ(nox.getExternalText(i), "");
    EXPECT_EQ(nox.getExternalTextTrimmed(i), "");
  }

  factory.onAscii = [](TestInputWindow& w) {
    // Slot 0 is filled on purpose: index 0 must still read as empty, because rows run from 1 to
    // 15.
    w.rows[0] = "zero";
    w.rows[4] = "  four  ";
    w.rows[15] = "fifteen";
  };
  main->ascii.setValue(true);
  // The plain reader cuts trailing spaces only, the trimmed one cuts both ends: "  four  " gives "
  // four" here and "four" below.
  EXPECT_EQ(nox.getExternalText(4), "  four");
  EXPECT_EQ(nox.getExternalTextTrimmed(4), "four");
  EXPECT_EQ(nox.getExternalText(15), "fifteen");
  EXPECT_EQ(nox.getExternalText(0), "");
  EXPECT_EQ(nox.getExternalText(16), "");

  main->l21Serial.setValue(true);
  // With a Line-21 filter active the page is read from the decoder's DM rows, not from the window;
  // text in NM stays unseen, and a row of 32 spaces reads as empty.
  line21::InL21& dec = nox.l21();
  dec.setRow(dec.DM(), 3, "  HELLO  ");
  dec.setRow(dec.NM(), 5, "not shown");
  dec.setRow(dec.DM(), 7, std::string(32, ' '));
  EXPECT_EQ(nox.getExternalText(3), "  HELLO");
  EXPECT_EQ(nox.getExternalTextTrimmed(3), "HELLO");
  EXPECT_EQ(nox.getExternalText(5), "");
  EXPECT_EQ(nox.getExternalText(7), "");
  EXPECT_EQ(nox.getExternalText(0), "");
  EXPECT_EQ(nox.getExternalTextTrimmed(16), "");
}

TEST_F(SelectionTest, TheDecoderShowsItsPagesInTheActiveLine21Window) {
  EXPECT_EQ(nox.activeL21Window(), nullptr);
  main->l21Serial.setValue(true);
  // The cast turns the window pointer into its DecoderWindow base, so both sides compare as the
  // same type and address.
  EXPECT_EQ(nox.activeL21Window(), static_cast<line21::DecoderWindow*>(factory.l21Serial.lock().get()));
  main->l21USB.setValue(true);
  EXPECT_EQ(nox.activeL21Window(), static_cast<line21::DecoderWindow*>(factory.l21USB.lock().get()));
  main->ascii.setValue(true);
  EXPECT_EQ(nox.activeL21Window(), nullptr);
}

}  // namespace
}  // namespace k21::core::testing
