// The digital-cinema timed text reader: snippets of both forms against the
// captions, times and problems read; encodings; malformed and hostile files;
// the bounds.
#include "platform/timed_text_xml.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace k21::platform {
namespace {

using inputs::TimedCaption;
using inputs::TimedReadResult;
using inputs::TimedStatus;
using Lines = std::vector<std::string>;

const std::string kNote(1, inputs::kTimedMusicNote);
const char kNs2007[] = "http://www.smpte-ra.org/schemas/428-7/2007/DCST";
const char kNs2010[] = "http://www.smpte-ra.org/schemas/428-7/2010/DCST";
const char kNs2014[] = "http://www.smpte-ra.org/schemas/428-7/2014/DCST";

TimedReadResult read(const std::string& bytes) {
  std::istringstream in(bytes);
  return readCinemaTimedText(in);
}

std::vector<std::size_t> problemLines(const TimedReadResult& r) {
  std::vector<std::size_t> lines;
  for (const auto& p : r.problems) lines.push_back(p.line);
  return lines;
}

std::string allProblems(const TimedReadResult& r) {
  std::string s;
  for (const auto& p : r.problems) s += std::to_string(p.line) + ": " + p.text + "\n";
  return s;
}

// A reel: lines 1 to 4, the `head` lines, then <SubtitleList>; the body's
// first line comes right after it (line 7 with one head line).
std::string reel(const std::string& body, const std::string& head = "  <TimeCodeRate>24</TimeCodeRate>\n",
                 const std::string& ns = kNs2010) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<SubtitleReel xmlns=\"" + ns + "\">\n"
         "  <Id>urn:uuid:5a1c7b36-0d3e-4a55-9d1e-8e8f1b3c2a10</Id>\n"
         "  <ContentTitleText>Test reel</ContentTitleText>\n" +
         head + "  <SubtitleList>\n" + body + "  </SubtitleList>\n</SubtitleReel>\n";
}

// The older form: the body's first line is line 5.
std::string interop(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<DCSubtitle Version=\"1.0\">\n"
         "<SubtitleID>5a1c7b36-0d3e-4a55-9d1e-8e8f1b3c2a10</SubtitleID>\n"
         "<Font Id=\"Font1\" Italic=\"no\" Size=\"42\">\n" +
         body + "</Font>\n</DCSubtitle>\n";
}

// One subtitle on one line.
std::string sub(const std::string& in, const std::string& out, const std::string& texts) {
  return "    <Subtitle SpotNumber=\"1\" TimeIn=\"" + in + "\" TimeOut=\"" + out + "\">" + texts + "</Subtitle>\n";
}
std::string text(const std::string& t, const std::string& valign = "bottom", const std::string& vpos = "10") {
  return "<Text Valign=\"" + valign + "\" Vposition=\"" + vpos + "\">" + t + "</Text>";
}
std::string itext(const std::string& t, const std::string& valign = "bottom", const std::string& vpos = "10") {
  return "<Text VAlign=\"" + valign + "\" VPosition=\"" + vpos + "\">" + t + "</Text>";
}

struct Snippet {
  const char* name;
  std::string bytes;
  std::vector<TimedCaption> captions;
  std::vector<std::size_t> problemLines;
};

void PrintTo(const Snippet& s, std::ostream* os) { *os << s.name; }

