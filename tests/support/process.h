// Programs the tests start as processes: the desktop program on the
// offscreen platform with a settings file of its own, and any command with
// its standard streams on pipes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace k21::test_support {

// The settings file's "[Devices]" section mapping COM1 and COM2 to two lines.
std::string devicesSection(const std::string& com1, const std::string& com2);
// Settings with the Line-21 decoder box window as the input filter
// ("L21Port" on COM1) and the board's line ("DWPort") on COM2.
std::string lineSettings(const std::string& inDevice, const std::string& outDevice);

// The process `pid` has `device` open (from /proc/<pid>/fd).
bool hasOpen(pid_t pid, const std::string& device);

// The program, started with KESTROVA21_SETTINGS naming `settings` and on the
// offscreen Qt platform (both replacing what the environment had); standard
// output and error go to `log` when one is named. `env` comes on top (a
// QT_QPA_PLATFORM there wins, for a program on a real X server). Killed at
// the end.
class Program {
 public:
  Program(const std::string& executable, const std::filesystem::path& settings,
          const std::vector<std::string>& args = {}, const std::filesystem::path& log = {},
          const std::map<std::string, std::string>& env = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // It has not ended (asks without waiting).
  bool running();
  bool hasOpen(const std::string& device) const { return test_support::hasOpen(pid_, device); }
  void signal(int sig);
  // Waits up to `ms` for it to end; its exit status (128 + signal), or -1
  // when it still runs.
  int waitForExit(int ms);

 private:
  bool reap(bool wait);
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

struct Outcome {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// A started process with its three standard streams on pipes; `env` is
// added to this process's environment. Killed at the end if still running.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int sig);
  // It has not ended (asks without waiting; an ended one is reaped, and
  // finish() then gives its status with what it wrote).
  bool running();

  // Feeds `input` to standard input (then closes it unless keepInputOpen),
  // collects the output until the process ends (killed after timeoutMs).
  Outcome finish(std::string input = {}, int timeoutMs = 60000, bool keepInputOpen = false);
  // Appends what standard output has now, without waiting.
  void readSome(std::string& to);
  void closeInput();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

}  // namespace k21::test_support
