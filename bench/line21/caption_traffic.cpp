/*
 * Builds a repeatable stream of caption codes in which position is time: every word appended takes
 * one frame, so idle words are what spaces the captions. Builder alternates caption styles,
 * filling a word list from a generator with a fixed seed. One public function flattens that list
 * to raw bytes; the other turns each run of non-null words into a timed line of hex with parity.
 */
#include "caption_traffic.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace k21::bench {

namespace {

constexpr std::array<std::string_view, 12> kSentences = {
    "WHERE WERE YOU LAST NIGHT?", "I TOLD YOU, I WAS AT THE OFFICE.",
    "THE TRAIN LEAVES AT SIX.",   "DON'T LOOK BACK.",
    "(THUNDER RUMBLING)",         "SHE NEVER CAME HOME AFTER THAT.",
    "WE HAVE TO GO. NOW!",        "IS ANYBODY THERE?",
    "[SOFT MUSIC PLAYING]",       "THAT'S NOT WHAT I MEANT.",
    "CAN YOU HEAR ME?",           "IT'S A BEAUTIFUL DAY.",
};

// One frame = one word of two bytes.
struct Word {
  std::uint8_t hi, lo;
};

class Builder {
 public:
  // The frame count is truncated: 3600 seconds give 107892 frames.
  explicit Builder(const TrafficMix& mix)
      : mix_(mix), frames_(static_cast<long>(mix.seconds * 30000 / 1001)) {}

  std::vector<Word> build() {
    int caption = 0;
    while (static_cast<long>(words_.size()) < frames_) {
      // With both styles on, they alternate in blocks of 20: captions 0 to 19 are pop-on, 20 to 39
      // roll-up.
      const bool roll = mix_.rollUp && (!mix_.popOn || (caption / 20) % 2 == 1);
      if (roll)
        rollUpLine(caption);
      else
        popOnCaption(caption);
      if (mix_.xds && caption % 15 == 7) xdsPacket();
      idle(30 + static_cast<int>(next() % 60));  // one to three seconds of nothing
      ++caption;
    }
    // The last caption or pause usually overshoots, so the list is cut to the exact length,
    // possibly in mid-caption.
    words_.resize(static_cast<std::size_t>(frames_));
    return words_;
  }

 private:
  std::uint32_t next() {
    // Unsigned arithmetic wraps the same way everywhere, which keeps the stream repeatable. The
    // upper half is returned because the low bits of such a generator repeat quickly.
    seed_ = seed_ * 1103515245u + 12345u;
    return seed_ >> 16;
  }
  void twice(int hi, int lo) {
    words_.push_back({static_cast<std::uint8_t>(hi), static_cast<std::uint8_t>(lo)});
    words_.push_back({static_cast<std::uint8_t>(hi), static_cast<std::uint8_t>(lo)});
  }
  void text(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); i += 2) {
      const auto a = static_cast<std::uint8_t>(t[i]);
      const auto b = i + 1 < t.size() ? static_cast<std::uint8_t>(t[i + 1]) : std::uint8_t{0};
      words_.push_back({a, b});
    }
  }
  void idle(int frames) {
    for (int i = 0; i < frames; ++i) words_.push_back({0, 0});
  }
  std::string_view sentence() { return kSentences[next() % kSentences.size()]; }

  void popOnCaption(int n) {
    twice(0x14, 0x20);                  // RCL
    twice(0x14, 0x2E);                  // ENM
    if (wasRollUp_) twice(0x14, 0x2C);  // EDM: the roll-up lines go
    wasRollUp_ = false;
    if (n % 3 != 0) centred(0x14, 0x50, sentence());  // row 14
    centred(0x14, 0x70, sentence());                  // row 15
    if (n % 5 == 0) twice(0x11, 0x37);                // music note
    if (n % 7 == 0) {
      // An extended character replaces the one before it, so a plain letter must go first.
      text("e");
      twice(0x12, 0x21);  // É over its fallback
    }
    twice(0x14, 0x2F);  // EOC
    if (n % 4 == 3) {
      idle(45);
      twice(0x14, 0x2C);  // EDM: clear the screen
    }
  }
  // An indent code that centres the text roughly, then the text.
  void centred(int first, int indentBase, std::string_view t) {
    // Indents move in steps of four columns: 16 characters leave 32 - 16 = 16, half is 8, giving 2
    // steps and 4 added to the base code. The test for 32 also keeps the unsigned subtraction from
    // wrapping.
    const int steps = t.size() >= 32 ? 0 : static_cast<int>((32 - t.size()) / 2 / 4);
    twice(first, indentBase + 2 * steps);
    text(t);
  }
  void rollUpLine(int n) {
    if (!wasRollUp_) twice(0x14, 0x26);  // RU3
    wasRollUp_ = true;
    twice(0x14, 0x2D);  // CR
    twice(0x14, 0x70);  // row 15
    text(sentence());
    if (n % 6 == 0) {
      twice(0x14, 0x21);  // BS
      text(".");
    }
  }
  void xdsPacket() {
    // Programme name: class 0x01 type 0x03, text, end 0x0F with its checksum.
    words_.push_back({0x01, 0x03});
    text("FEATURE ");
    words_.push_back({0x0F, 0x1D});
  }

  TrafficMix mix_;
  long frames_;
  std::uint32_t seed_ = 2024;
  bool wasRollUp_ = false;
  std::vector<Word> words_;
};

std::uint8_t withParity(std::uint8_t b) {
  // Bit 7 makes the number of ones odd: 0x14 has two and becomes 0x94, while 0x20 has one and
  // stays.
  int ones = 0;
  for (int i = 0; i < 7; ++i) ones += (b >> i) & 1;
  return static_cast<std::uint8_t>(ones % 2 == 0 ? b | 0x80 : b);
}

}  // namespace

std::vector<std::uint8_t> captionTraffic(const TrafficMix& mix) {
  std::vector<std::uint8_t> out;
  // build() returns its list by value, so the loop can outlive the temporary Builder.
  for (const Word& w : Builder(mix).build()) {
    out.push_back(w.hi);
    out.push_back(w.lo);
  }
  return out;
}

std::string captionTrafficScc(const TrafficMix& mix) {
  const auto words = Builder(mix).build();
  std::string out = "Scenarist_SCC V1.0\n";
  std::size_t i = 0;
  while (i < words.size()) {
    if (words[i].hi == 0 && words[i].lo == 0) {
      ++i;
      continue;
    }
    // Drop-frame timecode of frame i.
    const long f = static_cast<long>(i);
    // Ten minutes hold 17982 frames but 18000 labels. Frame 1799 is labelled 00:00:59;29, and
    // frame 1800 gains 2 and becomes 00:01:00;02.
    const long tenMin = f / 17982, rem = f % 17982;
    const long label = f + 18 * tenMin + (rem > 1 ? 2 * ((rem - 2) / 1798) : 0);
    char tc[48];
    std::snprintf(tc, sizeof tc, "\n%02ld:%02ld:%02ld;%02ld\t", label / 108000, label / 1800 % 60,
                  label / 30 % 60, label % 30);
    out += tc;
    bool firstWord = true;
    // Only a fully null word ends the line; a padded one such as 0x65 0x00 stays in it.
    while (i < words.size() && !(words[i].hi == 0 && words[i].lo == 0)) {
      char w[8];
      std::snprintf(w, sizeof w, "%s%02x%02x", firstWord ? "" : " ", withParity(words[i].hi),
                    withParity(words[i].lo));
      out += w;
      firstWord = false;
      ++i;
    }
    out += "\n";
  }
  return out;
}

}  // namespace k21::bench
