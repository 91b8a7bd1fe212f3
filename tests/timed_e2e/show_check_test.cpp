// The check the whole-program tests rest on: board states read back with
// their times, set against what the show clock made due. Made-up readings
// of the board show that it finds what a faulty program would do.
#include <gmock/gmock.h>

#include "tests/timed_e2e/timed_e2e.h"

namespace k21::timed_e2e {
namespace {

using namespace test_support;
using ::testing::HasSubstr;

const Clock::time_point t0{};
Clock::time_point at(int ms) {
  return t0 + std::chrono::milliseconds(ms);
}
// The captions of the busy scene: the first, the two speakers, the song.
const std::size_t kFirst = firstCaptionFrom(kDenseFromMs);

struct ReadingCase {
  const char* name;
  std::vector<BoardState> board;
  std::string fault;  // empty: none; else a part of the first fault
};

std::vector<ShowPlan::Due> dueThree() {
  return {{kFirst, at(0)}, {kFirst + 1, at(2000)}, {kFirst + 2, at(4250)}};
}

class ShowReading : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ShowReading, FindsWhatTheBoardDidWrong) {
  const ShowCheck check = compareShow(dueThree(), GetParam().board, 100, 400);
  if (GetParam().fault.empty()) {
    EXPECT_TRUE(check.faults.empty()) << check.faults.front();
    EXPECT_EQ(check.latenessMs.size(), 3u);
  } else {
    ASSERT_FALSE(check.faults.empty());
    EXPECT_THAT(check.faults.front(), HasSubstr(GetParam().fault));
  }
}

const std::vector<std::string> kSpeakers{"- At the café, with Hélène.", "- Until two in the morning?", ""};

INSTANTIATE_TEST_SUITE_P(
    Readings, ShowReading,
    ::testing::Values(
        ReadingCase{"OnTime",
                    {{at(3), {"Where were you last night?"}}, {at(2010), kSpeakers},
                     {at(4300), {"She lost her keys again."}}},
                    ""},
        ReadingCase{"Late",
                    {{at(3), {"Where were you last night?"}}, {at(2500), kSpeakers},
                     {at(4300), {"She lost her keys again."}}},
                    "settled 500 ms after it was due"},
        ReadingCase{"Early", {{at(-300), {"Where were you last night?"}}}, "settled -300 ms"},
        ReadingCase{"OneSpeakerLost",
                    {{at(3), {"Where were you last night?"}}, {at(2010), {"- At the café, with Hélène."}},
                     {at(4300), {"She lost her keys again."}}},
                    "the board reads \"- At the café, with Hélène.\""},
        ReadingCase{"Skipped", {{at(3), {"Where were you last night?"}}, {at(4300), {"She lost her keys again."}}},
                    "the board reads \"She lost"},
        ReadingCase{"Stopped", {{at(3), {"Where were you last night?"}}}, "the board showed nothing more"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShowCheck, ACaptionLongerThanTheBoardReadsAcrossItsPages) {
  const std::size_t speech = kFirst + 7;
  const std::string& text = shownCaptions()[speech].text;
  ASSERT_GT(text.size(), 96u);
  const std::size_t cut = text.rfind(' ', 90);
  const ShowCheck check = compareShow({{speech, at(0)}},
                                      {{at(5), {text.substr(0, cut)}}, {at(3000), {text.substr(cut + 1)}}}, 100, 400);
  EXPECT_TRUE(check.faults.empty()) << check.faults.front();
  // Cut after its first page: a fault unless it is the last due.
  EXPECT_TRUE(compareShow({{speech, at(0)}}, {{at(5), {text.substr(0, cut)}}}, 100, 400).faults.empty());
  EXPECT_FALSE(
      compareShow({{speech, at(0)}, {kNoCaption, at(6500)}}, {{at(5), {text.substr(0, cut)}}, {at(6500), {""}}}, 100, 400)
          .faults.empty());
}

TEST(ShowCheck, APageHalfErasedWhileTheProgramWasHeldUpIsNoStateOfItsOwn) {
  const std::vector<BoardState> changes{{at(0), kSpeakers},
                                        {at(100), {"", "- Until two in the morning?", ""}},
                                        {at(300), {"", "", ""}},
                                        {at(2000), {"She lost her keys again."}}};
  const std::vector<BoardState> settled = settledStates(changes, 50, at(4000));
  ASSERT_EQ(settled.size(), 3u);
  // The blank board that follows is a state of its own, from when it came.
  EXPECT_EQ(settled[1].text(), "");
  EXPECT_EQ(settled[1].at, at(300));
  // The same page painted again (erased and written in one go) is one state.
  const std::vector<BoardState> again{{at(0), {"Don't be naïve, François."}}, {at(1000), {""}},
                                      {at(1000), {"Don't be naïve, François."}}, {at(2500), {""}}};
  const std::vector<BoardState> once = settledStates(again, 50, at(4000));
  ASSERT_EQ(once.size(), 2u);
  EXPECT_EQ(once[0].at, at(0));
  EXPECT_TRUE(once[1].blank());
}

TEST(ShowPlanTest, PauseNudgeAndJumpsMoveTheFilmAsTheWindowDoes) {
  ShowPlan plan;
  plan.start(at(0), kDenseFromMs);
  EXPECT_EQ(plan.filmAt(at(1500)), kDenseFromMs + 1500);
  plan.pauseResume(at(1500));
  EXPECT_EQ(plan.filmAt(at(9000)), kDenseFromMs + 1500);
  plan.pauseResume(at(9000));
  plan.nudge(at(9000), -1000);  // earlier captions: the film is further on
  EXPECT_EQ(plan.filmAt(at(9000)), kDenseFromMs + 2500);
  plan.next(at(9000));  // from inside the second caption to the third
  EXPECT_EQ(plan.filmAt(at(9000)), shownCaptions()[kFirst + 2].startMs);
  plan.previous(at(9100));  // the one before the current one
  EXPECT_EQ(plan.filmAt(at(9100)), shownCaptions()[kFirst + 1].startMs);
  const auto due = plan.expected(at(9200));
  ASSERT_GE(due.size(), 4u);
  EXPECT_EQ(due[0].caption, kFirst);
  EXPECT_EQ(due[1].caption, kFirst + 1);
  // Paused before the second caption: it comes with the nudge that moves the film into it.
  EXPECT_EQ(due[1].at, at(9000));
  EXPECT_EQ(due.back().caption, kFirst + 1);
}

// The film says "Don't be naïve, François." twice at 00:41:57 and 00:41:58,
// the second over the first: the board reads it once, until 00:41:59.5.
TEST(ShowPlanTest, TheSameWordsTwiceInARowAreOneBoardState) {
  const std::int64_t from = kDenseFromMs + 56000;
  std::size_t k = 0;  // (in the list as shown, where the two that start together are one)
  while (shownCaptions()[k].startMs < from) ++k;
  ASSERT_EQ(shownCaptions()[k].text, shownCaptions()[k + 1].text);
  ASSERT_LT(shownCaptions()[k + 1].startMs, shownCaptions()[k].endMs);
  ShowPlan plan;
  plan.start(at(0), from);
  const auto due = plan.expected(at(4000));
  ASSERT_EQ(due.size(), 3u);  // the caption before, the words, the blank
  EXPECT_EQ(due[1].caption, k);
  EXPECT_EQ(due[2].caption, kNoCaption);
  EXPECT_EQ(due[2].at, at(static_cast<int>(shownCaptions()[k + 1].endMs - from)));
}

}  // namespace
}  // namespace k21::timed_e2e