const Snippet kSnippets[] = {
    // Editable units at the reel's rate, rounded to the nearest millisecond.
    {"reel_24_units",
     reel(sub("00:00:01:12", "00:00:03:00", text("Hello")) + sub("01:02:03:23", "01:02:04:01", text("Later"))),
     {{1500, 3000, {"Hello"}}, {3723958, 3724042, {"Later"}}},
     {}},
    {"reel_25_units_2007_namespace",
     reel(sub("00:00:01:05", "00:00:02:24", text("Twenty-five")), "  <TimeCodeRate>25</TimeCodeRate>\n", kNs2007),
     {{1200, 2960, {"Twenty-five"}}},
     {}},
    {"reel_30_units_2014_namespace",
     reel(sub("00:00:00:01", "00:01:00:15", text("Thirty")), "  <TimeCodeRate>30</TimeCodeRate>\n", kNs2014),
     {{33, 60500, {"Thirty"}}},
     {}},
    {"reel_48_units",
     reel(sub("00:00:02:47", "00:00:03:24", text("High rate")), "  <TimeCodeRate>48</TimeCodeRate>\n"),
     {{2979, 3500, {"High rate"}}},
     {}},
    // Without a TimeCodeRate the edit rate ("25 1": 25 per second) counts.
    {"reel_edit_rate_when_no_time_code_rate",
     reel(sub("00:00:01:05", "00:00:02:00", text("Edit rate")), "  <EditRate>25 1</EditRate>\n"),
     {{1200, 2000, {"Edit rate"}}},
     {}},
    // Times count from the reel's StartTime.
    {"reel_start_time",
     reel(sub("01:00:05:00", "01:00:06:12", text("Five seconds in")),
          "  <TimeCodeRate>24</TimeCodeRate>\n  <StartTime>01:00:00:00</StartTime>\n"),
     {{5000, 6500, {"Five seconds in"}}},
     {}},
    // Before the StartTime: one that ends there is told (line 8), one that
    // goes on past it starts with the reel.
    {"reel_subtitles_before_the_start_time",
     reel(sub("00:00:05:00", "00:00:06:00", text("Gone")) + sub("00:00:09:00", "00:00:11:00", text("Cut short")),
          "  <TimeCodeRate>24</TimeCodeRate>\n  <StartTime>00:00:10:00</StartTime>\n"),
     {{0, 1000, {"Cut short"}}},
     {8}},
    // An unreadable rate is told (line 5) and units count at 24 a second.
    {"reel_unreadable_rate",
     reel(sub("00:00:01:12", "00:00:02:00", text("Default rate")), "  <TimeCodeRate>fast</TimeCodeRate>\n"),
     {{1500, 2000, {"Default rate"}}},
     {5}},
    {"reel_without_namespace",
     "<SubtitleReel><TimeCodeRate>25</TimeCodeRate><SubtitleList>" +
         sub("00:00:01:00", "00:00:02:00", text("Plain")) + "</SubtitleList></SubtitleReel>",
     {{1000, 2000, {"Plain"}}},
     {}},
    // Top to bottom as the audience sees them, whatever the order written.
    {"reel_lines_top_to_bottom",
     reel(sub("00:00:01:00", "00:00:02:00",
              text("LOWER", "bottom", "8") + text("TOP", "top", "10") + text("UPPER", "bottom", "16") +
                  text("MIDDLE", "center", "0"))),
     {{1000, 2000, {"TOP", "MIDDLE", "UPPER", "LOWER"}}},
     {}},
    {"reel_same_place_keeps_written_order",
     reel(sub("00:00:01:00", "00:00:02:00", "<Text>A</Text><Text>B</Text><Text Vposition=\"0\">C</Text>")),
     {{1000, 2000, {"A", "B", "C"}}},
     {}},
    // Formatting goes, its text stays: nested fonts, italics, a space
    // element, ruby (its base without the annotation).
    {"reel_fonts_italics_space_ruby",
     reel("    <Font Italic=\"yes\" Color=\"FFFFFFFF\">\n" +
          sub("00:00:01:00", "00:00:02:00",
              text("He said<Space Size=\"0.5\"/><Font Italic=\"no\">\"go\"</Font> "
                   "<Ruby><Rb>now</Rb><Rt>annotation</Rt></Ruby>")) +
          "    </Font>\n"),
     {{1000, 2000, {"He said \"go\" now"}}},
     {}},
    {"reel_music_notes_accents_references",
     reel(sub("00:00:01:00", "00:00:02:00",
              text("\xE2\x99\xAA Caf\xC3\xA9 &amp; cr&#232;me \xE2\x99\xAB", "bottom", "16") +
                  text("\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x94 ok", "bottom", "8"))),
     {{1000, 2000, {kNote + " Caf\xE9 & cr\xE8me " + kNote, "L\xF3" "dz \x93quoted\x94 \x97 ok"}}},
     {}},
    // An image subtitle has no text: told at its line (7), the next kept.
    {"reel_image_subtitle",
     reel(sub("00:00:01:00", "00:00:02:00", "<Image Valign=\"bottom\" Vposition=\"10\">urn:uuid:0f1e2d3c</Image>") +
          sub("00:00:03:00", "00:00:04:00", text("Words"))),
     {{3000, 4000, {"Words"}}},
     {7}},
    {"reel_unreadable_backwards_and_over_rate_times",
     reel(sub("soon", "00:00:02:00", text("No start")) + sub("00:00:05:00", "00:00:04:00", text("Backwards")) +
          sub("00:00:06:00", "00:00:06:24", text("Unit 24 at 24")) + sub("00:00:07:00", "00:00:08:00", text("Kept"))),
     {{7000, 8000, {"Kept"}}},
     {7, 8, 9}},
    // Start order, those starting together as written; empty ones dropped.
    {"reel_sorted_stable_empty_dropped",
     reel(sub("00:00:05:00", "00:00:06:00", text("LATER")) + sub("00:00:01:00", "00:00:02:00", text("FIRST")) +
          sub("00:00:01:00", "00:00:03:00", text("SECOND")) + sub("00:00:04:00", "00:00:05:00", text("  ")) +
          sub("00:00:04:00", "00:00:05:00", "")),
     {{1000, 2000, {"FIRST"}}, {1000, 3000, {"SECOND"}}, {5000, 6000, {"LATER"}}},
     {}},
    // A Text written over several lines is one line.
    {"reel_pretty_printed_text",
     reel("    <Subtitle TimeIn=\"00:00:01:00\" TimeOut=\"00:00:02:00\">\n"
          "      <Text Valign=\"bottom\" Vposition=\"10\">\n"
          "        Hello\n"
          "        <Font Italic=\"yes\">world</Font>\n"
          "      </Text>\n"
          "    </Subtitle>\n"),
     {{1000, 2000, {"Hello world"}}},
     {}},
    // Another namespace's elements are passed over whole.
    {"reel_other_namespace_passed_over",
     reel(sub("00:00:01:00", "00:00:02:00",
              text("Keep<x:note xmlns:x=\"urn:example\">drop</x:note> this") +
                  "<x:Text xmlns:x=\"urn:example\">not a line</x:Text>")),
     {{1000, 2000, {"Keep this"}}},
     {}},
    {"reel_cdata_text",
     reel(sub("00:00:01:00", "00:00:02:00", text("<![CDATA[a < b & c]]>"))),
     {{1000, 2000, {"a < b & c"}}},
     {}},
    // Ticks of 4 ms, or seconds with a fraction; VAlign/VPosition.
    {"interop_ticks_and_fractions",
     interop(sub("00:00:01:125", "00:00:04:249",
                 itext("Bottom", "bottom", "10") + itext("<Font Italic=\"yes\">Above</Font>", "bottom", "18")) +
             sub("00:00:05.5", "00:00:06.250", itext("Decimal"))),
     {{1500, 4996, {"Above", "Bottom"}}, {5500, 6250, {"Decimal"}}},
     {}},
    {"interop_tick_out_of_range_and_image",
     interop(sub("00:00:01:250", "00:00:02:000", itext("Too many ticks")) +
             sub("00:00:03:000", "00:00:04:000", "<Image VAlign=\"bottom\" VPosition=\"10\">sub_0002.png</Image>") +
             sub("00:00:05:000", "00:00:06:000", itext("Kept"))),
     {{5000, 6000, {"Kept"}}},
     {5, 6}},
    {"utf8_byte_order_mark",
     "\xEF\xBB\xBF" + reel(sub("00:00:01:00", "00:00:02:00", text("Caf\xC3\xA9"))),
     {{1000, 2000, {"Caf\xE9"}}},
     {}},
    // Latin-1 or code page 1252 as declared; an invalid UTF-8 byte in an
    // undeclared file is one '?'.
    {"latin1_declared",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<DCSubtitle>" +
         sub("00:00:01:000", "00:00:02:000", itext("Caf\xE9 \x93hi\x94")) + "</DCSubtitle>",
     {{1000, 2000, {"Caf\xE9 \x93hi\x94"}}},
     {}},
    {"cp1252_declared",
     "<?xml version='1.0' encoding='windows-1252' ?>\n<DCSubtitle>" +
         sub("00:00:01:000", "00:00:02:000", itext("Na\xEFve \x80")) + "</DCSubtitle>",
     {{1000, 2000, {"Na\xEFve \x80"}}},
     {}},
    {"undeclared_invalid_utf8",
     "<DCSubtitle>" + sub("00:00:01:000", "00:00:02:000", itext("Caf\xE9!")) + "</DCSubtitle>",
     {{1000, 2000, {"Caf?!"}}},
     {}},
    {"unknown_encoding_read_as_utf8",
     "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?>\n<DCSubtitle>" +
         sub("00:00:01:000", "00:00:02:000", itext("Caf\xC3\xA9")) + "</DCSubtitle>",
     {{1000, 2000, {"Caf\xE9"}}},
     {1}},
    // A document type naming an outside one is read (the outside one is
    // never fetched); a '[' inside its quotes or in a comment is no subset.
    {"doctype_without_subset",
     "<?xml version=\"1.0\"?>\n<!-- <!DOCTYPE x [ ] > -->\n<?note [?>\n"
     "<!DOCTYPE DCSubtitle SYSTEM \"subtitles[1].dtd\">\n<DCSubtitle>" +
         sub("00:00:01:000", "00:00:02:000", itext("Read")) + "</DCSubtitle>",
     {{1000, 2000, {"Read"}}},
     {}},
};

