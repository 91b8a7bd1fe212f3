// The board's web page under load: what a board change costs the relay's
// thread and the web server's thread with 0, 1, 50 and 200 viewers
// connected, and a viewer that stops reading, which is dropped without
// holding the others or the relay.
//
// CPU time is each thread's own (the relay's from its thread clock, the
// server's from the kernel's account of its thread), so other work on a
// busy machine changes the figures little. Viewers are plain sockets read
// by a thread of their own, which is not counted.
//
//   k21_bench_web [--changes N] [--viewers 0,1,50,200]
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "display/board_protocol.h"
#include "display/web_feed.h"
#include "platform/web_view.h"
#include "tests/support/loopback_port.h"

namespace {

using k21::display::WebFeed;
using k21::platform::WebView;

std::int64_t threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The kernel's id of the thread named `name` in this process; 0 when none.
long threadNamed(const std::string& name) {
  DIR* d = opendir("/proc/self/task");
  if (!d) return 0;
  long found = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string n;
    std::getline(comm, n);
    if (n == name) found = std::atol(e->d_name);
  }
  closedir(d);
  return found;
}

// CPU time of thread `tid` so far, in ns: the scheduler's account of it
// (schedstat), or its ticks (stat) where that is not kept.
std::int64_t taskCpuNs(long tid) {
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  std::ifstream sched(task + "/schedstat");
  long long onCpu = -1;
  if (sched >> onCpu && onCpu >= 0) return onCpu;
  std::ifstream f(task + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  // Fields after the name, from the state (field 3): utime and stime are 14 and 15.
  std::vector<std::string> fields;
  std::size_t at = close + 2;
  while (at < s.size()) {
    const std::size_t sp = s.find(' ', at);
    fields.push_back(s.substr(at, sp - at));
    if (sp == std::string::npos) break;
    at = sp + 1;
  }
  if (fields.size() < 13) return 0;
  const long tick = sysconf(_SC_CLK_TCK);
  return (std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) * (1000000000LL / tick);
}

// Opens the feed as a viewer and reads the answer to the upgrade; -1 when refused.
int openFeed(int port, int rcvbuf = 0) {
  const int fd = k21::test_support::connectLoopback(port, rcvbuf);
  if (fd < 0) return -1;
  const std::string req =
      "GET /feed HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://127.0.0.1:" + std::to_string(port) +
      "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) {
    ::close(fd);
    return -1;
  }
  std::string head;
  char c;
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0 || ::recv(fd, &c, 1, 0) != 1) break;
    head += c;
  }
  if (head.find(" 101 ") == std::string::npos) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Viewers that read everything they are sent, on a thread of their own.
class Readers {
 public:
  Readers() : thread_([this] { run(); }) {}
  ~Readers() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  void add(int fd) {
    std::lock_guard lock(mutex_);
    fds_.push_back(fd);
  }
  std::uint64_t bytes() const { return bytes_.load(); }

 private:
  void run() {
    std::vector<pollfd> polls;
    char buf[65536];
    while (!stop_) {
      {
        std::lock_guard lock(mutex_);
        polls.clear();
        for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
      }
      if (polls.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      if (::poll(polls.data(), polls.size(), 5) <= 0) continue;
      for (const pollfd& p : polls) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) bytes_ += static_cast<std::uint64_t>(n);
      }
    }
  }

  std::mutex mutex_;
  std::vector<int> fds_;
  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool waitFor(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

struct Run {
  double relayUs = 0;      // relay thread, per change (mean)
  double relayMedianUs = 0;
  double serverUs = 0;     // server thread, per change
  std::size_t messageBytes = 0;
};

// `changes` board changes, each sent out before the next is made (so none
// is skipped for a newer one).
Run changes(WebFeed& feed, WebView& view, long serverTid, int count, int& serial) {
  std::vector<std::int64_t> each;
  each.reserve(static_cast<std::size_t>(count));
  const std::int64_t server0 = taskCpuNs(serverTid);
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i, ++serial) {
    const std::string text = "CAPTION " + std::to_string(serial) + " ON ITS WAY";
    const std::string frame = k21::display::textFrame(k21::display::BoardOptions{}, text, 1 + serial % 3, 1);
    const std::uint64_t sent = view.broadcasts();
    const std::int64_t t0 = threadCpuNs();
    feed.frameSent(frame);  // the relay's whole part: the board read back, the message built, handed over
    each.push_back(threadCpuNs() - t0);
    bytes = feed.message().size();
    if (!waitFor([&] { return view.broadcasts() > sent; }, 20000)) {
      std::fprintf(stderr, "a change was never sent out\n");
      std::exit(1);
    }
  }
  const std::int64_t server = taskCpuNs(serverTid) - server0;
  Run r;
  std::int64_t total = 0;
  for (std::int64_t t : each) total += t;
  r.relayUs = total / 1000.0 / count;
  std::sort(each.begin(), each.end());
  r.relayMedianUs = each[each.size() / 2] / 1000.0;
  r.serverUs = server / 1000.0 / count;
  r.messageBytes = bytes;
  return r;
}

