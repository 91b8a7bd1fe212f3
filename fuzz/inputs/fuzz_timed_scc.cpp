// Any bytes as a Scenarist file read as timed captions: the reader must not
// crash or hang, and must give captions one after another in time (none
// lasting no time, none overlapping the next), each of the board's rows
// (at most 15 of at most 32 characters, trimmed, none empty; a roll-up
// caption at most 4), problems one per line in order; the same captions
// when the file comes a few bytes at a time, and the first of them when
// the list is bounded lower. Every caption is laid out for a board of 2 and
// of 3 lines: rows within 32 columns, states in time order.
#include <algorithm>
#include <cstdint>
#include <istream>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/inputs/timed_checks.h"
#include "inputs/timed_captions.h"
#include "inputs/timed_scc.h"

namespace {

using namespace k21::inputs;

// Hands the file out seven bytes at a time.
class Trickle : public std::streambuf {
 public:
  explicit Trickle(std::string s) : s_(std::move(s)) {}

 protected:
  int_type underflow() override {
    if (pos_ >= s_.size()) return traits_type::eof();
    const std::size_t n = std::min<std::size_t>(7, s_.size() - pos_);
    setg(&s_[pos_], &s_[pos_], &s_[pos_ + n]);
    pos_ += n;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string s_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TimedReadResult r = readTimedCaptions(std::string_view(bytes), TimedFormat::Scenarist);
  K21_FUZZ_CHECK(r.ok() || r.status == TimedStatus::NoCaptions);
  K21_FUZZ_CHECK(r.ok() == !r.captions.empty());
  K21_FUZZ_CHECK(!r.partial);
  K21_FUZZ_CHECK(r.problems.size() <= kMaxTimedProblems);
  std::size_t lines = 1;
  for (char c : bytes) lines += c == '\n';
  for (std::size_t i = 0; i < r.problems.size(); ++i) {
    K21_FUZZ_CHECK(r.problems[i].line >= 1 && r.problems[i].line <= lines);
    if (i > 0) K21_FUZZ_CHECK(r.problems[i - 1].line < r.problems[i].line);
    K21_FUZZ_CHECK(!r.problems[i].text.empty());
  }
  for (std::size_t i = 0; i < r.captions.size(); ++i) {
    const TimedCaption& c = r.captions[i];
    K21_FUZZ_CHECK(c.startMs >= 0 && c.endMs > c.startMs);
    K21_FUZZ_CHECK(c.rows != CaptionRows::Wrap);
    if (i > 0) K21_FUZZ_CHECK(r.captions[i - 1].endMs <= c.startMs);
    K21_FUZZ_CHECK(!c.lines.empty() && c.lines.size() <= (c.rows == CaptionRows::RollUp ? 4u : 15u));
    for (const std::string& l : c.lines) {
      K21_FUZZ_CHECK(!l.empty() && l.size() <= 32);
      K21_FUZZ_CHECK(l.front() != ' ' && l.back() != ' ');
    }
  }

  Trickle buf(bytes);
  std::istream in(&buf);
  const TimedReadResult t = readSccTimedCaptions(in);
  K21_FUZZ_CHECK(t.captions == r.captions);
  K21_FUZZ_CHECK(t.problems.size() == r.problems.size());

  std::istringstream again(bytes);
  const TimedReadResult two = readSccTimedCaptions(again, 2);
  K21_FUZZ_CHECK(two.partial == (r.captions.size() > 2));
  K21_FUZZ_CHECK(two.captions.size() == std::min<std::size_t>(r.captions.size(), 2));
  K21_FUZZ_CHECK(std::equal(two.captions.begin(), two.captions.end(), r.captions.begin()));

  for (std::size_t rows : {2u, 3u}) k21::fuzz::checkBoardLayout(r.captions, rows);
  return 0;
}
