// The preferences window.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace k21::ui::testing {
namespace {

// The settings are loaded before each test body runs, so a test starts from the defaults and then
// sets the state fields it needs directly. Changes reach the store only when the program saves,
// which is what stored() is for.
class PrefsTest : public UiTest {
 protected:
  PrefsTest() { nox.loadSettings(); }
  // Goes through the factory like the menu does. The factory keeps the window, so the reference
  // stays usable after Cancel or OK has hidden it.
  frmNoxPrefs& open() {
    factory.showPrefs(nox);
    return *factory.info.prefs();
  }
  // The marker text tells a key that was never written from one stored with an empty value.
  std::string stored(const std::string& key) { return store.get("General", key, "<missing>"); }
};

// The option buttons stand for numbers in ExitDisplayTask: 2 selects rbExitDispCLS and 0 selects
// rbExitDispNOP. DoStartupBarker is not set here, so its tick comes from the default.
TEST_F(PrefsTest, OpeningFillsTheWindowFromTheProgramsState) {
  auto& st = nox.state();
  st.BeepOnMessage = true;
  st.StartupBarker = "Hello<br>there";
  st.ExitDisplayTask = 2;
  frmNoxPrefs& p = open();
  EXPECT_EQ(p.caption(), "Preferences");
  EXPECT_EQ(p.chkBeepOnMessage.value(), 1);
  EXPECT_EQ(p.chkStartupBarker.value(), 1);
  EXPECT_TRUE(p.tbStartupBarker.enabled());
  EXPECT_EQ(p.tbStartupBarker.text(), "Hello<br>there");
  EXPECT_TRUE(p.rbExitDispCLS.value());
  EXPECT_FALSE(p.rbExitDispNOP.value() || p.rbExitDispSTB.value());
  EXPECT_EQ(p.chkObfuscate.value(), 0);
  EXPECT_FALSE(p.lbObfuscateType.visible());
  EXPECT_EQ(p.lbObfuscateType.listIndex(), 0);
  EXPECT_EQ(p.lbObfuscateType.items(), (std::vector<std::string>{"Dis ain't wocket science"}));
  EXPECT_EQ(p.tbsOptions.tabCount(), 1);
  EXPECT_EQ(p.tbsOptions.tab(0).caption, "General");
  EXPECT_EQ(p.tbsOptions.tab(0).key, "General");
  EXPECT_EQ(p.tbsOptions.tab(0).toolTip, "Set General Preferences");
  EXPECT_EQ(p.picOptions[0].left(), frmNoxPrefs::kPanelLeft);
  // Panels are switched by moving them: the current one stands at kPanelLeft and the other three
  // are parked at kPanelAway.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(p.picOptions[i].left(), frmNoxPrefs::kPanelAway);
  // Centred on the screen.
  EXPECT_EQ(p.left(), (fx.screen.width - p.width()) / 2);
  EXPECT_EQ(p.top(), (fx.screen.height - p.height()) / 2);
}

// The tick box enables the caption box at once, but that touches only the window. The state keeps
// its value, and a cancelled window must be refilled from it when opened again.
TEST_F(PrefsTest, WithStartupCaptionOffTheCaptionBoxOpensDisabled) {
  nox.state().DoStartupBarker = false;
  frmNoxPrefs& p = open();
  EXPECT_EQ(p.chkStartupBarker.value(), 0);
  EXPECT_FALSE(p.tbStartupBarker.enabled());
  p.chkStartupBarker.click();
  EXPECT_TRUE(p.tbStartupBarker.enabled());
  EXPECT_FALSE(nox.state().DoStartupBarker);  // only Apply or OK store it
  p.cmdCancel.click();

  // Opened anew, it follows the state again, not what was left in it.
  frmNoxPrefs& again = open();
  EXPECT_EQ(again.chkStartupBarker.value(), 0);
  EXPECT_FALSE(again.tbStartupBarker.enabled());
}

// The exit options differ from the tick boxes: a click writes to the state immediately, and Cancel
// does not take it back. A later shutdown therefore acts on the choice and stores it.
TEST_F(PrefsTest, ClearThenCancelStillClearsTheBoardAtExit) {
  StubOutput& out = ledOutputOn();
  frmNoxPrefs& p = open();
  p.rbExitDispCLS.click();
  EXPECT_EQ(nox.state().ExitDisplayTask, 2);  // at once
  p.cmdCancel.click();
  EXPECT_FALSE(p.visible());
  EXPECT_EQ(nox.state().ExitDisplayTask, 2);
  expectExit([&] { nox.shutDown(); });
  ASSERT_GE(out.log.size(), 2u);
  // Entry 0 is the showForm from switching the output on, so the erase is the first thing that
  // shutting down asks of the board.
  EXPECT_EQ(out.log[1], "DWErase");
  EXPECT_EQ(stored("ExitDisplayTask"), "2");
}

// Apply saves the list index whether or not the tick box is on. Numbers are stored as decimal text
// and flags as True or False.
TEST_F(PrefsTest, ApplyStoresTheListSelectionWhileWackyOutputIsOff) {
  nox.state().ObfuscateType = 0;
  frmNoxPrefs& p = open();
  ASSERT_EQ(p.chkObfuscate.value(), 0);
  p.cmdApply.click();
  EXPECT_EQ(nox.state().ObfuscateType, 0);
  EXPECT_EQ(stored("ObfuscateType"), "0");
  EXPECT_EQ(stored("Obfuscate"), "False");
  EXPECT_TRUE(p.visible());  // Apply leaves the window open
}

// None of these edits may reach the state or the store before OK, which then writes them all and
// closes the window.
TEST_F(PrefsTest, CheckBoxesAndCaptionActOnlyThroughApplyOrOK) {
  frmNoxPrefs& p = open();
  p.chkBeepOnMessage.click();
  p.chkStartupBarker.click();
  p.tbStartupBarker.setText("One<br>Two");
  p.chkObfuscate.click();
  EXPECT_TRUE(p.lbObfuscateType.visible());
  EXPECT_FALSE(nox.state().BeepOnMessage);
  EXPECT_EQ(stored("BeepOnMessage"), "<missing>");

  p.cmdOK.click();
  EXPECT_FALSE(p.visible());
  auto& st = nox.state();
  EXPECT_TRUE(st.BeepOnMessage);
  EXPECT_FALSE(st.DoStartupBarker);
  EXPECT_EQ(st.StartupBarker, "One<br>Two");
  EXPECT_TRUE(st.Obfuscate);
  // The caption is split at the br tag into lines counted from 1, so StartupLines[2] is the second
  // line.
  EXPECT_EQ(st.StartupLineCount, 2);  // re-split on save
  EXPECT_EQ(st.StartupLines[2], "Two");
  EXPECT_EQ(stored("BeepOnMessage"), "True");
  EXPECT_EQ(stored("DoStartupBarker"), "False");
  EXPECT_EQ(stored("StartupBarker"), "One<br>Two");
  EXPECT_EQ(stored("Obfuscate"), "True");
}

// The second program shares nothing with the first but the store, so whatever it knows must have
// been written by OK and read back by loadSettings().
TEST_F(PrefsTest, TheStoredPreferencesComeBackAfterARestart) {
  frmNoxPrefs& p = open();
  p.chkBeepOnMessage.click();
  p.rbExitDispNOP.click();
  p.tbStartupBarker.setText("Rear row<br>welcome");
  p.cmdOK.click();

  forms::testing::FakeEnvironment fx2;
  UiFactory f2;
  core::Nox restarted{fx2.env, store, f2};
  restarted.loadSettings();
  EXPECT_TRUE(restarted.state().BeepOnMessage);
  EXPECT_EQ(restarted.state().ExitDisplayTask, 0);
  EXPECT_EQ(restarted.state().StartupBarker, "Rear row<br>welcome");
  f2.showPrefs(restarted);
  EXPECT_TRUE(f2.info.prefs()->rbExitDispNOP.value());
  EXPECT_EQ(f2.info.prefs()->tbStartupBarker.text(), "Rear row<br>welcome");
}

// Opening leaves the unknown 7 alone. Apply works out the task from the option buttons, and with
// none selected that gives 0, so the 7 is lost even though the operator touched nothing.
TEST_F(PrefsTest, AnExitTaskTheOptionsDoNotKnowSelectsNoneAndAppliesAsNothing) {
  nox.state().ExitDisplayTask = 7;
  frmNoxPrefs& p = open();
  EXPECT_FALSE(p.rbExitDispNOP.value() || p.rbExitDispSTB.value() || p.rbExitDispCLS.value());
  EXPECT_EQ(nox.state().ExitDisplayTask, 7);
  p.cmdApply.click();
  EXPECT_EQ(nox.state().ExitDisplayTask, 0);
}

// The list has a single entry, so 5 is no valid index and the selection becomes -1. Showing and
// hiding the list must not write that -1 into the state; only a real choice does, and Cancel does
// not undo it.
TEST_F(PrefsTest, AStoredWackyTypeTheListCannotShowLeavesNoSelection) {
  nox.state().ObfuscateType = 5;
  nox.state().Obfuscate = true;
  frmNoxPrefs& p = open();
  EXPECT_TRUE(p.lbObfuscateType.visible());
  EXPECT_EQ(p.lbObfuscateType.listIndex(), -1);
  EXPECT_EQ(nox.state().ObfuscateType, 5);  // opening does not change it
  p.chkObfuscate.click();
  p.chkObfuscate.click();
  EXPECT_EQ(nox.state().ObfuscateType, 5);

  p.lbObfuscateType.setListIndex(0);  // the operator's choice acts at once
  EXPECT_EQ(nox.state().ObfuscateType, 0);
  p.cmdCancel.click();
  EXPECT_EQ(nox.state().ObfuscateType, 0);
}

// Apply copies the list index as it is. With no entry selected, the stored 3 is replaced by -1.
TEST_F(PrefsTest, ApplyWithNoListSelectionStoresMinusOne) {
  nox.state().ObfuscateType = 3;
  frmNoxPrefs& p = open();
  p.cmdApply.click();
  EXPECT_EQ(nox.state().ObfuscateType, -1);
  EXPECT_EQ(stored("ObfuscateType"), "-1");
}

TEST_F(PrefsTest, CtrlTabSelectsTheNextTabWrappingAround) {
  frmNoxPrefs& p = open();
  // With a single tab, Ctrl+Tab lands on the tab it started from. The panel is first moved away
  // and disabled, so that putting it back proves the selection code ran.
  p.picOptions[0].setLeft(frmNoxPrefs::kPanelAway);
  p.picOptions[0].setEnabled(false);
  EXPECT_FALSE(p.keyDown(forms::kKeyTab, 0));  // a plain Tab is the controls'
  EXPECT_EQ(p.picOptions[0].left(), frmNoxPrefs::kPanelAway);

  EXPECT_TRUE(p.keyDown(forms::kKeyTab, forms::kCtrlMask));
  EXPECT_EQ(p.tbsOptions.selectedIndex(), 0);  // one tab: wraps to itself
  EXPECT_EQ(p.picOptions[0].left(), frmNoxPrefs::kPanelLeft);
  EXPECT_TRUE(p.picOptions[0].enabled());
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(p.picOptions[i].left(), frmNoxPrefs::kPanelAway);
}

// Esc acts as Cancel: the ticked box is dropped and the store is not flushed. F1 leaves the window
// open, so both keys can be tried on the same one.
TEST_F(PrefsTest, EscCancelsAndF1OpensHelp) {
  frmNoxPrefs& p = open();
  p.chkBeepOnMessage.click();
  EXPECT_TRUE(p.keyDown(forms::kKeyF1, 0));
  EXPECT_EQ(factory.info.helpWindows().size(), 1u);
  EXPECT_TRUE(p.keyDown(forms::kKeyEscape, 0));
  EXPECT_FALSE(p.visible());
  EXPECT_FALSE(nox.state().BeepOnMessage);
  EXPECT_EQ(store.flushes, 0);
}

// A second request while the window is open must not refill it, or the operator's typing would be
// lost. The host sees one show and one bring to front.
TEST_F(PrefsTest, OneInstanceWhileOpenShowingAgainOnlyBringsItToTheFront) {
  frmNoxPrefs& p = open();
  p.tbStartupBarker.setText("typed but not applied");
  frmNoxPrefs& q = open();
  EXPECT_EQ(&p, &q);
  EXPECT_EQ(q.tbStartupBarker.text(), "typed but not applied");  // not refilled
  EXPECT_EQ(host.fronted, (std::vector<std::string>{"frmNoxPrefs"}));
  EXPECT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].mode, forms::ShowMode::Modeless);
}

}  // namespace
}  // namespace k21::ui::testing