long residentKiB() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 2000;
  std::vector<int> levels{0, 1, 50, 200};
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--changes") && i + 1 < argc) {
      count = std::max(10, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--viewers") && i + 1 < argc) {
      levels.clear();
      for (const char* p = argv[++i]; *p;) {
        levels.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
      }
    } else {
      std::fprintf(stderr, "usage: %s [--changes N] [--viewers 0,1,50,200]\n", argv[0]);
      return 2;
    }
  }
  std::sort(levels.begin(), levels.end());

  QCoreApplication app(argc, argv);
  WebView view;
  WebView::Options o;
  o.maxViewers = std::max(200, levels.back() + 1);
  o.maxConnections = 256;
  std::string why;
  if (!view.start(o, why)) {
    std::fprintf(stderr, "the web view did not start: %s\n", why.c_str());
    return 1;
  }
  const long serverTid = threadNamed("k21-web");
  if (!serverTid) {
    std::fprintf(stderr, "the web server's thread was not found\n");
    return 1;
  }
  std::int64_t nowMs = 0;
  WebFeed feed("Auditorium 3", [&view](const std::string& m) { view.publish(m); }, [&] { return nowMs; },
               [] { return std::string("20:15:00"); });
  Readers readers;
  int serial = 0;
  changes(feed, view, serverTid, 200, serial);  // warm up

  std::printf("board changes: %d per row; CPU time per change (thread's own)\n", count);
  std::printf("%8s %14s %16s %14s %18s %10s\n", "viewers", "relay mean us", "relay median us", "server us",
              "server us/viewer", "message B");
  double serverAlone = 0;
  for (int n : levels) {
    while (view.viewers() < n) {
      const int fd = openFeed(view.port());
      if (fd < 0) {
        std::fprintf(stderr, "viewer %d was refused\n", view.viewers() + 1);
        return 1;
      }
      readers.add(fd);
    }
    waitFor([&] { return view.viewers() == n; }, 20000);
    const Run r = changes(feed, view, serverTid, count, serial);
    if (n == 0) serverAlone = r.serverUs;
    std::printf("%8d %14.2f %16.2f %14.1f %18s %10zu\n", n, r.relayUs, r.relayMedianUs, r.serverUs,
                n ? std::to_string((r.serverUs - serverAlone) / n).substr(0, 6).c_str() : "-", r.messageBytes);
    std::fflush(stdout);
  }

  // A viewer that stops reading, among those that read.
  const int keep = view.viewers();
  const long rss0 = residentKiB();
  const int stalled = openFeed(view.port(), 1024);
  if (stalled < 0) {
    std::fprintf(stderr, "the stalled viewer was refused\n");
    return 1;
  }
  waitFor([&] { return view.viewers() == keep + 1; }, 20000);
  const std::uint64_t dropped0 = view.dropped();
  int until = 0;
  Run during;
  while (view.dropped() == dropped0 && until < 100000) {
    during = changes(feed, view, serverTid, 50, serial);
    until += 50;
  }
  const long rssAtDrop = residentKiB();
  const Run after = changes(feed, view, serverTid, count, serial);
  std::printf("stalled viewer (reads nothing, 1 KiB receive buffer) among %d: dropped after %d changes "
              "(%zu bytes each; the bound is %lld unsent bytes); relay %.2f us a change meanwhile, %.2f after; "
              "viewers left %d; resident memory %+ld KiB at the drop, %+ld KiB after %d more changes\n",
              keep, until, during.messageBytes, static_cast<long long>(o.maxPendingBytes), during.relayUs,
              after.relayUs, view.viewers(), rssAtDrop - rss0, residentKiB() - rss0, count);
  ::close(stalled);
  view.stop();
  return view.dropped() > dropped0 ? 0 : 1;
}
