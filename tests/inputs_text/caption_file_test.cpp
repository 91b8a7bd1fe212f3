// The caption file format, read from fixture files on disk, and the bounds
// that keep an outsized or garbage file from hurting the program.
#include "inputs/caption_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace k21::inputs {
namespace {

// A name in the temporary folder that is this run's own: runs of these
// tests at once (other build folders on the machine) must not share it.
std::filesystem::path ownTempPath(const std::string& stem, const std::string& extension = "") {
  return std::filesystem::temp_directory_path() /
         (stem + "-" + std::to_string(std::random_device{}()) + extension);
}


std::string fixture(const std::string& name) {
  return std::string(K21_TEXT_FIXTURES) + "/" + name;
}

std::vector<std::string> all(const CaptionList& list) {
  std::vector<std::string> v;
  for (std::size_t i = 1; i <= list.count(); ++i) v.emplace_back(list.caption(i));
  return v;
}

struct FileCase {
  const char* file;
  std::vector<std::string> captions;
};

class CaptionFileFormat : public ::testing::TestWithParam<FileCase> {};

TEST_P(CaptionFileFormat, GivesTheCaptions) {
  CaptionList list;
  ReadResult r = readCaptionFile(fixture(GetParam().file), list);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.partial);
  EXPECT_EQ(all(list), GetParam().captions);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CaptionFileFormat,
    ::testing::Values(FileCase{"two_captions.tds", {"WHERE ARE YOU GOING?\r\nHOME, I THINK.", "GOOD NIGHT."}},
                      FileCase{"comments.tds", {"FIRST LINE\r\nSECOND LINE", "NEXT"}},
                      FileCase{"blank_runs.txt", {"ONE", "TWO", "THREE"}},
                      FileCase{"spaces.txt", {"padded both sides\r\n\tTABBED\t", "KEPT"}},
                      FileCase{
                          "long_lines.txt",
                          {"THIS LINE IS MUCH LONGER THAN THE THIRTY-TWO COLUMNS OF THE BOARD\r\nSHORT"}},
                      FileCase{"cp1252.txt",
                               {"CAF\xc9 \x93QUOTED\x94 \x80 5\r\n\x95 LA LA \x95",
                                "MA\xd1"
                                "ANA"}},
                      FileCase{"line_ends.txt", {"A1\r\nA2\r\nA3\r\nA4", "B1", "C1", "D1"}},
                      FileCase{"empty.tds", {}}, FileCase{"only_comments.tds", {}}),
    [](const auto& info) {
      std::string n = info.param.file;
      for (char& c : n)
        if (c == '.') c = '_';
      return n;
    });

TEST(CaptionFile, ACaptionOfSeventeenLinesIsHeldWhole) {
  CaptionList list;
  ASSERT_TRUE(readCaptionFile(fixture("seventeen_lines.tds"), list).ok());
  ASSERT_EQ(list.count(), 2u);
  std::string expected = "LINE 1";
  for (int i = 2; i <= 17; ++i) expected += "\r\nLINE " + std::to_string(i);
  EXPECT_EQ(list.caption(1), expected);
  EXPECT_EQ(list.caption(2), "AFTER");
  EXPECT_EQ(list.caption(0), "");
  EXPECT_EQ(list.caption(3), "");
}

TEST(CaptionFile, MissingFileAndFolderAreErrorsThatLeaveTheListAlone) {
  CaptionList list;
  ASSERT_TRUE(readCaptionFile(fixture("two_captions.tds"), list).ok());
  EXPECT_EQ(readCaptionFile(fixture("no_such_file.tds"), list).status, ReadStatus::CannotOpen);
  EXPECT_EQ(list.count(), 2u);
  ReadResult folder = readCaptionFile(K21_TEXT_FIXTURES, list);
  EXPECT_FALSE(folder.ok());
  EXPECT_EQ(list.count(), 2u);
  EXPECT_EQ(list.caption(2), "GOOD NIGHT.");
}

