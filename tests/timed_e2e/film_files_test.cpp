// The film's caption file in its three forms: read as the program reads it,
// every caption has the times and the text it was written with; played by
// the relay, every caption reaches the board in order, and the three forms
// give the board the very same states.
#include "tests/timed_e2e/timed_e2e.h"

namespace k21::timed_e2e {
namespace {

using test_support::filmCaptions;
using test_support::shownCaptions;
using test_support::TempFolder;

class FilmFile : public ::testing::TestWithParam<FilmForm> {};

TEST_P(FilmFile, ReadsWithTheTimesAndTextItWasWrittenWith) {
  TempFolder dir("k21_timed_film");
  const std::filesystem::path film = writeFilm(dir, GetParam());
  K21_READ_OR_SKIP(read, film);
  ASSERT_TRUE(read.ok()) << static_cast<int>(read.status);
  EXPECT_FALSE(read.partial);
  for (const inputs::TimedProblem& p : read.problems) ADD_FAILURE() << "line " << p.line << ": " << p.text;
  const auto& written = filmCaptions();
  ASSERT_EQ(read.captions.size(), written.size());
  ASSERT_GT(written.size(), 500u);
  int wrong = 0;
  for (std::size_t i = 0; i < written.size() && wrong < 5; ++i) {
    const inputs::TimedCaption& c = read.captions[i];
    std::string text;
    for (const std::string& l : c.lines) text += (text.empty() ? "" : " ") + l;
    const std::string want = inputs::toBoardText(written[i].text());
    if (c.startMs == written[i].startMs && c.endMs == written[i].endMs && text == want) continue;
    ++wrong;
    ADD_FAILURE() << "caption " << i + 1 << ": read " << inputs::formatShowTime(c.startMs) << " --> "
                  << inputs::formatShowTime(c.endMs) << " \"" << text << "\", written "
                  << test_support::clockText(written[i].startMs) << " --> " << test_support::clockText(written[i].endMs)
                  << " \"" << want << "\"";
  }
}

TEST_P(FilmFile, TheRelayShowsEveryCaptionInOrderAsTheSubRipFileDoes) {
  TempFolder dir("k21_timed_film");
  const std::filesystem::path film = writeFilm(dir, GetParam());
  K21_READ_OR_SKIP(read, film);
  std::string err;
  const auto states = relayStates(dir, film, "00:00:00", err);
  EXPECT_EQ(err, "");
  // Each caption's first page, in order (a page reads as the start of its
  // caption), and nothing after the last but a blank board.
  std::size_t at = 0;
  for (const test_support::ShownCaption& c : shownCaptions()) {
    while (at < states.size()) {
      const std::string t = test_support::BoardState{{}, states[at]}.text();
      ++at;
      if (!t.empty() && c.text.compare(0, t.size(), t) == 0 && t.size() > c.text.size() / 4) break;
    }
    ASSERT_LT(at, states.size()) << "\"" << c.text << "\" (" << test_support::clockText(c.startMs)
                                 << ") never reached the board";
  }
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(test_support::BoardState({{}, states.back()}).text(), "");
  if (std::string(GetParam().name) == "SubRip") return;
  const std::filesystem::path srt = writeFilm(dir, kForms[0]);
  const auto fromSrt = relayStates(dir, srt, "00:00:00", err);
  EXPECT_TRUE(states == fromSrt) << states.size() << " board states against " << fromSrt.size()
                                 << " from the SubRip file";
}

INSTANTIATE_TEST_SUITE_P(Forms, FilmFile, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k21::timed_e2e
