// The tools on serial devices for real: pseudo-terminals, read and written
// through QSerialPort by the executables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>

#include <atomic>
#include <thread>

#include "tool_support.h"

namespace k21::tools::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// The master side of a pseudo-terminal; the tool opens the slave by name.
class Pty {
 public:
  Pty() {
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) std::abort();
    // The tools started from here must not hold the line open.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // The line passes bytes untouched whichever way they go.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    name_ = name;
  }
  ~Pty() {
    close();
    ::close(slave_);
  }
  const std::string& name() const { return name_; }
  void write(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What arrives until `done` is set and the line has been quiet a while.
  std::string readUntil(const std::atomic<bool>& done) {
    std::string got;
    for (int quiet = 0; !done || quiet < 10;) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) {
        ++quiet;
        continue;
      }
      quiet = 0;
      char buf[4096];
      auto n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // Hangs the line up: the master goes, and this side's own hold on the
  // slave with it, so the tool is the last to have it open.
  void close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  // Held open while the test runs: with no slave open, the master reads
  // nothing but errors.
  int slave_ = -1;
  int master_ = -1;
  std::string name_;
};

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ready();
}

// The process has the device open.
bool holds(pid_t pid, const std::string& device) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ec2;
    if (std::filesystem::read_symlink(e.path(), ec2).string() == device) return true;
  }
  return false;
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