class CinemaSnippets : public ::testing::TestWithParam<Snippet> {};

TEST_P(CinemaSnippets, GiveTheCaptionsAndProblems) {
  const Snippet& s = GetParam();
  TimedReadResult r = read(s.bytes);
  ASSERT_TRUE(r.ok()) << allProblems(r);
  EXPECT_EQ(r.captions, s.captions);
  EXPECT_EQ(problemLines(r), s.problemLines) << allProblems(r);
  EXPECT_FALSE(r.partial);
}

INSTANTIATE_TEST_SUITE_P(Files, CinemaSnippets, ::testing::ValuesIn(kSnippets),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- encodings ----

QByteArray encoded(const std::string& utf8, QStringConverter::Encoding e, bool bom) {
  QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  return enc.encode(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

TEST(CinemaEncodings, Utf16AndUtf32ReadAsUtf8Does) {
  // The declaration says UTF-8; the byte order mark (or the shape of the
  // first '<') is what counts.
  const std::string doc =
      reel(sub("00:00:01:00", "00:00:02:00", text("\xE2\x99\xAA Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xE2\x82\xAC")));
  const std::vector<TimedCaption> want = {{1000, 2000, {kNote + " Gr\xFC\xDF" "e \x97 \x80"}}};
  ASSERT_EQ(read(doc).captions, want);
  struct Form {
    const char* name;
    QStringConverter::Encoding encoding;
    bool bom;
  };
  for (const Form& f : {Form{"UTF-16LE with BOM", QStringConverter::Utf16LE, true},
                        Form{"UTF-16BE with BOM", QStringConverter::Utf16BE, true},
                        Form{"UTF-16LE without BOM", QStringConverter::Utf16LE, false},
                        Form{"UTF-16BE without BOM", QStringConverter::Utf16BE, false},
                        Form{"UTF-32LE with BOM", QStringConverter::Utf32LE, true}}) {
    const QByteArray bytes = encoded(doc, f.encoding, f.bom);
    TimedReadResult r = read(bytes.toStdString());
    EXPECT_TRUE(r.ok()) << f.name << "\n" << allProblems(r);
    EXPECT_EQ(r.captions, want) << f.name;
    EXPECT_TRUE(r.problems.empty()) << f.name << "\n" << allProblems(r);
  }
}

// Past the reader's piece size (64 KiB), characters of two to four bytes
// fall across the pieces' edges, in UTF-8 and in UTF-16 with surrogates.
TEST(CinemaEncodings, CharactersAcrossPiecesOfALongFile) {
  std::string body;
  for (int i = 0; i < 3000; ++i)
    body += sub("00:" + std::string(i / 60 % 60 < 10 ? "0" : "") + std::to_string(i / 60 % 60) + ":" +
                    (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + ":00",
                "01:00:00:00", text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 " + std::to_string(i)));
  const std::string doc = reel(body);
  ASSERT_GT(doc.size(), 3u * 65536);
  for (const QByteArray& bytes : {QByteArray::fromStdString(doc), encoded(doc, QStringConverter::Utf16LE, true)}) {
    TimedReadResult r = read(bytes.toStdString());
    ASSERT_EQ(r.captions.size(), 3000u) << allProblems(r);
    for (int i = 0; i < 3000; ++i)
      ASSERT_EQ(r.captions[static_cast<std::size_t>(i)].lines, Lines{"\xE9\x80? " + std::to_string(i)}) << i;
    EXPECT_TRUE(r.problems.empty()) << allProblems(r);
  }
}

// ---- malformed files ----

TEST(CinemaMalformed, CaptionsBeforeTheErrorAreKeptAndTheErrorHasItsLine) {
  // Line 9: a closing tag that does not match.
  const std::string doc = reel(sub("00:00:01:00", "00:00:02:00", text("One")) +
                               sub("00:00:03:00", "00:00:04:00", text("Two")) +
                               "    <Subtitle TimeIn=\"00:00:05:00\" TimeOut=\"00:00:06:00\"><Text>Lost</Txt>\n" +
                               sub("00:00:07:00", "00:00:08:00", text("After")));
  TimedReadResult r = read(doc);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.captions, (std::vector<TimedCaption>{{1000, 2000, {"One"}}, {3000, 4000, {"Two"}}}));
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].line, 9u);
  EXPECT_NE(r.problems[0].text.find("the XML cannot be read"), std::string::npos) << r.problems[0].text;
}

struct Broken {
  const char* name;
  std::string bytes;
  std::size_t line;
  const char* says;
};

TEST(CinemaMalformed, FilesWithoutCaptionsSayWhy) {
  const Broken cases[] = {
      {"empty", "", 1, "the file is empty"},
      {"not_xml", "1\n00:00:01,000 --> 00:00:02,000\nHello\n", 1, "the XML cannot be read"},
      {"other_root", "<?xml version=\"1.0\"?>\n<html><body>hi</body></html>", 2, "the root element is <html>"},
      {"error_on_line_3", "<DCSubtitle>\n<Subtitle TimeIn=\"00:00:01:000\" TimeOut=\"00:00:02:000\">\n<Text a=1>x</Text>",
       3, "the XML cannot be read"},
      {"ends_early", "<DCSubtitle>\n<Subtitle TimeIn=\"00:00:01:000\" TimeOut=\"00:00:02:000\">\n<Text>cut",
       3, "the file ends inside <Text>"},
      {"undeclared_entity", "<DCSubtitle>\n<Subtitle TimeIn=\"00:00:01:000\" TimeOut=\"00:00:02:000\">\n"
                            "<Text>&nbsp;</Text></Subtitle></DCSubtitle>",
       3, "the XML cannot be read"},
      // The XML reader's own count runs ahead here; the last line is told.
      {"declaration_before_any_element", "<!ENTITY \n\n\n", 4, "the file ends before its first element"},
      {"only_images", interop(sub("00:00:01:000", "00:00:02:000", "<Image>a.png</Image>")), 5, "an image subtitle"},
  };
  for (const Broken& c : cases) {
    TimedReadResult r = read(c.bytes);
    EXPECT_EQ(r.status, TimedStatus::NoCaptions) << c.name;
    ASSERT_FALSE(r.problems.empty()) << c.name;
    EXPECT_EQ(r.problems[0].line, c.line) << c.name << ": " << r.problems[0].text;
    EXPECT_NE(r.problems[0].text.find(c.says), std::string::npos) << c.name << ": " << r.problems[0].text;
  }
}

TEST(CinemaMalformed, AStreamThatFailsIsAReadError) {
  // Two subtitles, then the device fails.
  struct Failing : std::streambuf {
    explicit Failing(std::string s) : s_(std::move(s)) { setg(s_.data(), s_.data(), s_.data() + s_.size()); }
    int_type underflow() override { throw std::runtime_error("device gone"); }
    std::string s_;
  } buf(reel(sub("00:00:01:00", "00:00:02:00", text("One")) + sub("00:00:03:00", "00:00:04:00", text("Two"))).substr(0, 300));
  std::istream in(&buf);
  TimedReadResult r = readCinemaTimedText(in);
  EXPECT_EQ(r.status, TimedStatus::ReadError);
  EXPECT_TRUE(r.captions.empty());
}

// ---- hostile files ----

std::string laughs() {
  std::string d = "<?xml version=\"1.0\"?>\n<!DOCTYPE DCSubtitle [\n <!ENTITY l0 \"lol\">\n";
  for (int i = 1; i < 10; ++i) {
    d += " <!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) d += "&l" + std::to_string(i - 1) + ";";
    d += "\">\n";
  }
  return d + "]>\n<DCSubtitle>" + sub("00:00:01:000", "00:00:02:000", itext("&l9;")) + "</DCSubtitle>\n";
}

// Each reference small, the text huge: 4000 characters 200000 times.
std::string quadratic() {
  std::string refs;
  for (int i = 0; i < 200000; ++i) refs += "&a;";
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE DCSubtitle [<!ENTITY a \"" + std::string(4000, 'x') + "\">]>\n<DCSubtitle>" +
         sub("00:00:01:000", "00:00:02:000", itext(refs)) + "</DCSubtitle>\n";
}

// Parameter entities expand inside the document type itself.
std::string parameterEntities() {
  std::string refs;
  for (int i = 0; i < 200000; ++i) refs += "%a;";
  return "<?xml version=\"1.0\"?>\n\n<!DOCTYPE DCSubtitle\n  [<!ENTITY % a \"<!-- " + std::string(4000, 'x') + " -->\"> " +
         refs + "]>\n<DCSubtitle/>\n";
}

TEST(CinemaHostile, DeclarationsOfTheirOwnAreRefusedBeforeAnyExpansion) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t line;  // of the '['
  };
  // An outside entity too: never fetched, whatever it names.
  const Case cases[] = {
      {"billion_laughs", laughs(), 2},
      {"quadratic_blowup", quadratic(), 2},
      {"parameter_entities", parameterEntities(), 4},
      {"outside_entity", "<!DOCTYPE DCSubtitle [<!ENTITY pw SYSTEM \"file:///etc/passwd\">]>\n<DCSubtitle>" +
                             sub("00:00:01:000", "00:00:02:000", itext("&pw;")) + "</DCSubtitle>",
       1},
  };
  for (const Case& c : cases) {
    TimedReadResult r = read(c.bytes);
    EXPECT_EQ(r.status, TimedStatus::NoCaptions) << c.name;
    ASSERT_EQ(r.problems.size(), 1u) << c.name << "\n" << allProblems(r);
    EXPECT_EQ(r.problems[0].line, c.line) << c.name;
    EXPECT_NE(r.problems[0].text.find("<!DOCTYPE"), std::string::npos) << c.name << ": " << r.problems[0].text;
  }
}

TEST(CinemaHostile, AnOutsideDocumentTypeIsNeverFetched) {
  // The outside document type exists and declares the entity the text uses:
  // were it read, the text would hold its secret.
  test_support::TempFolder dir("k21_cinema_xml");
  const std::string dtd = (dir.path / "reel.dtd").string();
  test_support::writeFile(dtd, "<!ENTITY secret \"LEAKED\">\n");
  const std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE DCSubtitle SYSTEM \"file://" + dtd + "\">\n<DCSubtitle>\n" +
                          sub("00:00:01:000", "00:00:02:000", itext("a &secret; b")) + "</DCSubtitle>";
  TimedReadResult r = read(doc);
  ASSERT_TRUE(r.ok()) << allProblems(r);
  EXPECT_EQ(r.captions, (std::vector<TimedCaption>{{1000, 2000, {"a  b"}}}));
  ASSERT_EQ(r.problems.size(), 1u) << allProblems(r);
  EXPECT_EQ(r.problems[0].line, 4u);
  EXPECT_NE(r.problems[0].text.find("&secret;"), std::string::npos) << r.problems[0].text;
}

// ---- bounds ----

TEST(CinemaBounds, ASubtitleKeepsItsTopmostLinesAndALineItsFirstBytes) {
  std::string texts;
  for (int i = 40; i-- > 0;) texts += text("Row " + std::to_string(i), "top", std::to_string(i));
  texts += text(std::string(5000, 'w'), "top", "-1");
  TimedReadResult r = read(reel(sub("00:00:01:00", "00:00:02:00", texts)));
  ASSERT_EQ(r.captions.size(), 1u);
  const Lines& lines = r.captions[0].lines;
  ASSERT_EQ(lines.size(), inputs::kMaxTimedCaptionLines);
  EXPECT_EQ(lines[0], std::string(inputs::kMaxTimedLineBytes, 'w'));
  EXPECT_EQ(lines[1], "Row 0");
  EXPECT_EQ(lines.back(), "Row 30");
  EXPECT_TRUE(r.partial);
}

TEST(CinemaBounds, ATextWithoutEndStopsTheReadingAndKeepsWhatCameBefore) {
  // More than the reader is fed without a token: one text of 17 MiB.
  std::string doc = reel(sub("00:00:01:00", "00:00:02:00", text("Before")));
  doc = doc.substr(0, doc.find("  </SubtitleList>")) + "    <Subtitle TimeIn=\"00:00:03:00\" TimeOut=\"00:00:04:00\"><Text>" +
        std::string(17u << 20, 'z') + "</Text></Subtitle></SubtitleList></SubtitleReel>";
  TimedReadResult r = read(doc);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.captions, (std::vector<TimedCaption>{{1000, 2000, {"Before"}}}));
  EXPECT_TRUE(r.partial);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_NE(r.problems[0].text.find("reading stopped"), std::string::npos) << r.problems[0].text;
}

// ---- as the timed captions read it ----

TEST(CinemaInstalled, TheTimedCaptionsReadXmlFilesOnceInstalled) {
  test_support::TempFolder dir("k21_cinema_xml");
  const std::string path = (dir.path / "Reel 1.XML").string();
  test_support::writeFile(path, interop(sub("00:00:01:000", "00:00:02:000", itext("Installed"))));
  inputs::setTimedReader(inputs::TimedFormat::CinemaXml, nullptr);
  EXPECT_EQ(inputs::readTimedCaptionFile(path).status, TimedStatus::NoReader);
  installTimedTextReaders();
  TimedReadResult r = inputs::readTimedCaptionFile(path);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.captions, (std::vector<TimedCaption>{{1000, 2000, {"Installed"}}}));
}

}  // namespace
}  // namespace k21::platform
