#include "inputs/timed_scc.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "forms/text.h"
#include "inputs/l21_window_common.h"
#include "line21/in_l21.h"
#include "line21/scc_reader.h"

namespace k21::inputs {

namespace {

using Rows = std::vector<std::string>;

// The decoder on its own: channel 1, no window to keep in step.
class ReaderHost : public line21::DecoderHost {
 public:
  Integer l21Channel() const override { return 0; }
  line21::DecoderWindow* activeL21Window() override { return nullptr; }
};

// The list of captions as what is on show changes.
class CaptionList {
 public:
  CaptionList(std::vector<TimedCaption>& out, std::size_t max) : out_(out), max_(max) {}

  // From `atMs` on, `rows` are on show (none: nothing).
  void show(const Rows& rows, CaptionRows kind, std::int64_t atMs) {
    if (open_ && rows == current_.lines && kind == current_.rows) return;
    if (!open_ && rows.empty()) return;
    close(atMs);
    if (rows.empty()) return;
    // What was replaced at this very moment is back: one caption, not two.
    if (!out_.empty() && out_.back().endMs == atMs && out_.back().lines == rows && out_.back().rows == kind) {
      current_ = std::move(out_.back());
      out_.pop_back();
    } else {
      current_ = TimedCaption{atMs, atMs, rows, kind};
    }
    open_ = true;
  }

  // What is on show goes at `atMs`; a caption that would last no time is
  // left out (something else took its place at the same moment).
  void close(std::int64_t atMs) {
    if (!open_) return;
    open_ = false;
    if (atMs <= current_.startMs) return;
    if (out_.size() >= max_) {
      full_ = true;
      return;
    }
    current_.endMs = atMs;
    out_.push_back(std::move(current_));
  }

  bool full() const { return full_; }
  const Rows& onShow() const { return open_ ? current_.lines : none_; }

 private:
  std::vector<TimedCaption>& out_;
  const std::size_t max_;
  TimedCaption current_;
  bool open_ = false;
  bool full_ = false;
  const Rows none_;
};

class SccTimeline {
 public:
  SccTimeline(std::vector<TimedCaption>& out, std::size_t maxCaptions)
      : list_(out, maxCaptions), decoder_(host_) {}

  // One byte of the file at its frame's time (nulls included: they carry
  // nothing but tell that the file goes on).
  void byte(std::uint8_t value, std::int64_t atMs) {
    runTimersTo(atMs);
    lastMs_ = std::max(lastMs_, atMs);
    if (value == 0) return;  // consumed unread, as the capture loop does
    const std::uint64_t armed = decoder_.flushArmings();
    std::string line;
    const Integer style = decoder_.FilterL21(std::string(1, static_cast<char>(value)), line);
    if (decoder_.flushArmings() != armed) flushDue_ = atMs + kFlushIntervalMs;
    // Every byte tells that the stream has not paused.
    if (paintFirstMs_) pauseDue_ = atMs + kSccPaintPauseMs;
    onStyle(style, atMs);
  }

  // The end of the file: what falls due in the time the relay's clock runs
  // on, then the hold of the caption still on show.
  void finish() {
    runTimersTo(lastMs_ + kFlushIntervalMs);
    list_.close(lastMs_ + kSccEndHoldMs);
  }

  bool full() const { return list_.full(); }

 private:
  void onStyle(Integer style, std::int64_t atMs) {
    if (style == line21::kStylePage) {
      paintFirstMs_.reset();
      list_.show(displayedRows(), CaptionRows::Keep, atMs);
    } else if (style == line21::kStyleLine) {
      paintFirstMs_.reset();
      Rows rows = list_.onShow();
      for (std::string& r : displayedRows()) rows.push_back(std::move(r));
      const auto depth = static_cast<std::size_t>(std::max<Integer>(decoder_.state().rollUpDepth, 1));
      if (rows.size() > depth) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(depth));
      list_.show(rows, CaptionRows::RollUp, atMs);
    } else if (style == line21::kStylePaint) {
      if (!paintFirstMs_) {
        paintFirstMs_ = atMs;
        pauseDue_ = atMs + kSccPaintPauseMs;
      }
    }
  }

  // The flush and the painting, in their order, for as long as they fall
  // due by `t`.
  void runTimersTo(std::int64_t t) {
    for (;;) {
      const std::int64_t paintDue =
          paintFirstMs_ ? std::min(pauseDue_, *paintFirstMs_ + kSccPaintLatestMs) : kNever;
      const std::int64_t flushDue = flushDue_.value_or(kNever);
      const std::int64_t due = std::min(paintDue, flushDue);
      if (due == kNever || due > t) return;
      if (paintDue <= flushDue) {
        paintFirstMs_.reset();
        lastMs_ = std::max(lastMs_, due);
        list_.show(displayedRows(), CaptionRows::Keep, due);
        continue;
      }
      flushDue_.reset();
      const std::uint64_t armed = decoder_.flushArmings();
      std::string line;
      const Integer style = decoder_.flushRollUp(line);
      // Half a pair still waits for its second byte: later.
      if (decoder_.flushArmings() != armed) flushDue_ = due + kFlushIntervalMs;
      if (style == line21::kStyleNone) continue;
      lastMs_ = std::max(lastMs_, due);
      onStyle(style, due);
    }
  }

  // The displayed memory's rows, trimmed, empty ones left out.
  Rows displayedRows() const {
    Rows rows;
    for (Integer i = 1; i <= line21::kRows; ++i) {
      std::string r = trimSpaces(decoder_.row(decoder_.DM(), i));
      if (!r.empty()) rows.push_back(std::move(r));
    }
    return rows;
  }

  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

  CaptionList list_;
  ReaderHost host_;
  line21::InL21 decoder_;
  std::optional<std::int64_t> flushDue_;
  std::optional<std::int64_t> paintFirstMs_;
  std::int64_t pauseDue_ = 0;
  std::int64_t lastMs_ = 0;
};

}  // namespace

TimedReadResult readSccTimedCaptions(std::istream& in, std::size_t maxCaptions) {
  TimedReadResult r;
  line21::SccReader reader(in, {.keepNulls = true});
  std::size_t lastProblemLine = 0;
  auto problem = [&](std::uint32_t line, std::string text) {
    if (line == lastProblemLine || r.problems.size() >= kMaxTimedProblems) return;
    lastProblemLine = line;
    r.problems.push_back(TimedProblem{line, std::move(text)});
  };
  reader.setLineErrorHandler([&](const line21::SccLineError& e) { problem(e.line, e.reason); });
  reader.setParityErrorHandler([&](std::uint32_t line, std::string_view word) {
    problem(line, "word " + std::string(word) + " failed the parity check: skipped");
  });

  SccTimeline timeline(r.captions, std::min(maxCaptions, kMaxTimedCaptions));
  line21::SccByte b;
  while (reader.next(b)) {
    timeline.byte(b.value, b.timeMs);
    if (timeline.full()) {
      r.partial = true;
      break;
    }
  }
  if (!r.partial) {
    timeline.finish();
    r.partial = timeline.full();
  }
  if (in.bad()) {
    r = TimedReadResult{};
    r.status = TimedStatus::ReadError;
    return r;
  }
  if (r.captions.empty()) r.status = TimedStatus::NoCaptions;
  return r;
}

}  // namespace k21::inputs
