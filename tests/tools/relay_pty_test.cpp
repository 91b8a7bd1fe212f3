// The tools on serial devices for real: pseudo-terminals, read and written
// through QSerialPort by the executables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/deadline.h"
#include "tests/support/pty.h"
#include "tool_support.h"

namespace k21::tools::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The master side of a pseudo-terminal (tests/support/pty.h); the tool
// opens the slave by name.
class Pty : public test_support::Pty {
 public:
  const std::string& name() const { return path(); }
  void write(std::string_view bytes) { ASSERT_TRUE(send(bytes)); }
  // What arrives until `done` is set and the line has been quiet a while.
  std::string readUntil(const std::atomic<bool>& done) {
    return readUntilQuiet([&] { return done.load(); }, 200);
  }
  // Hangs the line up: the master goes, and this side's own hold on the
  // slave with it, so the tool is the last to have it open.
  void close() {
    closeMaster();
    closeSlave();
  }
};

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  return test_support::waitFor(ready, limit.count());
}

// The process has the device open.
bool holds(pid_t pid, const std::string& device) {
  return test_support::hasOpen(pid, device);
}

std::string popOn(std::string_view text) {
  Captions c;
  c.at("00:00:00:00").code(RCL).code(ENM).code(Row15).text(text).code(EOC);
  return c.bytes();
}

class RelayOnDevices : public ::testing::Test {
 protected:
  Scratch s;
  Pty pty;
};

TEST_F(RelayOnDevices, ReadsADecoderBoxUntilStopped) {
  Process relay({kRelay, "--in", pty.name(), "--out", s.path("board.bin"), "--no-startup-caption"}, s.env());
  // The erase is out once the relay reads its device.
  ASSERT_TRUE(waitFor([&] { return !s.read("board.bin").empty(); }));
  pty.write(popOn("FROM THE BOX"));
  ASSERT_TRUE(waitFor([&] { return s.read("board.bin").find("EHT MORF") != std::string::npos; }));
  relay.signal(SIGTERM);
  const Outcome r = relay.finish();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(s.board({"--in", s.path("board.bin")}).out, block({"FROM THE BOX", "", ""}));
}

TEST_F(RelayOnDevices, ADeviceThatHangsUpIsAReadError) {
  Process relay({kRelay, "--in", pty.name(), "--out", s.path("board.bin")}, s.env());
  ASSERT_TRUE(waitFor([&] { return !s.read("board.bin").empty(); }));
  pty.write(popOn("LAST ONE"));
  ASSERT_TRUE(waitFor([&] { return s.read("board.bin").find("ENO TSAL") != std::string::npos; }));
  pty.close();
  const Outcome r = relay.finish();
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("kestrova21-relay: cannot read " + pty.name() + ": "));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  // What came before the hang-up reached the board.
  EXPECT_EQ(s.board({"--in", s.path("board.bin")}).out, block({"LAST ONE", "", ""}));
}

TEST_F(RelayOnDevices, WritesTheBoardsLine) {
  const std::string in = s.write("x.scc", [] {
    Captions c;
    c.at("00:00:01:00").code(RCL).code(ENM).code(Row15).text("ON THE LINE").code(EOC);
    return c.scc();
  }());
  Process relay({kRelay, "--in", in, "--out", pty.name(), "--no-startup-caption"}, s.env());
  std::string frames;
  std::atomic<bool> done{false};
  std::thread reader([&] { frames = pty.readUntil(done); });
  const Outcome r = relay.finish();
  done = true;
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  display::BoardEmulator board;
  board.feed(frames);
  EXPECT_TRUE(board.errors().empty());
  EXPECT_EQ(board.reflectorTrimmed(), "ON THE LINE\n\n");
}

TEST_F(RelayOnDevices, TheBoardReaderReadsADeviceUntilStopped) {
  Process board({kBoard, "--in", pty.name(), "--trace", "--face"}, s.env());
  ASSERT_TRUE(waitFor([&] { return holds(board.pid(), pty.name()); }));
  pty.write(std::string("\x01\x20\x21\x20SECOND ROW\x01", 15));
  // The trace shows the frame while the device is still open.
  std::string out;
  ASSERT_TRUE(waitFor([&] {
    board.readSome(out);
    return out == block({"", "SECOND ROW", ""});
  }));
  board.signal(SIGINT);
  const Outcome r = board.finish();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out + r.out, block({"", "SECOND ROW", ""}));
}

}  // namespace
}  // namespace k21::tools::testing
