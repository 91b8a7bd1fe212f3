#include "bench/perf/pty_rig.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>

extern char** environ;

namespace k21::perf {

Pty::Pty() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
  path_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
}

Pty::~Pty() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

std::size_t Pty::sendSome(std::string_view bytes) {
  ssize_t n = ::write(master_, bytes.data(), bytes.size());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void Pty::send(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = sendSome(bytes.substr(done));
    if (n > 0) {
      done += n;
    } else {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 5);
    }
  }
}

std::string Pty::take() {
  std::string out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool Pty::waitReadable(int ms) {
  pollfd p{master_, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

TempFolder::TempFolder(const std::string& name) {
  path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

ProgramProcess::ProgramProcess(const std::string& program, const std::filesystem::path& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("KESTROVA21_SETTINGS=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("KESTROVA21_SETTINGS=" + settings.string());
  env.push_back("QT_QPA_PLATFORM=offscreen");
  const std::string log = (settings.parent_path() / "program.log").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
}

ProgramProcess::~ProgramProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ProgramProcess::running() const {
  if (pid_ <= 0) return false;
  int status = 0;
  return ::waitpid(pid_, &status, WNOHANG) == 0;
}

bool ProgramProcess::hasOpen(const std::string& device) const {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec)) {
    std::error_code lec;
    if (std::filesystem::read_symlink(fd.path(), lec).string() == device) return true;
  }
  return false;
}

std::uint64_t ProgramProcess::cpuTicks() const {
  std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The command name is in parentheses and may hold blanks: fields are
  // counted from the last ')'. utime and stime are fields 14 and 15.
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return utime + stime;
}

namespace {
long statusKiB(pid_t pid, const std::string& key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}
}  // namespace

long ProgramProcess::rssKiB() const { return statusKiB(pid_, "VmRSS"); }
long ProgramProcess::peakRssKiB() const { return statusKiB(pid_, "VmHWM"); }

std::string lineSettings(const std::string& inDevice, const std::string& outDevice) {
  return "[General]\nInputFilterType=1\n\n[Devices]\nCOM1=" + inDevice + "\nCOM2=" + outDevice + "\n";
}

namespace cc {
std::string pair(int a, int b) { return {static_cast<char>(a), static_cast<char>(b)}; }
std::string ctrl(int a, int b) { return pair(a, b) + pair(a, b); }
std::string RCL() { return ctrl(0x14, 0x20); }
std::string ENM() { return ctrl(0x14, 0x2E); }
std::string EDM() { return ctrl(0x14, 0x2C); }
std::string EOC() { return ctrl(0x14, 0x2F); }
std::string RU3() { return ctrl(0x14, 0x26); }
std::string CR() { return ctrl(0x14, 0x2D); }
std::string PAC(int row) {
  static const int first[16] = {0, 0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16,
                                0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
  static const int second[16] = {0, 0x40, 0x60, 0x40, 0x60, 0x40, 0x60, 0x40,
                                 0x60, 0x40, 0x60, 0x40, 0x40, 0x60, 0x40, 0x60};
  return ctrl(first[row], second[row]);
}
std::string popOnBody(const std::vector<std::string>& rows) {
  std::string s = RCL() + ENM();
  int row = 15 - static_cast<int>(rows.size()) + 1;
  for (const std::string& r : rows) s += PAC(row++) + r;
  return s;
}
std::string burst1023(int index, const std::vector<std::string>& last) {
  const std::string tail = popOnBody(last) + EOC();
  std::string head;
  int k = 0;
  for (;;) {
    const std::string caption =
        popOnBody({"BURST " + std::to_string(index), "FILLER " + std::to_string(k++)}) + EOC() + std::string(8, '\0');
    if (head.size() + caption.size() + tail.size() > 1023) break;
    head += caption;
  }
  head += std::string(1023 - head.size() - tail.size(), '\0');
  return head + tail;
}
}  // namespace cc

Summary summarize(std::vector<double> samples) {
  Summary s;
  s.count = samples.size();
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    // Nearest rank.
    auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
  };
  s.median = at(0.5);
  s.p99 = at(0.99);
  s.min = samples.front();
  s.max = samples.back();
  s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
  return s;
}

std::string loadAverage() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace k21::perf
