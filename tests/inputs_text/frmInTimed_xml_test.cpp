// The timed caption window with the platform's digital-cinema timed text
// reader installed, as the program installs it at start-up: a reel file
// loaded and played on the manual clock, a malformed one with its error
// told, a hostile one refused with the captions in use kept.
#include <gtest/gtest.h>

#include <string>

#include "platform/timed_text_xml.h"
#include "timed_window_rig.h"

namespace k21::inputs {
namespace {

// Three subtitles at 24 editable units a second; the second's lines
// written bottom line first.
const char kReel[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2014/DCST\">\n"
    "  <TimeCodeRate>24</TimeCodeRate>\n"
    "  <SubtitleList><Font Italic=\"no\">\n"
    "    <Subtitle TimeIn=\"00:00:01:00\" TimeOut=\"00:00:02:00\"><Text Valign=\"bottom\" Vposition=\"10\">"
    "<Font Italic=\"yes\">One</Font></Text></Subtitle>\n"
    "    <Subtitle TimeIn=\"00:00:03:00\" TimeOut=\"00:00:04:12\">"
    "<Text Valign=\"bottom\" Vposition=\"10\">- Yes.</Text><Text Valign=\"bottom\" Vposition=\"18\">- Two?</Text>"
    "</Subtitle>\n"
    "    <Subtitle TimeIn=\"00:00:05:00\" TimeOut=\"00:00:06:00\"><Text>\xE2\x99\xAA Caf\xC3\xA9</Text></Subtitle>\n"
    "  </Font></SubtitleList>\n"
    "</SubtitleReel>\n";

// The reader table is shared by the whole test program, not owned by a window, so the fixture
// installs the readers before a file is chosen and takes the cinema one out again afterwards.
class TimedXml : public testing::TimedWindowRig {
 protected:
  TimedXml() {
    platform::installTimedTextReaders();
    openTimed();
  }
  // A null reader unregisters the format; left in place, it would still be there for tests that
  // run later in the same process.
  ~TimedXml() override { setTimedReader(TimedFormat::CinemaXml, nullptr); }
};

TEST_F(TimedXml, AReelIsLoadedAndPlayedAtItsTimes) {
  ASSERT_TRUE(w);
  choose(write("Reel 1.xml", kReel));
  // The message is indexed only when the check fails, so an empty list is never read.
  EXPECT_TRUE(fx.messages.shown.empty()) << fx.messages.shown[0];
  EXPECT_EQ(w->lblFileInfo.caption(), "3 captions, 00:00:01.000 to 00:00:06.000");
  EXPECT_EQ(w->tbFile.text(), "Reel 1.xml");
  EXPECT_EQ(w->rtbNext.text(), "00:00:01.000\r\nOne");
  w->cmdStart.click();
  // Times must not decrease, since at() advances by the difference from now. "<nothing>" means the
  // board was never called, "" that it was given a blank page. At 24 units a second 00:00:04:12 is
  // 4 + 12/24 s, so "Two" is up at 4490 and gone at 4500. Its lines come out top first: Vposition
  // 18 from the bottom lies above 10.
  const struct {
    std::int64_t clockMs;
    std::string board;
  } show[] = {{990, "<nothing>"}, {1000, "One"},      {2000, ""}, {3000, "- Two?|- Yes."},
              {4490, "- Two?|- Yes."}, {4500, ""}, {5000, std::string(1, kTimedMusicNote) + " Caf\xE9"},
              {6000, ""}};
  for (const auto& m : show) {
    at(m.clockMs);
    EXPECT_EQ(board(), m.board) << "at " << m.clockMs;
  }
}

TEST_F(TimedXml, AMalformedFileKeepsTheCaptionsBeforeItsErrorAndTellsTheLine) {
  std::string broken(kReel);
  broken.replace(broken.find("</Subtitle>\n    <Subtitle TimeIn=\"00:00:05:00\""), 11, "</Subtitel>");
  choose(write("broken.xml", broken));
  EXPECT_TRUE(fx.messages.shown.empty());
  const std::string info = w->lblFileInfo.caption();
  // rfind from position 0 tests for a prefix, leaving the parser's own wording after it free.
  EXPECT_EQ(info.rfind("1 caption, 00:00:01.000 to 00:00:02.000; 1 skipped, first at line 6: the XML cannot be read", 0),
            0u)
      << info;
}

TEST_F(TimedXml, AHostileFileIsRefusedAndTheCaptionsInUseStay) {
  choose(write("film.xml", kReel));
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE DCSubtitle [\n<!ENTITY l0 \"lol\">\n";
  // Each entity holds ten of the one before, so l9 would expand to 10^9 copies of "lol", about 3
  // GB.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<DCSubtitle><Subtitle TimeIn=\"00:00:01:000\" TimeOut=\"00:00:02:000\"><Text>&l9;</Text>"
            "</Subtitle></DCSubtitle>\n";
  choose(write("laughs.xml", laughs));
  // Unlike the malformed file, which still gave one caption, this one gives none, so a message box
  // appears.
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_NE(fx.messages.shown[0].find("laughs.xml\": it holds no caption with times (line 2: the document type "
                                      "declares entities"),
            std::string::npos)
      << fx.messages.shown[0];
  EXPECT_NE(fx.messages.shown[0].find("The captions in use are unchanged."), std::string::npos);
  EXPECT_EQ(w->captions().size(), 3u);
  EXPECT_EQ(w->tbFile.text(), "film.xml");
}

}  // namespace
}  // namespace k21::inputs
