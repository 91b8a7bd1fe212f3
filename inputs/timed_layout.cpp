/*
 * Turns captions into a list of board states that cueAt can search by time. layoutForBoard sorts
 * and merges the captions, gets the rows of each from boardRows, and has addPages cut them into
 * timed pages, except for roll-up captions, which become a single cue. It adds the erases as it
 * goes. No state is kept between calls: the one link is that the cue list stays in time order,
 * which the binary search in cueAt relies on.
 */
#include "inputs/timed_layout.h"

#include <algorithm>

namespace k21::inputs {

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Compared as unsigned because 0x96 and 0x97, the code page 1252 dashes, would be negative where
// plain char is signed and would then never match.
bool startsNewRow(const std::string& line) {
  if (line.empty()) return false;
  const auto c = static_cast<unsigned char>(line[0]);
  return c == '-' || c == 0x96 || c == 0x97 || line[0] == kTimedMusicNote;
}

// Fills each row greedily. `width` must be at least 1, or the loop that cuts long words would
// never end. At width 5, "ab cdefgh" gives "ab", "cdefg" and "h", and a following short word may
// still join the "h".
void wrapParagraph(const std::string& text, std::size_t width, std::vector<std::string>& out) {
  std::string row;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    i = j;
    if (word.empty()) continue;
    if (!row.empty() && row.size() + 1 + word.size() <= width) {
      row += ' ';
      row += word;
      continue;
    }
    if (!row.empty()) out.push_back(std::move(row));
    row.clear();
    while (word.size() > width) {
      out.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    row = std::move(word);
  }
  if (!row.empty()) out.push_back(std::move(row));
}

// The pages of one caption's rows, sharing its time from start to
// end in proportion to their length.
void addPages(std::vector<BoardCue>& cues, std::size_t k, std::int64_t start, std::int64_t end,
              const std::vector<std::string>& wrapped, std::size_t rows) {
  std::size_t total = 0;
  for (const std::string& r : wrapped) total += r.size();
  std::size_t before = 0;
  for (std::size_t p = 0; p < wrapped.size(); p += rows) {
    BoardCue cue;
    cue.caption = k;
    // Rows of 10, 10 and 20 characters on a two-row board, shown from 1000 to 5000, make pages at
    // 1000 and 1000 + 4000 * 20 / 40 = 3000. `rows` must not be 0, or the page loop would not
    // advance.
    cue.atMs = start + (end - start) * static_cast<std::int64_t>(before) /
                           static_cast<std::int64_t>(std::max<std::size_t>(total, 1));
    for (std::size_t r = p; r < std::min(p + rows, wrapped.size()); ++r) {
      before += wrapped[r].size();
      cue.rows.push_back(wrapped[r]);
    }
    // Two pages of one caption never share a moment: the later one wins.
    if (!cues.empty() && cues.back().atMs == cue.atMs && cues.back().caption == k) cues.pop_back();
    cues.push_back(std::move(cue));
  }
}

}  // namespace

std::vector<std::string> boardRows(const TimedCaption& caption, std::size_t width) {
  if (caption.rows == CaptionRows::Wrap) return wrapForBoard(caption.lines, width);
  if (width == 0) width = 1;
  std::vector<std::string> out;
  for (const std::string& line : caption.lines) {
    // Cut first, then trimmed, so blanks left at the cut go too; leading blanks stay.
    std::string row = line.substr(0, width);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (!row.empty()) out.push_back(std::move(row));
  }
  return out;
}

std::vector<std::string> wrapForBoard(const std::vector<std::string>& lines, std::size_t width) {
  if (width == 0) width = 1;
  std::vector<std::string> out;
  std::string paragraph;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    // "- Hi", "there", "- Yes" at width 20 become "- Hi there" and "- Yes".
    if (!paragraph.empty() && startsNewRow(line)) {
      wrapParagraph(paragraph, width, out);
      paragraph.clear();
    }
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += line;
  }
  if (!paragraph.empty()) wrapParagraph(paragraph, width, out);
  return out;
}

std::vector<BoardCue> layoutForBoard(const std::vector<TimedCaption>& captions, std::size_t width,
                                     std::size_t rows, std::vector<TimedCaption>* merged) {
  if (rows == 0) rows = 1;
  std::vector<TimedCaption> sorted(captions);
  // Sorting brings equal start times together, as the merge below compares only with the last
  // entry; stability keeps their lines in the order given.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TimedCaption& a, const TimedCaption& b) { return a.startMs < b.startMs; });
  std::vector<TimedCaption> list;
  list.reserve(sorted.size());
  for (TimedCaption& c : sorted) {
    if (!list.empty() && list.back().startMs == c.startMs) {
      TimedCaption& last = list.back();
      last.lines.insert(last.lines.end(), c.lines.begin(), c.lines.end());
      last.endMs = std::max(last.endMs, c.endMs);
      if (last.rows != c.rows) last.rows = CaptionRows::Wrap;
      continue;
    }
    list.push_back(std::move(c));
  }

  std::vector<BoardCue> cues;
  cues.reserve(list.size() * 2);
  for (std::size_t k = 0; k < list.size(); ++k) {
    const TimedCaption& c = list[k];
    const bool hasNext = k + 1 < list.size();
    const std::int64_t nextStart = hasNext ? list[k + 1].startMs : 0;
    std::int64_t end = c.endMs;
    if (hasNext && nextStart < end) end = nextStart;
    // An end before the start is raised to it, so page times never run backwards.
    end = std::max(end, c.startMs);

    std::vector<std::string> shown = boardRows(c, width);
    // The index still counts a caption without rows, so BoardCue::caption keeps matching `merged`.
    if (shown.empty()) continue;
    if (c.rows == CaptionRows::RollUp) {
      // The newest rows the board holds, one page for the caption's time.
      if (shown.size() > rows) shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(rows));
      BoardCue cue;
      cue.caption = k;
      cue.atMs = c.startMs;
      cue.rows = std::move(shown);
      cues.push_back(std::move(cue));
    } else {
      addPages(cues, k, c.startMs, end, shown, rows);
    }
    // The gap runs from the caption's own end, so an overlap is negative and adds no erase. With
    // an end of 5000, a next start of 5040 joins directly, while 5041 puts an erase at 5000.
    if (!hasNext || nextStart - c.endMs > kTimedJoinGapMs) {
      BoardCue erase;
      erase.atMs = end;
      cues.push_back(std::move(erase));
    }
  }
  if (merged) *merged = std::move(list);
  return cues;
}

// Finds the first cue later than `ms` and steps back one, so of cues sharing a time the last wins.
// With cues at 1000 and 3000, 2999 gives 0 and 3000 gives 1.
std::size_t cueAt(const std::vector<BoardCue>& cues, std::int64_t ms) {
  auto it = std::upper_bound(cues.begin(), cues.end(), ms,
                             [](std::int64_t t, const BoardCue& c) { return t < c.atMs; });
  if (it == cues.begin()) return npos;
  return static_cast<std::size_t>(it - cues.begin() - 1);
}

}  // namespace k21::inputs
