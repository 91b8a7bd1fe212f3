/*
 * Starts programs with fork and execve and follows them to their end. Program runs with a settings
 * file and an optional log; Child has pipes on its input, output and error, which finish() serves
 * until both outputs close or time runs out. Both constructors return once the exec has happened
 * or the child has given up, so the new process can be asked about its open files at once. Once
 * the exit status has been collected, no more signals go to that pid, which the system may give to
 * another process.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tests/support/deadline.h"

extern char** environ;

namespace k21::test_support {

std::string devicesSection(const std::string& com1, const std::string& com2) {
  return "[Devices]\nCOM1=" + com1 + "\nCOM2=" + com2 + "\n";
}

std::string lineSettings(const std::string& inDevice, const std::string& outDevice) {
  return "[General]\nInputFilterType=1\n\n" + devicesSection(inDevice, outDevice);
}

// Compares what the links in the process's fd directory point to, so `device` has to be the path
// the kernel shows, not a link to it. A process that is gone has no such directory and gives
// false.
bool hasOpen(pid_t pid, const std::string& device) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code lec;
    if (std::filesystem::read_symlink(fd.path(), lec).string() == device) return true;
  }
  return false;
}

namespace {
// Death by a signal is reported as a shell does it: SIGKILL (9) gives 137.
int statusOf(int wstatus) {
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Between fork and exec the child still holds this process's descriptors
// (the test's ends of its pseudo-terminals among them), so a question such
// as "has the program opened the line?" would be answered by the copy.
// The parent waits for the exec: the write end of a close-on-exec pipe
// closes there (or when the child gives up).
struct ExecGate {
  int fds[2] = {-1, -1};
  ExecGate() {
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
  }
  void inChild() { ::close(fds[0]); }
  // The parent's own write end has to close first, or read would wait for ever. Nothing is written
  // to the pipe; read returns 0 when the last write end closes.
  void inParent() {
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
  }
};
}  // namespace

// ---- Program ----

Program::Program(const std::string& executable, const std::filesystem::path& settings,
                 const std::vector<std::string>& args, const std::filesystem::path& log,
                 const std::map<std::string, std::string>& extra) {
  // Everything is prepared before the fork: the child only calls what is
  // safe after a fork in a threaded program.
  std::map<std::string, std::string> set{{"KESTROVA21_SETTINGS", settings.string()}, {"QT_QPA_PLATFORM", "offscreen"}};
  // `extra` comes last and can replace the two defaults. Inherited variables of the same names are
  // left out below, so a name in `set` stands in the list once.
  for (const auto& [k, v] : extra) set[k] = v;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    const std::size_t eq = v.find('=');
    if (eq != std::string::npos && set.count(v.substr(0, eq))) continue;
    env.push_back(v);
  }
  for (const auto& [k, v] : set) env.push_back(k + "=" + v);
  // These pointers reach into the strings of env, which must not grow or change from here on.
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvStore{executable};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string logPath = log.string();

  ExecGate gate;
  pid_ = ::fork();
  if (pid_ == 0) {
    gate.inChild();
    if (!logPath.empty()) {
      int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // A failed exec is not reported here; it shows up later as exit status 127.
  gate.inParent();
}

Program::~Program() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    reap(true);
  }
}

bool Program::reap(bool wait) {
  if (pid_ <= 0 || ended_) return ended_;
  int wstatus = 0;
  pid_t r = ::waitpid(pid_, &wstatus, wait ? 0 : WNOHANG);
  if (r == pid_) {
    ended_ = true;
    status_ = statusOf(wstatus);
  } else if (r < 0) {
    // waitpid has no such child to give: it counts as ended, with status_ left as it was.
    ended_ = true;
  }
  return ended_;
}

bool Program::running() {
  return pid_ > 0 && !reap(false);
}

void Program::signal(int sig) {
  // Until it is reaped, an ended process keeps its pid, so the signal cannot reach another one.
  if (pid_ > 0 && !ended_) ::kill(pid_, sig);
}

int Program::waitForExit(int ms) {
  // Does not stop the program when the time is up. The -1 for that cannot be an exit status, as
  // those start at 0.
  waitFor([this] { return reap(false); }, ms, 10);
  return ended_ ? status_ : -1;
}

// ---- Child ----

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    std::abort();
  std::vector<std::string> argvStore = argv;
  std::vector<char*> args;
  for (std::string& a : argvStore) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    const auto eq = v.find('=');
    if (eq != std::string::npos && env.count(v.substr(0, eq))) continue;
    envStore.push_back(std::move(v));
  }
  for (const auto& [k, v] : env) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (std::string& v : envStore) envp.push_back(v.data());
  envp.push_back(nullptr);
  ExecGate gate;
  pid_ = ::fork();
  if (pid_ == 0) {
    gate.inChild();
    // dup2 clears close-on-exec on the copies.
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  // The parent then closes its copies of the child's ends. While a write end stayed open here,
  // reading the output could not reach end of file.
  gate.inParent();
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // A child that stops reading must not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

Child::~Child() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
}

void Child::signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

bool Child::running() {
  if (pid_ <= 0 || reaped_) return false;
  int wstatus = 0;
  const pid_t r = ::waitpid(pid_, &wstatus, WNOHANG);
  if (r == 0) return true;
  reaped_ = true;
  status_ = r == pid_ ? statusOf(wstatus) : -1;
  return false;
}

Outcome Child::finish(std::string input, int timeoutMs, bool keepInputOpen) {
  Outcome r;
  std::size_t sent = 0;
  if (input.empty() && !keepInputOpen) closeInput();
  Deadline deadline(timeoutMs);
  while (out_ >= 0 || err_ >= 0) {
    std::vector<pollfd> fds;
    if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
    if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
    if (in_ >= 0 && sent < input.size()) fds.push_back({in_, POLLOUT, 0});
    // Past the deadline the child is killed, which shows as status 137 if that is what ended it.
    // What was read until then is still returned.
    if (deadline.passed()) {
      if (!reaped_) ::kill(pid_, SIGKILL);
      break;
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(deadline.leftMs())) <= 0) continue;
    for (const pollfd& p : fds) {
      // A closed and empty pipe reports POLLHUP without POLLIN; read then returns 0 and the
      // descriptor is retired below.
      if (!(p.revents & (POLLIN | POLLOUT | POLLHUP | POLLERR))) continue;
      if (p.fd == in_) {
        auto n = ::write(in_, input.data() + sent, input.size() - sent);
        if (n > 0) sent += static_cast<std::size_t>(n);
        // A write fails when the child has closed its input; its output is still collected.
        if (n < 0 || (sent == input.size() && !keepInputOpen)) closeInput();
        continue;
      }
      char buf[65536];
      auto n = ::read(p.fd, buf, sizeof buf);
      std::string& to = p.fd == out_ ? r.out : r.err;
      if (n > 0) {
        to.append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(p.fd);
        (p.fd == out_ ? out_ : err_) = -1;
      }
    }
  }
  closeInput();
  if (!reaped_) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    status_ = statusOf(status);
  }
  r.status = status_;
  return r;
}

void Child::readSome(std::string& to) {
  pollfd p{out_, POLLIN, 0};
  // A timeout of 0 takes what is there and does not wait. The end of the output is left for
  // finish(), which returns just what was not taken here.
  while (out_ >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    char buf[4096];
    auto n = ::read(out_, buf, sizeof buf);
    if (n <= 0) break;
    to.append(buf, static_cast<std::size_t>(n));
  }
}

void Child::closeInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

}  // namespace k21::test_support
