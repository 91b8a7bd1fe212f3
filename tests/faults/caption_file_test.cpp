// Caption files no one should pick, picked in the caption file window while
// the program runs: binary garbage, and files of 100 MB, one of many short
// captions and one of a single endless line. Each loads within the bounds
// the reader keeps, with bounded work (the file is read once at most,
// counted in bytes), and the program stays usable: the captions step to the
// board through the output line, and the decoder box takes over again
// afterwards. How fast a file loads is a figure of bench/inputs.
#include "inputs/caption_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "inputs/frmInTDS.h"
#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

struct FileCase {
  const char* name;
  std::size_t bytes;
  // Writes `bytes` bytes of the file.
  void (*write)(std::ofstream& out, std::size_t bytes);
  // A bound is reached, so only part of it is held (garbage has few blank
  // lines: its captions grow to the caption bound).
  bool partial;
  const char* firstOnBoard;  // what the first caption puts on the board (empty: anything)
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

void garbage(std::ofstream& out, std::size_t bytes) {
  std::mt19937 random(1008);
  std::string chunk(1 << 16, '\0');
  for (std::size_t done = 0; done < bytes; done += chunk.size()) {
    for (char& c : chunk) c = static_cast<char>(random() & 0xFF);
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), bytes - done)));
  }
}

void shortCaptions(std::ofstream& out, std::size_t bytes) {
  char caption[64];
  std::string chunk;
  std::size_t done = 0;
  for (long n = 1; done < bytes; ++n) {
    int len = std::snprintf(caption, sizeof caption, "CAPTION %07ld\r\nSECOND LINE\r\n\r\n", n);
    chunk.append(caption, static_cast<std::size_t>(len));
    if (chunk.size() >= (1 << 16) || done + chunk.size() >= bytes) {
      const std::size_t n2 = std::min(chunk.size(), bytes - done);
      out.write(chunk.data(), static_cast<std::streamsize>(n2));
      done += n2;
      chunk.clear();
    }
  }
}

void oneEndlessLine(std::ofstream& out, std::size_t bytes) {
  const std::string chunk(1 << 16, 'W');
  for (std::size_t done = 0; done < bytes; done += chunk.size())
    out.write(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), bytes - done)));
}

// Bytes this process has read through read() and its kin so far.
long long bytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

class CaptionFileFaults : public ::testing::TestWithParam<FileCase> {};

