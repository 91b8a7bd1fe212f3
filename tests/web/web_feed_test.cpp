// The web feed on the manual clock: when it builds a message, and what the
// status in it counts.
#include "display/web_feed.h"

#include <gtest/gtest.h>

#include "display/board_protocol.h"

namespace k21::display {
namespace {

struct FeedFixture : testing::Test {
  std::int64_t now = 100000;
  std::vector<std::string> published;
  WebFeed feed{"Room \"A\"", [this](const std::string& m) { published.push_back(m); }, [this] { return now; },
               [] { return std::string("21:00:07"); }};
  WebStatus status(std::int64_t bytes, bool open = true) { return {open, bytes, "Line-21 (Serial)"}; }
};

TEST_F(FeedFixture, BuildsOnlyWhenWhatIsShownChanges) {
  ASSERT_EQ(published.size(), 1u) << "the blank board at the start";
  feed.sample(status(0));
  const std::size_t afterFirst = published.size();
  feed.sample(status(0));
  feed.sample(status(0));
  EXPECT_EQ(published.size(), afterFirst) << "nothing changed";
  feed.frameSent(textFrame(BoardOptions{}, "ONE", 1, 1));
  EXPECT_EQ(published.size(), afterFirst + 1);
  // The same frame again changes nothing the board shows.
  feed.frameSent(textFrame(BoardOptions{}, "ONE", 1, 1));
  EXPECT_EQ(published.size(), afterFirst + 1);
  feed.sample(status(0, false));
  EXPECT_EQ(published.size(), afterFirst + 2) << "the link closed";
  EXPECT_NE(published.back().find("\"link\":false"), std::string::npos);
  EXPECT_EQ(feed.builds(), published.size());
  EXPECT_NE(published.back().find("\"room\":\"Room \\\"A\\\"\""), std::string::npos) << published.back();
}

TEST_F(FeedFixture, CountsTheBytesOfTheLastMinuteOnly) {
  feed.sample(status(1000));  // what came before the feed started is not counted
  EXPECT_EQ(feed.bytesLastMinute(), 0);
  now += 10000;
  feed.sample(status(1300));
  now += 20000;
  feed.sample(status(1500));
  EXPECT_EQ(feed.bytesLastMinute(), 500);
  now += 45000;  // the first 300 bytes are now 65 s old
  feed.sample(status(1500));
  EXPECT_EQ(feed.bytesLastMinute(), 200);
  // The program's counter starts again at 0: what it holds is new.
  feed.sample(status(40));
  EXPECT_EQ(feed.bytesLastMinute(), 240);
  now += 61000;
  feed.sample(status(40));
  EXPECT_EQ(feed.bytesLastMinute(), 0);
  EXPECT_NE(published.back().find("\"bytesLastMinute\":0"), std::string::npos);
}

TEST_F(FeedFixture, TheLastCaptionIsTheLastTextWithSomethingToRead) {
  EXPECT_NE(published.back().find("\"lastCaption\":\"\""), std::string::npos);
  feed.frameSent(eraseLineFrame(1));
  EXPECT_NE(published.back().find("\"lastCaption\":\"\""), std::string::npos) << "erasing is no caption";
  feed.frameSent(textFrame(BoardOptions{}, "HI", 1, 1));
  EXPECT_NE(published.back().find("\"lastCaption\":\"21:00:07\""), std::string::npos);
}

TEST(JsonString, EscapesWhatJsonCannotHoldAsItIs) {
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString(std::string("x\n\x01y", 4)), "\"x\\u000a\\u0001y\"");
  EXPECT_EQ(jsonString("\xE2\x99\xAA"), "\"\xE2\x99\xAA\"");
}

}  // namespace
}  // namespace k21::display
