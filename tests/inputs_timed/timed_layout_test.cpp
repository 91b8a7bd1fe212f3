// Captions against the board states the show goes through.
#include "inputs/timed_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k21::inputs {
namespace {

using Rows = std::vector<std::string>;

}  // namespace

// Kept outside the unnamed namespace, because gtest finds it through the namespace of BoardCue and
// that lookup does not enter unnamed ones. The cast makes an erase show as -1 rather than a huge
// number, and the brackets make stray spaces in a row visible.
void PrintTo(const BoardCue& c, std::ostream* os) {
  *os << "{" << c.atMs << " caption " << static_cast<long long>(c.caption) << ":";
  for (const std::string& r : c.rows) *os << " [" << r << "]";
  *os << "}";
}

namespace {

// The largest std::size_t. It stands both for the caption of a state that clears the board and for
// cueAt's answer when no state is due yet.
constexpr std::size_t kErase = static_cast<std::size_t>(-1);

struct WrapCase {
  const char* name;
  Rows lines;
  std::size_t width;
  Rows rows;
};

// Lines are joined and filled anew: 12 + 1 + 5 characters make one row of 18. A dash or a music
// note opens a row even where it would still fit. A row ends before the word that would pass the
// width, as "over" ends at 30 and " the" would make 34. Only a word longer than a row is cut, ten
// letters at width 4 giving 4, 4 and 2.
TEST(TimedLayout, WrapsForTheBoard) {
  const WrapCase cases[] = {
      {"short_lines_join", {"I never said", "that."}, 32, {"I never said that."}},
      {"fills_rows_at_spaces",
       {"The quick brown fox jumps over the lazy dog again and again"},
       32,
       {"The quick brown fox jumps over", "the lazy dog again and again"}},
      {"speaker_dashes_start_rows", {"- Where?", "- Here.", "- Now?"}, 32, {"- Where?", "- Here.", "- Now?"}},
      {"music_note_starts_a_row",
       {"and so", std::string(1, kTimedMusicNote) + " la la"},
       32,
       {"and so", std::string(1, kTimedMusicNote) + " la la"}},
      {"long_word_cut", {"abcdefghij klm"}, 4, {"abcd", "efgh", "ij", "klm"}},
      {"exact_width_fits", {"abcd efgh"}, 4, {"abcd", "efgh"}},
      {"spaces_collapse", {"  a    b  "}, 32, {"a b"}},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(wrapForBoard(c.lines, c.width), c.rows) << c.name;
}

// The captions and board height going in, and the states expected out. Each state lists its start
// in ms, its rows and the index of its caption.
struct ShowCase {
  const char* name;
  std::vector<TimedCaption> captions;
  std::size_t rows;
  std::vector<BoardCue> cues;
};

TEST(TimedLayout, BoardStatesInTime) {
  const ShowCase cases[] = {
      {"erase_after_a_gap",
       {{1000, 2000, {"A"}}, {3000, 4000, {"B"}}},
       3,
       {{1000, {"A"}, 0}, {2000, {}, kErase}, {3000, {"B"}, 1}, {4000, {}, kErase}}},
      {"no_erase_when_the_next_follows_at_once",
       {{1000, 2000, {"A"}}, {2040, 3000, {"B"}}},
       3,
       {{1000, {"A"}, 0}, {2040, {"B"}, 1}, {3000, {}, kErase}}},
      {"overlap_cut_at_the_next_start",
       {{1000, 5000, {"A"}}, {2000, 3000, {"B"}}},
       3,
       {{1000, {"A"}, 0}, {2000, {"B"}, 1}, {3000, {}, kErase}}},
      {"same_start_shown_together",
       {{1000, 2000, {"- One"}}, {1000, 2500, {"- Two"}}},
       3,
       {{1000, {"- One", "- Two"}, 0}, {2500, {}, kErase}}},
      // Four rows on a two-row board: the second page starts after the
      // share of the first page's characters (10 of 20) of the 4 s.
      {"long_caption_pages_share_its_time",
       {{0, 4000, {"- aaaa", "- bbbb", "- cccc", "- dddd"}}},
       2,
       {{0, {"- aaaa", "- bbbb"}, 0}, {2000, {"- cccc", "- dddd"}, 0}, {4000, {}, kErase}}},
      // 32 of the caption's 35 characters are on the first page: 3000 * 32 / 35.
      {"pages_in_proportion_to_length",
       {{0, 3000, {"- aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "- b"}}},
       1,
       {{0, {"- aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, 0}, {2742, {"- b"}, 0}, {3000, {}, kErase}}},
      // Roll-up rows stay as they are: not joined, the newest the board
      // holds, one page for the whole time; a row too wide is cut.
      {"roll_up_rows_newest_kept",
       {{0, 3000, {"one", "two", "three"}, CaptionRows::RollUp}, {3000, 4000, {"two", "three", "four"}, CaptionRows::RollUp}},
       2,
       {{0, {"two", "three"}, 0}, {3000, {"three", "four"}, 1}, {4000, {}, kErase}}},
      {"roll_up_row_too_wide_cut",
       {{0, 1000, {std::string(40, 'x'), "short"}, CaptionRows::RollUp}},
       3,
       {{0, {std::string(32, 'x'), "short"}, 0}, {1000, {}, kErase}}},
      // Rows placed by the captioner stay rows; more than the board has
      // are pages sharing the time (8 of 18 characters on the first).
      {"kept_rows_not_joined",
       {{0, 1800, {"(THUNDER)", "WHO'S THERE?"}, CaptionRows::Keep}, {1800, 2000, {"a", "b", "c"}, CaptionRows::Keep}},
       2,
       {{0, {"(THUNDER)", "WHO'S THERE?"}, 0}, {1800, {"a", "b"}, 1}, {1933, {"c"}, 1}, {2000, {}, kErase}}},
      // Beside a caption of another kind at the same moment, the rows are
      // wrapped as that one's are.
      {"roll_up_merged_with_another_wraps",
       {{0, 1000, {"a"}, CaptionRows::RollUp}, {0, 1000, {"b"}, CaptionRows::Keep}},
       3,
       {{0, {"a b"}, 0}, {1000, {}, kErase}}},
  };
  for (const ShowCase& c : cases) EXPECT_EQ(layoutForBoard(c.captions, 32, c.rows), c.cues) << c.name;
}

TEST(TimedLayout, CueAtFindsTheDueState) {
  // Four states come out, at 1000, 2000, 3000 and 4000. The due one is the last whose start is not
  // after the given time, so 1999 still gives 0 and 2000 gives 1, the erase.
  std::vector<BoardCue> cues = layoutForBoard({{1000, 2000, {"A"}}, {3000, 4000, {"B"}}}, 32, 3);
  EXPECT_EQ(cueAt(cues, 0), kErase);
  EXPECT_EQ(cueAt(cues, 999), kErase);
  EXPECT_EQ(cueAt(cues, 1000), 0u);
  EXPECT_EQ(cueAt(cues, 1999), 0u);
  EXPECT_EQ(cueAt(cues, 2000), 1u);
  EXPECT_EQ(cueAt(cues, 3500), 2u);
  // Long after the end the final erase stays due.
  EXPECT_EQ(cueAt(cues, 100000), 3u);
}

}  // namespace
}  // namespace k21::inputs