TEST_P(CaptionFileFaults, LoadsWithinBoundsAndTheProgramStaysUsable) {
  const FileCase& c = GetParam();
  std::int64_t loadMs = -1;
  long long readBefore = 0, readAfter = 0;
  long residentBefore = 0, residentAfter = 0;
  std::size_t messagesBefore = 0;
  std::uint64_t changesBefore = 0;
  Rig rig(std::string("k21_fault_file_") + c.name);
  std::shared_ptr<inputs::frmInTDS> tds;  // goes before the parts it uses
  const std::filesystem::path file = rig.dir.path / (std::string(c.name) + ".txt");
  {
    std::ofstream out(file, std::ios::binary);
    c.write(out, c.bytes);
  }
  ASSERT_EQ(std::filesystem::file_size(file), c.bytes);

  Script s;
  s.everyTick = [&] { rig.pullBoard(); };
  s.then(
      "the decoder box captures", [&] { return rig.capturing(); }, 15000);
  s.act("the operator selects the caption file",
        [&] { QTimer::singleShot(0, [&] { rig.nox->selectInputFilter(core::FilterKind::TDS); }); });
  s.then("its window is up", [&] {
    tds = std::dynamic_pointer_cast<inputs::frmInTDS>(rig.nox->state().frmInTDS);
    return tds && tds->visible();
  });
  s.act("and chooses the file", [&] {
    rig.files.answer = forms::ChosenFile{file.string(), file.filename().string()};
    messagesBefore = rig.messages.shown.size();
    residentBefore = residentKiB();
    readBefore = bytesRead();
    QElapsedTimer t;
    t.start();
    s.measuring = true;
    tds->cmdSelectTDSFile.click();
    loadMs = t.elapsed();
    readAfter = bytesRead();
    residentAfter = residentKiB();
  });
  s.act("sends the first caption", [&] {
    changesBefore = rig.board.board.changeCount();
    tds->bSend.click();
  });
  s.then("it reaches the board", [&] {
    return rig.board.board.changeCount() > changesBefore &&
           (*c.firstOnBoard == '\0' || rig.boardShows(c.firstOnBoard));
  });
  s.act("and the next one", [&] { tds->bSend.click(); });
  s.act("the operator goes back to the decoder box", [&] {
    s.measuring = false;
    QTimer::singleShot(0, [&] { rig.nox->selectInputFilter(core::FilterKind::L21Serial); });
  });
  s.then("which captures again", [&] { return rig.capturing(); });
  s.act("a caption comes in", [&] { rig.inLine->send(popOn({"BACK ON THE LINE"})); });
  s.then("it reaches the board", [&] { return rig.boardShows("BACK ON THE LINE"); });
  s.atEnd = [&] { rig.nox->stopCapture(); };
  rig.run(s);

  EXPECT_EQ(s.failure(), "") << rig.board.board.reflector();
  ASSERT_TRUE(tds);
  std::printf(
      "[ %s ] %zu bytes: %lld bytes read, loaded in %lld ms, %zu captions, %zu bytes held, resident %+ld "
      "KiB, longest event gap %lld ms\n",
      c.name, c.bytes, readAfter - readBefore, static_cast<long long>(loadMs), tds->captions().count(),
      tds->captions().textBytes(), residentAfter - residentBefore, static_cast<long long>(s.longestGapMs()));
  EXPECT_TRUE(tds->fileLoaded());
  // One pass over the file at most: the work is bounded by its size (and
  // by the list's bounds), whatever the machine's speed. The slack is what
  // else the process reads meanwhile (the lines, the settings file).
  ASSERT_GE(readBefore, 0) << "no /proc/self/io";
  EXPECT_GT(readAfter - readBefore, 0);
  EXPECT_LE(readAfter - readBefore, static_cast<long long>(c.bytes) + (1 << 20));
  // A full list stops the reading: the rest of the file is never read.
  if (tds->captions().count() == inputs::kMaxCaptions) {
    EXPECT_LT(readAfter - readBefore, static_cast<long long>(c.bytes));
  }
  // Within the reader's bounds, and never more than the file holds.
  const inputs::CaptionList& list = tds->captions();
  EXPECT_GT(list.count(), 0u);
  EXPECT_LE(list.count(), inputs::kMaxCaptions);
  EXPECT_LE(list.textBytes(), std::min<std::size_t>(c.bytes, inputs::kMaxListBytes));
  for (std::size_t i : {std::size_t{1}, list.count() / 2 + 1, list.count()})
    EXPECT_LE(list.caption(i).size(), inputs::kMaxCaptionBytes) << "caption " << i;
  // What is held is what it costs: the text and an offset per caption.
  // (Under the address sanitizer freed memory is held back on purpose.)
  if (!underSanitizers()) {
    EXPECT_LE(residentAfter - residentBefore,
              static_cast<long>((list.textBytes() + 16 * list.count()) / 1024 + 64 * 1024));
  }
  // The operator is told when only part of the file could be held, once.
  EXPECT_EQ(rig.messages.count("only part of it was loaded"), c.partial ? 1u : 0u);
  EXPECT_EQ(rig.messages.shown.size(), messagesBefore + (c.partial ? 1u : 0u));
  EXPECT_TRUE(rig.board.board.errors().empty()) << rig.board.board.errors().front().message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CaptionFileFaults,
    ::testing::Values(FileCase{"binary_garbage", 8u << 20, garbage, true, ""},
                      FileCase{"many_captions_100MB", 100u << 20, shortCaptions, true, "CAPTION 0000001"},
                      FileCase{"one_line_100MB", 100u << 20, oneEndlessLine, true, "WWWWWWWW"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k21::faults
