// A pseudo-terminal pair standing in for a serial line: the test (or the
// measurement) is the far end on the master side, the program under test
// opens the slave by its path.
#pragma once

#include <poll.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>

namespace k21::test_support {

class Pty {
 public:
  // Opens the pair. The master does not block; neither end is inherited by
  // a program the test starts; the slave is in raw mode and stays open here
  // too, so nothing is echoed or changed before the program sets the line
  // up, the master never reads a hang-up while the program is away, and
  // the line's settings can be read back.
  Pty();
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && !path_.empty(); }
  // The slave's device name (/dev/pts/N).
  const std::string& path() const { return path_; }
  int master() const { return master_; }
  int slave() const { return slave_; }

  // Writes what fits now; returns how much.
  std::size_t sendSome(std::string_view bytes);
  // Writes all of `bytes`. While the line is full, calls `whileFull` (a
  // test that reads the line in this thread pumps its events there); by
  // default waits up to 5 ms for room. Gives up, returning false, when no
  // byte could be written for `stallMs` or the master is closed.
  bool send(std::string_view bytes, const std::function<void()>& whileFull = {}, int stallMs = 60000);
  // Everything that has arrived, without waiting.
  std::string take();
  // Waits up to `ms` (-1: no limit) for the master to be ready for `events`.
  bool wait(short events, int ms);
  bool waitReadable(int ms) { return wait(POLLIN, ms); }
  // Reads until `enough` holds for what has arrived, or `ms` have passed;
  // returns what arrived either way.
  std::string readUntil(const std::function<bool(const std::string& got)>& enough, int ms);
  // Reads until `done` holds and then nothing has arrived for `quietMs`
  // (or the master is closed).
  std::string readUntilQuiet(const std::function<bool()>& done, int quietMs = 200);

  // The line settings the program gave the slave.
  termios slaveSettings() const;
  // The far end goes away (a device unplugged, a line hung up).
  void closeMaster();
  // This side's own hold on the slave goes, so the program is the last to
  // have it open.
  void closeSlave();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// A device name that no device has, unique to this process. Opening a
// serial port takes a lock file named after its device, so tests that run
// at once (in this build or another one on the machine) must not share the
// name, or one finds the port "in use" instead of missing.
std::string missingDevice();

}  // namespace k21::test_support
