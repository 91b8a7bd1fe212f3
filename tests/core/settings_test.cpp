// The preferences of section "General": keys, order, text forms, defaults
// for missing and unreadable values, and the startup caption's lines.
#include "tests/core/core_fixture.h"

namespace k21::core::testing {
namespace {

class SettingsTest : public CoreTest {
 protected:
  void put(const std::string& key, const std::string& value) { store.values[{"General", key}] = value; }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (int i = 1; i <= st.StartupLineCount; ++i) v.push_back(st.StartupLines[static_cast<std::size_t>(i)]);
    return v;
  }
};

TEST_F(SettingsTest, AnEmptyStoreGivesTheDefaults) {
  nox.loadSettings();
  EXPECT_FALSE(st.BeepOnMessage);
  EXPECT_TRUE(st.DoStartupBarker);
  EXPECT_EQ(st.StartupBarker,
            "Welcome to Mirrorscape Captions.<br>Please adjust your reflector.<br>The feature will start shortly.");
  EXPECT_EQ(st.ExitDisplayTask, 1);
  EXPECT_FALSE(st.Obfuscate);
  EXPECT_EQ(st.ObfuscateType, 0);
  EXPECT_EQ(st.InputFilterType, 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Welcome to Mirrorscape Captions.", "Please adjust your reflector.",
                                               "The feature will start shortly."}));
}

TEST_F(SettingsTest, LoadReadsTheKeysInItsOrder) {
  store.logReads = true;
  nox.loadSettings();
  EXPECT_EQ(log.entries,
            (std::vector<std::string>{"get:General/BeepOnMessage", "get:General/DoStartupBarker",
                                      "get:General/StartupBarker", "get:General/ExitDisplayTask",
                                      "get:General/Obfuscate", "get:General/ObfuscateType",
                                      "get:General/InputFilterType"}));
}

TEST_F(SettingsTest, SaveWritesEveryKeyInItsOrderThenTheFileAndSplitsTheCaptionAgain) {
  st.BeepOnMessage = true;
  st.DoStartupBarker = false;
  st.StartupBarker = "One<br>Two";
  st.Obfuscate = true;
  st.ObfuscateType = -1;
  st.InputFilterType = 2;
  st.ExitDisplayTask = 0;
  nox.saveSettings();
  EXPECT_EQ(log.entries, (std::vector<std::string>{
                             "set:General/BeepOnMessage=True", "set:General/DoStartupBarker=False",
                             "set:General/StartupBarker=One<br>Two", "set:General/Obfuscate=True",
                             "set:General/ObfuscateType=-1", "set:General/InputFilterType=2",
                             "set:General/ExitDisplayTask=0", "flush"}));
  EXPECT_EQ(lines(), (std::vector<std::string>{"One", "Two"}));

  // What was written reads back the same.
  RecordingStore copy{log};
  copy.values = store.values;
  TestFactory otherFactory{log, fx};
  Nox other{env, copy, otherFactory};
  other.loadSettings();
  EXPECT_TRUE(other.state().BeepOnMessage);
  EXPECT_FALSE(other.state().DoStartupBarker);
  EXPECT_EQ(other.state().StartupBarker, "One<br>Two");
  EXPECT_TRUE(other.state().Obfuscate);
  EXPECT_EQ(other.state().ObfuscateType, -1);
  EXPECT_EQ(other.state().InputFilterType, 2);
  EXPECT_EQ(other.state().ExitDisplayTask, 0);
}

struct BoolText {
  std::string text;
  bool read;  // DoStartupBarker, whose default is True
};

class BooleanTexts : public SettingsTest, public ::testing::WithParamInterface<BoolText> {};