TEST(CaptionFile, AUtf8PathIsOpened) {
  auto dir = ownTempPath("k21-captions");
  std::filesystem::create_directories(dir);
  std::string path = (dir / "").string() + "Caf\xc3\xa9 \xe2\x99\xaa.tds";  // "Café ♪.tds"
  {
    std::ofstream f(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    f << "BONJOUR\r\n";
  }
  CaptionList list;
  ASSERT_TRUE(readCaptionFile(path, list).ok());
  EXPECT_EQ(all(list), std::vector<std::string>{"BONJOUR"});
  std::filesystem::remove_all(dir);
}

// A CR at the end of one read chunk (the reader reads 64 KiB at a time)
// and its LF at the start of the next are still one line end.
TEST(CaptionFile, CrLfAcrossAReadChunkIsOneLineEnd) {
  const std::size_t chunk = 64 * 1024;
  std::string bytes = "HEAD" + std::string(chunk - 5, ' ');
  bytes += "\r\nNEXT\r\n";
  ASSERT_EQ(bytes[chunk - 1], '\r');
  std::istringstream in(bytes);
  CaptionList list;
  ReadResult r = readCaptions(in, list);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(all(list), std::vector<std::string>{"HEAD\r\nNEXT"});
}

TEST(CaptionFile, OverlongLinesAndCaptionsAreBounded) {
  // One line of 1 MB: the caption keeps its first 64 KiB.
  std::string bytes(1 << 20, 'y');
  bytes += "\r\n\r\nSMALL";
  CaptionList list;
  ReadResult r = readCaptions(std::string_view(bytes), list);
  EXPECT_TRUE(r.partial);
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list.caption(1).size(), kMaxCaptionBytes);
  EXPECT_EQ(list.caption(2), "SMALL");

  // Many lines without a blank one: lines past the bound are left out, the
  // caption still ends at the blank line.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "LINE OF TEXT\r\n";
  many += "\r\nAFTER\r\n";
  r = readCaptions(std::string_view(many), list);
  EXPECT_TRUE(r.partial);
  ASSERT_EQ(list.count(), 2u);
  EXPECT_LE(list.caption(1).size(), kMaxCaptionBytes);
  EXPECT_EQ(list.caption(1).substr(0, 14), "LINE OF TEXT\r\n");
  EXPECT_EQ(list.caption(2), "AFTER");
}

TEST(CaptionFile, SpacesAroundAnOverlongLineDoNotCountAgainstIt) {
  std::string bytes(200000, ' ');
  bytes += "WORD";
  bytes += std::string(200000, ' ');
  bytes += "\r\n";
  CaptionList list;
  ReadResult r = readCaptions(std::string_view(bytes), list);
  EXPECT_FALSE(r.partial);
  EXPECT_EQ(all(list), std::vector<std::string>{"WORD"});
}

TEST(CaptionFile, GarbageFromDiskLoadsWithinBounds) {
  auto path = ownTempPath("k21-garbage", ".bin");
  std::mt19937 rng(21);
  {
    std::ofstream f(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (int m = 0; m < 8; ++m) {
      for (char& c : block) c = static_cast<char>(rng());
      f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  CaptionList list;
  ReadResult r = readCaptionFile(path.string(), list);
  ASSERT_TRUE(r.ok());
  EXPECT_GT(list.count(), 0u);
  EXPECT_LE(list.textBytes(), std::filesystem::file_size(path));
  for (std::size_t i = 1; i <= list.count(); ++i) {
    std::string_view c = list.caption(i);
    ASSERT_FALSE(c.empty());
    ASSERT_LE(c.size(), kMaxCaptionBytes);
    ASSERT_NE(c.front(), ' ');
    ASSERT_NE(c.back(), ' ');
  }
  std::filesystem::remove(path);
}

TEST(CaptionFile, ReadingStopsWhenTheListIsFull) {
  // Tiny captions, more than the list may hold.
  std::string bytes;
  bytes.reserve((kMaxCaptions + 10) * 3);
  for (std::size_t i = 0; i < kMaxCaptions + 10; ++i) bytes += "a\n\n";
  CaptionList list;
  ReadResult r = readCaptions(std::string_view(bytes), list);
  EXPECT_TRUE(r.partial);
  EXPECT_EQ(list.count(), kMaxCaptions);
}

}  // namespace
}  // namespace k21::inputs
