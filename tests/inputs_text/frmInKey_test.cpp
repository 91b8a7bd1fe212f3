// The keyboard window: typing, wrapping at the wrap width, carried text,
// the notice with its beeps and timer, and the capture loop of showForm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig.h"

namespace k21::inputs {
namespace {

// The keyboard filter active without its loop: the test drains the queue
// after each key, as the capture loop does between events.
class Key : public testing::Rig {
 protected:
  Key() {
    out = &outputOn();
    w = forms::makeForm<frmInKey>(nox);
    st.frmInKey = w;
    st.bIFKey = true;
    w->load();
    w->tbWrapWidth.setText("32");
  }
  // Each byte as a key typed into the box; the box inserts what is not
  // consumed, as the platform's text box does.
  void type(const std::string& keys) {
    for (char k : keys) {
      int code = w->tbInput.typeChar(static_cast<unsigned char>(k));
      if (code != 0) w->tbInput.setSelText(oneByte(code));
      nox.drainInput();
    }
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (const auto& c : out->calls)
      if (c.style == core::styleLine) v.push_back(c.line);
    return v;
  }

  testing::RecordingOutput* out = nullptr;
  std::shared_ptr<frmInKey> w;
};

TEST_F(Key, EnterOnAnEmptyBoxCommitsABlankLine) {
  type("\r");
  ASSERT_EQ(out->calls.size(), 1u);
  EXPECT_EQ(out->calls[0].style, core::styleLine);
  EXPECT_EQ(out->calls[0].line, std::string(32, ' '));
  EXPECT_EQ(st.totChars, 1);
}

TEST_F(Key, OnlyCarriageReturnsTravelThroughTheQueue) {
  type("HELLO");
  EXPECT_EQ(st.totChars, 0);
  EXPECT_TRUE(out->calls.empty());
  EXPECT_EQ(w->tbInput.text(), "HELLO");
  type("\r");
  EXPECT_EQ(st.totChars, 1);
  EXPECT_EQ(main->readable.text(), "M");  // the CR, as the history shows it
  ASSERT_EQ(out->calls.size(), 1u);
  EXPECT_EQ(out->calls[0].line, padOrCut("HELLO", 32));
  EXPECT_EQ(out->calls[0].page(), "HELLO");  // row 1 while the line goes out
  EXPECT_EQ(w->tbInput.text(), "");
  EXPECT_EQ(w->getExternalTextKey(1), "HELLO");
}

TEST_F(Key, EditingKeysAreLeftToTheBox) {
  for (int code : {8, 9, 1, 22, 27, 31, 256, 0x20AC, -1}) EXPECT_EQ(w->tbInput.typeChar(code), code);
  EXPECT_EQ(st.totChars, 0);
  EXPECT_EQ(w->tbInput.typeChar(13), 0);  // Enter is consumed
  EXPECT_EQ(st.totChars, 1);
}

struct WrapCase {
  const char* name;
  const char* width;  // the wrap width box
  std::string keys;
  std::vector<std::string> lines;  // committed, before padding
  std::string box;                 // the typing box at the end
};

const std::string k30(30, 'a');
const std::string kAlpha = "abcdefghijklmnopqrstuvwxyzABCDEFG";  // 33 letters

const std::vector<WrapCase> kWrapCases = {
    {"BreakAtTheLastSpaceKeepsItOnTheLine", "32", k30 + " Zq", {k30 + " "}, "Zq"},
    {"NoBreakCharacterCutsAtTheWidth", "32", kAlpha, {kAlpha.substr(0, 32)}, "G"},
    {"NarrowWidthWrapsWordByWord", "10", "hello world again", {"hello ", "world "}, "again"},
    {"HyphenIsABreak", "5", "ab-cdX", {"ab-"}, "cdX"},
    {"TypedHighCharactersAreSentWithTheLine",
     "32",
     "caf\xe9 \x93"
     "ok\x94\r",
     {"caf\xe9 \x93ok\x94"},
     ""},
    {"WiderThan32HoldsLongerLinesButSendsTheFirst32",
     "40",
     std::string(40, 'w') + "\r",
     {std::string(32, 'w')},
     ""},
    {"WiderThan32WrapsAtItsWidth", "40", std::string(40, 'w') + "v", {std::string(32, 'w')}, "v"},
    // A width below 1 wraps at 32.
    {"WidthZeroWrapsAt32", "0", "abc", {}, "abc"},
    {"EmptyWidthWrapsAt32", "", kAlpha, {kAlpha.substr(0, 32)}, "G"},
    {"NonNumericWidthWrapsAt32", "wide", kAlpha, {kAlpha.substr(0, 32)}, "G"},
    {"NegativeWidthWrapsAt32", "-3", "x y", {}, "x y"},
    // A width above 32767 is 32767.
    {"HugeWidthHoldsLongLines", "1e9", std::string(100, 'h') + "\r", {std::string(32, 'h')}, ""},
};

class KeyWrap : public Key, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(KeyWrap, CommitsLinesAndKeepsTheRest) {
  const WrapCase& c = GetParam();
  w->tbWrapWidth.setText(c.width);
  type(c.keys);
  std::vector<std::string> padded;
  for (const auto& l : c.lines) padded.push_back(padOrCut(l, 32));
  EXPECT_EQ(lines(), padded);
  EXPECT_EQ(w->tbInput.text(), c.box);
  EXPECT_FALSE(w->carryPending());
  EXPECT_EQ(st.totChars, static_cast<Long>(c.lines.size()));  // one CR per line, nothing else
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyWrap, ::testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Key, WrapLeavesTheCaretAfterTheCarriedText) {
  type(k30 + " Z");
  type("q");
  EXPECT_EQ(w->tbInput.text(), "Zq");
  EXPECT_EQ(w->tbInput.selStart(), 2);
  type("r");
  EXPECT_EQ(w->tbInput.text(), "Zqr");
}

TEST_F(Key, TheWrapWidthFollowsItsBox) {
  EXPECT_EQ(w->wrapWidth(), 32);
  w->tbWrapWidth.setText("12");
  EXPECT_EQ(w->wrapWidth(), 12);
  w->tbWrapWidth.setText("");
  EXPECT_EQ(w->wrapWidth(), 32);
  w->tbWrapWidth.setText("40000");
  EXPECT_EQ(w->wrapWidth(), 32767);
  w->tbWrapWidth.setText("7.5");
  EXPECT_EQ(w->wrapWidth(), 8);
}

TEST_F(Key, TheNoticeBeepsThreeTimesAndGoesAfterFiveSeconds) {
  w->showNotice(true, "Note");
  EXPECT_EQ(w->lblNotify.caption(), "Note");
  EXPECT_TRUE(w->lblNotify.visible());
  EXPECT_EQ(w->lblNotify.foreColor(), forms::kRed);
  using Tone = forms::testing::FakeBeeper::Tone;
  std::vector<Tone> three;
  for (int i = 0; i < 3; ++i) {
    three.push_back({740, 250});
    three.push_back({400, 250});
  }
  EXPECT_EQ(fx.beeper.tones, three);
  EXPECT_EQ(fx.clock.nowMs(), 0);  // the beeps play on without holding anything
  fx.clock.advance(4999);
  EXPECT_TRUE(w->lblNotify.visible());
  fx.clock.advance(1);
  EXPECT_FALSE(w->lblNotify.visible());
  EXPECT_FALSE(w->timerNotify.timerEnabled());
  EXPECT_EQ(w->timerNotify.interval(), 0);
  fx.clock.advance(20000);
  EXPECT_EQ(fx.beeper.tones.size(), 6u);
}

// The selection runs showForm, which runs the capture loop: the operator
// types inside it, and the loop ends only when stopped.
class KeySelected : public testing::Rig {
 protected:
  KeySelected() { out = &outputOn(); }
  testing::RecordingOutput* out = nullptr;
};

TEST_F(KeySelected, ShowFormPlacesTheWindowShowsTheNoticeAndRunsTheLoopUntilStopped) {
  bool flagDuringLoop = false;
  bool noticeAt4900 = false;
  std::shared_ptr<frmInKey> w;
  fx.pump.post([&] {
    w = factory.key.lock();
    flagDuringLoop = st.bIFKey;
    for (char k : std::string("HI\r")) {
      int code = w->tbInput.typeChar(k);
      if (code) w->tbInput.setSelText(oneByte(code));
    }
  });
  bool looked = false;
  auto look = fx.clock.start(4900, [&] {
    if (!looked) noticeAt4900 = factory.key.lock()->lblNotify.visible();
    looked = true;
  });
  auto stop = fx.clock.start(6000, [&] { nox.stopCapture(); });
  main->key.click();
  fx.clock.cancel(look);
  fx.clock.cancel(stop);

  ASSERT_TRUE(w);
  EXPECT_TRUE(flagDuringLoop);
  EXPECT_EQ(fx.clock.nowMs(), 6000);  // returned only when the loop was stopped
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_EQ(w->caption(), "Input: Ascii (Keyboard)");
  EXPECT_EQ(w->left(), main->left());
  EXPECT_EQ(w->top(), main->height());
  EXPECT_EQ(w->owner(), main.get());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(w->tbWrapWidth.text(), "32");
  EXPECT_EQ(w->lblNotify.caption(), "Better Type Fast!!");
  EXPECT_TRUE(noticeAt4900);
  EXPECT_FALSE(w->lblNotify.visible());
  EXPECT_EQ(fx.beeper.tones.size(), 6u);
  std::vector<std::string> lines;
  for (const auto& c : out->calls)
    if (c.style == core::styleLine) lines.push_back(c.line);
  EXPECT_EQ(lines, std::vector<std::string>{padOrCut("HI", 32)});
  EXPECT_NE(main->raw.text().find("[*** END CAPTURE ***]"), std::string::npos);
}

TEST_F(KeySelected, SelectingAnotherFilterFromInsideTheLoopEndsItAndDropsTheWindow) {
  fx.pump.post([&] { main->tds.click(); });
  main->key.click();
  EXPECT_TRUE(factory.key.expired());
  EXPECT_TRUE(st.bIFTDS);
  EXPECT_FALSE(st.bIFKey);
  EXPECT_EQ(nox.captureDepth(), 0);
}

TEST_F(KeySelected, TheActivatedWindowFocusesTheTypingBoxAndF1OpensHelp) {
  fx.pump.post([&] {
    auto w = factory.key.lock();
    w->activated();
    EXPECT_EQ(fx.host.focus[w.get()], "tbInput");
    EXPECT_TRUE(w->keyDown(forms::kKeyF1, 0));
    nox.stopCapture();
  });
  main->key.click();
  EXPECT_EQ(factory.helpOpened, 1);
}

}  // namespace
}  // namespace k21::inputs