TEST_P(BooleanTexts, ReadWithTheTextRuleOrTheDefault) {
  put("DoStartupBarker", GetParam().text);
  nox.loadSettings();
  EXPECT_EQ(st.DoStartupBarker, GetParam().read) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, BooleanTexts,
    ::testing::Values(BoolText{"False", false}, BoolText{"0", false}, BoolText{"false", false},
                      BoolText{"FALSE", false}, BoolText{"0.0", false}, BoolText{" False ", false},
                      BoolText{"True", true}, BoolText{"tRUE", true}, BoolText{"1", true}, BoolText{"-1", true},
                      BoolText{"99999", true}, BoolText{"2.5", true},
                      // not a Boolean: the default
                      BoolText{"yes", true}, BoolText{"", true}, BoolText{"no", true}, BoolText{"0x0", true},
                      BoolText{".", true}, BoolText{"-", true}));

TEST_F(SettingsTest, AnUnreadableBooleanFallsBackToItsOwnDefault) {
  put("BeepOnMessage", "yes");
  put("Obfuscate", "");
  nox.loadSettings();
  EXPECT_FALSE(st.BeepOnMessage);
  EXPECT_FALSE(st.Obfuscate);
}

struct IntText {
  std::string text;
  Integer read;  // ExitDisplayTask, whose default is 1
};

class IntegerTexts : public SettingsTest, public ::testing::WithParamInterface<IntText> {};

TEST_P(IntegerTexts, ReadAs16BitOrTheDefault) {
  put("ExitDisplayTask", GetParam().text);
  nox.loadSettings();
  EXPECT_EQ(st.ExitDisplayTask, GetParam().read) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, IntegerTexts,
                         ::testing::Values(IntText{"2", 2}, IntText{"0", 0}, IntText{" 0 ", 0},
                                           IntText{"-32768", -32768}, IntText{"32767", 32767},
                                           IntText{"+7", 7},
                                           // out of range or not a number: the default
                                           IntText{"99999", 1}, IntText{"32768", 1}, IntText{"yes", 1},
                                           IntText{"", 1}, IntText{"2x", 1}, IntText{"1.5", 1},
                                           IntText{"True", 1}));

TEST_F(SettingsTest, OddValuesEverywhereGiveTheDefaults) {
  put("BeepOnMessage", "yes");
  put("DoStartupBarker", "");
  put("ExitDisplayTask", "99999");
  put("Obfuscate", "maybe");
  put("ObfuscateType", "lots");
  put("InputFilterType", "");
  store.values[{"Other", "InputFilterType"}] = "2";  // another section is not read
  nox.loadSettings();
  EXPECT_FALSE(st.BeepOnMessage);
  EXPECT_TRUE(st.DoStartupBarker);
  EXPECT_EQ(st.ExitDisplayTask, 1);
  EXPECT_FALSE(st.Obfuscate);
  EXPECT_EQ(st.ObfuscateType, 0);
  EXPECT_EQ(st.InputFilterType, 1);
}

struct Split {
  std::string caption;
  std::vector<std::string> lines;
};

class StartupCaption : public SettingsTest, public ::testing::WithParamInterface<Split> {};

TEST_P(StartupCaption, SplitsAtEachLineBreakIntoAtMostThreeLines) {
  // Lines of an earlier, longer caption do not survive.
  st.StartupBarker = "x<br>y<br>z";
  nox.splitStartupBarker();
  st.StartupBarker = GetParam().caption;
  nox.splitStartupBarker();
  EXPECT_EQ(lines(), GetParam().lines);
  EXPECT_EQ(st.StartupLineCount, static_cast<Integer>(GetParam().lines.size()));
  for (std::size_t i = GetParam().lines.size() + 1; i <= 3; ++i) EXPECT_EQ(st.StartupLines[i], "");
}

INSTANTIATE_TEST_SUITE_P(
    Captions, StartupCaption,
    ::testing::Values(Split{"Hello<br><br>World", {"Hello", "World"}}, Split{"  spaced  <br> out ", {"spaced", "out"}},
                      Split{"One line only", {"One line only"}}, Split{"<br>", {}}, Split{"", {}},
                      Split{"   ", {}}, Split{"<br><br>X<br>", {"X"}}, Split{"A<BR>B", {"A<BR>B"}},
                      Split{"A<br", {"A<br"}}, Split{"A<br>B<br>C<br>D<br>E", {"A", "B", "C"}},
                      Split{"<br>A<br> <br>B<br>C<br>D", {"A", "B", "C"}}));

}  // namespace
}  // namespace k21::core::testing

