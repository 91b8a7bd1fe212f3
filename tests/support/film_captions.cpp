/*
 * Builds the made-up film's caption list once and writes it out in three file forms. A seeded
 * generator picks sentences and gaps while build() moves a running time through the film, putting
 * the hand-written dense scene in when that time comes near it. filmCaptions() keeps the finished
 * list, and the search and the three writers read from it. The list must stay sorted by start
 * time, which the search relies on, and its times on the 125 ms grid, which the cinema frame codes
 * rely on.
 */
#include "tests/support/film_captions.h"

#include <algorithm>
#include <cstdio>

namespace k21::test_support {

namespace {

constexpr std::int64_t kFilmEndMs = (60 + 45) * 60 * 1000;

// A small generator of its own, so the film is the same on every machine.
struct Dice {
  std::uint32_t state = 0x4b32u;
  std::uint32_t next() {
    // Unsigned arithmetic wraps modulo 2^32, as the recurrence needs. The low 8 bits are dropped
    // because in such a generator they repeat after short periods, which the remainder in pick()
    // would show.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // 0 .. n-1
  std::size_t pick(std::size_t n) { return next() % n; }
  // In steps of 125 ms, from lo to hi seconds.
  std::int64_t span(double lo, double hi) {
    // Eight steps to the second. span(0.25, 6) has 46 steps and gives 250 to 6000 ms, both ends
    // possible. `lo` has to be a multiple of 0.125 s itself, or the result leaves the grid.
    const auto steps = static_cast<std::uint32_t>((hi - lo) * 8);
    return static_cast<std::int64_t>(lo * 1000) + 125 * static_cast<std::int64_t>(next() % (steps + 1));
  }
};

// The generator picks by index, so adding, removing or moving a sentence changes the captions and,
// through their lengths, the times that follow.
const char* const kSaid[] = {
    "Where is the harbour master?",
    "He left an hour ago.",
    "Then we wait.",
    "You never told me about the letter.",
    "I burned it. I had to.",
    "Hélène will be here by nine.",
    "Nobody crosses the bay in this weather.",
    "Pass me the rope, would you?",
    "Is that the lighthouse keeper's boy?",
    "He's grown since the summer.",
    "I'm not going back to Nantes.",
    "The café closes at midnight.",
    "You look tired, José.",
    "Ask Zoë. She knows the way.",
    "That's not what I meant and you know it.",
    "Listen. Can you hear the engine?",
    "We'll need more coffee.",
    "The tide turns at four.",
    "Don't be naïve, François.",
    "Whose coat is this?",
    "I found it on the jetty.",
    "Keep your voice down.",
    "Mother always said the sea keeps its secrets.",
    "Are you sure about this?",
    "Not in the least.",
    "Bring the lamp closer.",
    "Look at the date on the back of the photograph.",
    "Hold on. Somebody's coming up the stairs.",
    "I can't do this on my own, Maëlle.",
    "Tell the captain I said no.",
    "Over there, by the nets!",
    "It's only the wind.",
};

const char* const kSung[] = {
    "Down by the harbour lights",
    "where the old boats sleep",
    "Sail away, my darling, sail away",
    "and the gulls cry over the water",
};

const char* const kThought[] = {
    "I should have told her then.",
    "The house had been empty for years.",
    "Every winter the same boats, the same faces.",
    "Some nights I still hear the bell.",
};

const char* const kSounds[] = {"[DOOR CREAKS]", "[GULLS CRYING]", "[ENGINE STARTS]", "[THUNDER RUMBLING]"};

const char* const kSpeech[] = {
    "When the fleet came back that winter, nobody in Saint-Brévin would say what they had seen past the "
    "lighthouse, not the captain, not the boy, not even old Maëlle.",
    "You think I don't know what you did? I watched you from the window every single night, and I said "
    "nothing, because that's what we do in this family.",
    "Listen to me. We take the small boat, we go round the point before the tide turns, and nobody, nobody, "
    "hears about this.",
};

FilmCaption make(std::int64_t start, std::int64_t end, std::vector<std::string> lines, bool italic = false,
                 bool top = false) {
  return FilmCaption{start, end, std::move(lines), italic, top};
}

// Splits text into lines of about `width` characters, as caption editors do.
std::vector<std::string> editorLines(const std::string& text, std::size_t width) {
  // Fills lines greedily. The width counts UTF-8 bytes, so an accented letter takes two, and a
  // word longer than the width gets a line to itself uncut. With width 40, "Where is the harbour
  // master? He left an hour ago." breaks after "an": that line has 39 bytes and " hour" would make
  // it 44. Empty text gives no lines.
  std::vector<std::string> out;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string word = text.substr(i, j - i);
    i = j + 1;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// The busy scene at 00:41:00, by hand: captions that follow at once, one
// that overlaps the next, two that start together, one longer than the
// board, sung lines, two speakers, italics, a sound at the top.
void denseScene(std::vector<FilmCaption>& out) {
  // The captions are pushed in order of start time, and the last one pushed is also the last to
  // end, because build() resumes from its end.
  const std::int64_t t = kDenseFromMs;
  // Quarters of a second are exact in a double, so the cast cuts nothing off: s(4.25) is t + 4250.
  // A value such as 0.1 would leave the 125 ms grid.
  auto s = [t](double seconds) { return t + static_cast<std::int64_t>(seconds * 1000); };
  out.push_back(make(s(0), s(2), {"Where were you last night?"}));
  out.push_back(make(s(2), s(4.25), {"- At the café, with Hélène.", "- Until two in the morning?"}));
  out.push_back(make(s(4.25), s(6.5), {"She lost her keys again."}));
  out.push_back(make(s(7), s(9.75), {"I knew then that she was lying."}, true));
  out.push_back(make(s(9.75), s(12), {"♪ Down by the harbour lights ♪", "♪ where the old boats sleep ♪"}));
  out.push_back(make(s(12), s(15.5), {"Turn that radio off, José. I can't hear myself think."}));
  out.push_back(make(s(15), s(17), {"Fine. Fine!"}));
  out.push_back(make(s(17.5), s(24), editorLines(kSpeech[0], 42)));
  out.push_back(make(s(24), s(26), {"[THUNDER RUMBLING]"}, false, true));
  out.push_back(make(s(26), s(28), {"- Zoë? Is that you?", "- Who else would it be?"}));
  out.push_back(make(s(28), s(30.5), {"Naïve of me, I suppose."}));
  out.push_back(make(s(31), s(33), {"Don't open the door."}));
  out.push_back(make(s(31), s(32), {"[KNOCKING]"}, false, true));
  out.push_back(make(s(33), s(35), {"François! Over here!"}));
  out.push_back(make(s(35), s(37.25), {"Über alles, he said. Whatever that means."}));
  out.push_back(make(s(38), s(40), {"Put the kettle on."}));
  out.push_back(make(s(40), s(42.5), {"- Who's there?", "- Only the wind."}, true));
  out.push_back(make(s(42.5), s(45), {"Ça va, ça va. I'm coming."}));
  out.push_back(make(s(46), s(48), {"Is this the last boat to Kerlouan?"}));
  out.push_back(make(s(48), s(50), {"The very last."}));
  out.push_back(make(s(50.5), s(53), {"Then we wait for morning."}));
}

// Each round inserts the dense scene, skips a silent stretch, or adds one caption and moves t on.
// Generation stops a minute before the end of the film, which leaves room for the last caption.
std::vector<FilmCaption> build() {
  std::vector<FilmCaption> out;
  Dice dice;
  std::int64_t t = 62 * 1000 + 500;  // after the titles
  bool denseDone = false;
  while (t < kFilmEndMs - 60 * 1000) {
    // (Whatever came before has gone by then: no caption is longer than 7 s.)
    if (!denseDone && t >= kDenseFromMs - 12000) {
      denseScene(out);
      denseDone = true;
      // A silent stretch may have carried t past the scene's start. Taking t from the scene's end,
      // 41:53, makes the film go on at 41:55 in either case.
      t = out.back().endMs + 2000;
      continue;
    }
    // Now and then a scene without words.
    if (dice.pick(40) == 0) {
      // Goes back to the loop's tests, as the jump may reach the dense scene or the end.
      t += dice.span(20, 75);
      continue;
    }
    const std::size_t kind = dice.pick(20);
    FilmCaption c;
    c.startMs = t;
    if (kind < 9) {  // one line said
      c.lines = {kSaid[dice.pick(std::size(kSaid))]};
    } else if (kind < 12) {  // two lines of one speaker
      // Joined and split again at 40 bytes, so two short sentences may share a line and two long
      // ones can take three.
      c.lines = editorLines(std::string(kSaid[dice.pick(std::size(kSaid))]) + " " + kSaid[dice.pick(std::size(kSaid))],
                            40);
    } else if (kind < 15) {  // two speakers
      c.lines = {std::string("- ") + kSaid[dice.pick(std::size(kSaid))],
                 std::string("- ") + kSaid[dice.pick(std::size(kSaid))]};
    } else if (kind < 16) {
      c.lines = {std::string("♪ ") + kSung[dice.pick(std::size(kSung))] + " ♪"};
    } else if (kind < 18) {
      c.lines = {kThought[dice.pick(std::size(kThought))]};
      c.italic = true;
    } else if (kind < 19) {
      c.lines = {kSounds[dice.pick(std::size(kSounds))]};
      c.top = true;
    } else {
      c.lines = editorLines(kSpeech[dice.pick(std::size(kSpeech))], 42);
    }
    std::size_t chars = 0;
    for (const std::string& l : c.lines) chars += l.size();
    // 60 ms a byte, at least 1.5 s. The 28 bytes of "Where is the harbour master?" give 1680 ms,
    // which the next line cuts down to 1625 to stay on the grid.
    const std::int64_t length = std::max<std::int64_t>(1500, static_cast<std::int64_t>(chars) * 60);
    // 7000 is a multiple of 125, so the cap keeps the grid; it takes hold from 117 bytes on. The
    // 12 s margin before the dense scene rests on this limit.
    c.endMs = c.startMs + std::min<std::int64_t>(length - length % 125, 7000);
    // Mostly a short gap; sometimes the next follows at once, or comes
    // before this one has gone (the reader cuts it short).
    const std::size_t next = dice.pick(10);
    // The shortest caption lasts 1500 ms, so even stepping back 500 starts the next one at least
    // 1000 ms after this one and keeps the list sorted.
    if (next == 0) t = c.endMs;
    else if (next == 1) t = c.endMs - 500;
    else t = c.endMs + dice.span(0.25, 6);
    out.push_back(std::move(c));
  }
  return out;
}

std::string twoDigits(std::int64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%02lld", static_cast<long long>(v));
  return b;
}

std::string hms(std::int64_t ms) {
  // 2,515,125 ms gives 00:41:55. The 125 left over comes from millis(), as the file forms put
  // different characters between the two.
  return twoDigits(ms / 3600000) + ":" + twoDigits(ms / 60000 % 60) + ":" + twoDigits(ms / 1000 % 60);
}

std::string millis(std::int64_t ms) {
  char b[24];
  std::snprintf(b, sizeof b, "%03lld", static_cast<long long>(ms % 1000));
  return b;
}

std::string xmlEscaped(const std::string& s) {
  std::string out;
  // Goes through the source one character at a time, so the & of a reference just written is not
  // escaped again.
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

std::string FilmCaption::text() const {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += ' ';
    out += l;
  }
  return out;
}

const std::vector<FilmCaption>& filmCaptions() {
  // Built at the first call and kept until the program ends, so references and indexes into it
  // stay valid between calls.
  static const std::vector<FilmCaption> film = build();
  return film;
}

std::size_t firstCaptionFrom(std::int64_t ms) {
  const auto& film = filmCaptions();
  // Binary search on the start time. Of captions with the same start it finds the first in the
  // list; past the last start it gives the size of the list, which is not a valid index.
  return static_cast<std::size_t>(
      std::lower_bound(film.begin(), film.end(), ms,
                       [](const FilmCaption& c, std::int64_t t) { return c.startMs < t; }) -
      film.begin());
}

std::string clockText(std::int64_t ms) {
  return hms(ms) + "." + millis(ms);
}

std::string filmAsSubRip() {
  std::string out = "\xEF\xBB\xBF";
  std::size_t n = 0;
  for (const FilmCaption& c : filmCaptions()) {
    out += std::to_string(++n) + "\r\n";
    out += hms(c.startMs) + "," + millis(c.startMs) + " --> " + hms(c.endMs) + "," + millis(c.endMs) + "\r\n";
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      std::string line = c.lines[i];
      if (c.italic) line = "<i>" + line + "</i>";
      // The position tag is added after the italics, so it stands at the very start of the
      // caption. The first line alone gets it, since it places the whole caption.
      if (c.top && i == 0) line = "{\\an8}" + line;
      out += line + "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

std::string filmAsWebVtt() {
  std::string out =
      "WEBVTT - The Harbour Lights\n\n"
      "STYLE\n::cue {\n  color: #ffffff;\n  background-color: rgba(0, 0, 0, 0.8);\n}\n\n"
      "NOTE\nEnglish captions for the deaf and hard of hearing.\nReel breaks are not marked.\n\n";
  std::size_t n = 0;
  for (const FilmCaption& c : filmCaptions()) {
    ++n;
    // Before cue 100 this writes "NOTE reel 2 starts near here". It has to stand ahead of the
    // cue's identifier, as a note between identifier and times would break the cue.
    if (n % 100 == 0) out += "NOTE reel " + std::to_string(n / 100 + 1) + " starts near here\n\n";
    if (n % 3 == 0) out += "cue-" + std::to_string(n) + "\n";
    out += hms(c.startMs) + "." + millis(c.startMs) + " --> " + hms(c.endMs) + "." + millis(c.endMs);
    out += c.top ? " line:5% position:50% align:center" : " line:-2 align:center";
    out += "\n";
    for (const std::string& l : c.lines) {
      // WebVTT writes its own markup characters as references.
      std::string line;
      for (char ch : l) {
        if (ch == '&') line += "&amp;";
        else line += ch;
      }
      out += (c.italic ? "<i>" + line + "</i>" : line) + "\n";
    }
    out += "\n";
  }
  return out;
}

// Eight steps of 125 ms make a second of 24 frames: 4250 ms becomes 00:00:04:06, and a rest of 875
// ms gives frame 21, the highest. A time off the grid would be rounded down to it.
std::string filmAsCinemaXml() {
  // Frames of 24 a second: 125 ms is three.
  auto tc = [](std::int64_t ms) { return hms(ms) + ":" + twoDigits(ms % 1000 / 125 * 3); };
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\" "
      "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
      "  <Id>urn:uuid:5f0b7c2e-8d41-4a6b-9e3f-21c4d7a9b810</Id>\n"
      "  <ContentTitleText>The Harbour Lights</ContentTitleText>\n"
      "  <AnnotationText>English captions, reel 1 of 1</AnnotationText>\n"
      "  <IssueDate>2026-11-20T10:00:00</IssueDate>\n"
      "  <ReelNumber>1</ReelNumber>\n"
      "  <Language>en</Language>\n"
      "  <EditRate>24 1</EditRate>\n"
      "  <TimeCodeRate>24</TimeCodeRate>\n"
      "  <StartTime>00:00:00:00</StartTime>\n"
      "  <LoadFont ID=\"Font1\">urn:uuid:0c6e5a8d-3b2f-47a1-8e9d-6f4b2a1c7d35</LoadFont>\n"
      "  <SubtitleList>\n"
      "    <Font ID=\"Font1\" Size=\"42\" Weight=\"normal\" Color=\"FFFFFFFF\" Effect=\"border\" "
      "EffectColor=\"FF000000\">\n";
  std::size_t n = 0;
  for (const FilmCaption& c : filmCaptions()) {
    out += "      <Subtitle SpotNumber=\"" + std::to_string(++n) + "\" TimeIn=\"" + tc(c.startMs) + "\" TimeOut=\"" +
           tc(c.endMs) + "\" FadeUpTime=\"00:00:00:00\" FadeDownTime=\"00:00:00:00\">\n";
    // Vposition is the distance from the edge that Valign names, in steps of 7 here. Three lines
    // at the bottom get 24, 17 and 10; two at the top get 8 and 15.
    const std::size_t count = c.lines.size();
    for (std::size_t i = 0; i < count; ++i) {
      // Lines from the top down; at the bottom the first line sits highest.
      const std::size_t vpos = c.top ? 8 + 7 * i : 10 + 7 * (count - 1 - i);
      // Escaped before the Font element goes round it, or the element's own brackets would be
      // escaped too.
      std::string text = xmlEscaped(c.lines[i]);
      if (c.italic) text = "<Font Italic=\"yes\">" + text + "</Font>";
      out += std::string("        <Text Valign=\"") + (c.top ? "top" : "bottom") + "\" Vposition=\"" +
             std::to_string(vpos) + "\" Halign=\"center\" Direction=\"ltr\">" + text + "</Text>\n";
    }
    out += "      </Subtitle>\n";
  }
  out += "    </Font>\n  </SubtitleList>\n</SubtitleReel>\n";
  return out;
}

}  // namespace k21::test_support