namespace k21::core::testing {
namespace {

// A save that fails is told to the operator, in a box the show goes on
// behind; the same failure again is not told twice in a row, another one
// is, and one the start-up message already gave is not told again.
TEST_F(SettingsTest, AFailedSaveIsToldOnceForEachReason) {
  nox.loadSettings();
  store.failWith = "The settings could not be saved to \"x.ini\": No space left on device.";
  st.BeepOnMessage = true;
  nox.saveSettings();
  nox.saveSettings();
  ASSERT_EQ(fx.messages.notified.size(), 1u);
  EXPECT_EQ(fx.messages.notified[0], store.failWith);
  store.failWith = "The settings could not be saved to \"x.ini\": Permission denied.";
  nox.saveSettings();
  EXPECT_EQ(fx.messages.notified.size(), 2u);
  // Saved again: the next failure of the first kind is news once more.
  store.failWith.clear();
  nox.saveSettings();
  store.failWith = "The settings could not be saved to \"x.ini\": No space left on device.";
  nox.saveSettings();
  EXPECT_EQ(fx.messages.notified.size(), 3u);
}

TEST_F(SettingsTest, ARefusalTheStartupMessageGaveIsNotToldAgain) {
  class Refusing : public RecordingStore {
   public:
    using RecordingStore::RecordingStore;
    std::string problem() const override { return "The settings file \"x.ini\" cannot be saved: read-only."; }
  } refusing{log};
  Nox n{env, refusing, factory};
  n.Main();
  ASSERT_EQ(fx.messages.notified.size(), 1u);
  refusing.failWith = "The settings file \"x.ini\" cannot be saved: read-only.";
  n.saveSettings();
  EXPECT_EQ(fx.messages.notified.size(), 1u);
  EXPECT_EQ(refusing.flushes, 1);
}

// Asked to end before the settings were loaded (a signal during the
// splash): the fields hold nothing of the operator's and are not written
// over what the store holds.
TEST_F(SettingsTest, AShutDownBeforeTheSettingsWereLoadedKeepsTheStoredOnes) {
  put("StartupBarker", "Our own caption");
  put("ExitDisplayTask", "2");
  try {
    nox.shutDown();
  } catch (const forms::testing::ProcessExited&) {
  }
  EXPECT_EQ(store.get("General", "StartupBarker", ""), "Our own caption");
  EXPECT_EQ(store.get("General", "ExitDisplayTask", ""), "2");
  EXPECT_EQ(store.flushes, 1);
}

}  // namespace
}  // namespace k21::core::testing

namespace k21::core::testing {
namespace {

// The last save fails as the program ends: an operator who ended it reads
// why in a box that waits (the program is gone once it closes); when the
// system ended it (a signal, the session), nobody may be there to close a
// box, so it does not wait.
TEST_F(SettingsTest, AFailedSaveAtTheEndWaitsForTheOperatorOnlyWhenOneEndedTheProgram) {
  for (bool attended : {true, false}) {
    SCOPED_TRACE(attended);
    forms::testing::FakeEnvironment fx2;
    MemorySettingsStore s2;
    s2.failWith = "The settings could not be saved to \"x.ini\": No space left on device.";
    TestFactory f2{log, fx2};
    Nox n2{fx2.env, s2, f2};
    n2.loadSettings();
    try {
      if (attended) n2.shutDown();
      else n2.shutDownUnattended();
    } catch (const forms::testing::ProcessExited&) {
    }
    EXPECT_EQ(fx2.messages.shown.size(), attended ? 1u : 0u);
    EXPECT_EQ(fx2.messages.notified.size(), attended ? 0u : 1u);
  }
}

}  // namespace
}  // namespace k21::core::testing
