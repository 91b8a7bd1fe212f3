/*
 * Runs the whole program inside a test process and drives it from a timer. Rig builds the parts
 * over two pseudo-terminals, and its run starts the Script before entering the program's Main, so
 * ticks arrive from whichever event loop is active. Bytes enter through a pseudo-terminal, written
 * by the test or by a LineWriter thread, and are copied into the ReceiveTap as the program reads
 * them through TappedPort. Apart from the LineWriter's thread, which shares its progress through
 * atomics, the work here happens on the event loop's thread.
 */
#include "tests/faults/fault_rig.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>

#include "platform/binder.h"
#include "tests/support/process.h"

namespace k21::faults {

QApplication& app() {
  // QApplication keeps a reference to argc and uses argv for its whole life, so both are static.
  // An application that already exists is reused, since Qt allows one per process.
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
  static int argc = 1;
  static char name[] = "k21_fault_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

bool underSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

int bound(int ms) {
  return underSanitizers() ? ms * 4 : ms;
}

long envNumber(const char* name, long def) {
  const char* v = std::getenv(name);
  if (!v || !*v) return def;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  // Trailing characters reject the whole value: "20" gives 20, but "20s" gives `def`.
  return end && *end == '\0' ? n : def;
}

std::string parentToken() {
  // The first process finds no value, exports its own id and returns it. A child inherits that
  // variable and returns the same id instead of its own.
  static const std::string token = [] {
    const char* inherited = std::getenv("K21_FAULT_TEST_PARENT");
    if (inherited && *inherited) return std::string(inherited);
    std::string mine = std::to_string(::getpid());
    ::setenv("K21_FAULT_TEST_PARENT", mine.c_str(), 1);
    return mine;
  }();
  return token;
}

TappedPort::TappedPort(std::unique_ptr<serial::SerialPortControl> inner, ReceiveTap& tap)
    : inner_(std::move(inner)), tap_(tap) {
  // The inner port's event is the unit of measure: the count restarts, the program's handler reads
  // through readByte, which raises it, and the total is then compared with the record. Handlers
  // are looked up at each event, so they may be set after construction.
  inner_->dataReceived = [this] {
    burst_ = 0;
    if (auto handler = dataReceived) handler();
    tap_.largestBurst = std::max(tap_.largestBurst, burst_);
    ++tap_.events;
  };
  inner_->portStateChanged = [this](Long state) {
    if (auto handler = portStateChanged) handler(state);
  };
  inner_->carrierChanged = [this] {
    if (auto handler = carrierChanged) handler();
  };
  inner_->carrierUnavailable = [this] {
    if (auto handler = carrierUnavailable) handler();
  };
}

TappedPort::~TappedPort() {
  // These callbacks capture `this`, so they are detached before the members go; otherwise an event
  // raised while the inner port closes would reach a half-destroyed object.
  inner_->dataReceived = nullptr;
  inner_->portStateChanged = nullptr;
  inner_->carrierChanged = nullptr;
  inner_->carrierUnavailable = nullptr;
}

Long TappedPort::readByte() {
  Long b = inner_->readByte();
  tap_.bytes += static_cast<char>(b);
  ++burst_;
  return b;
}

std::size_t RecordedMessages::count(const std::string& text) const {
  std::size_t n = 0;
  for (const std::string& m : shown)
    if (m.find(text) != std::string::npos) ++n;
  return n;
}

// Wraps the view already installed, so the widget still gets its update. Watching twice stacks the
// observers, the latest running first.
void watch(forms::Control& control, std::function<void(forms::Prop)> seen) {
  auto before = control.view;
  control.view = [before, seen = std::move(seen)](forms::Control& c, forms::Prop p) {
    seen(p);
    if (before) before(c, p);
  };
}

void RigProcess::exitNow(int code) {
  if (beforeExit) code = beforeExit(code);
  QtProcess::exitNow(code);
}

std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

LineWriter::LineWriter(int fd, std::string stream, std::size_t largestBurst, double bytesPerSecond,
                       unsigned seed)
    : fd_(fd), stream_(std::move(stream)) {
  // Started in the constructor's body, when the atomics and the stream that the thread uses are
  // initialised.
  thread_ =
      std::thread([this, largestBurst, bytesPerSecond, seed] { run(largestBurst, bytesPerSecond, seed); });
}

LineWriter::~LineWriter() {
  stop_ = true;
  thread_.join();
}

void LineWriter::run(std::size_t largestBurst, double bytesPerSecond, unsigned seed) {
  using Clock = std::chrono::steady_clock;
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> burst(1, largestBurst);
  const auto start = Clock::now();
  std::size_t at = 0;
  // Due times are counted from the start, not from the previous burst, so a late burst does not
  // slow the average. At 3000 bytes a second, the burst beginning at byte 1500 is due 0.5 s after
  // the start.
  while (at < stream_.size() && !stop_) {
    // The next burst starts when the bytes so far have taken their time.
    const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(at) / bytesPerSecond));
    while (Clock::now() < due && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t end = std::min(stream_.size(), at + burst(random));
    while (at < end && !stop_) {
      ssize_t n = ::write(fd_, stream_.data() + at, end - at);
      if (n > 0) {
        at += static_cast<std::size_t>(n);
        written_ = at;
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        stop_ = true;  // the line is gone
      } else {
        // The wait is limited to 20 ms so that a full line cannot keep the thread from noticing
        // stop_.
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, 20);
      }
    }
  }
  // Also set after an early stop or a write error, so done() alone does not mean the whole stream
  // went out; written() tells how much did.
  done_ = true;
}

// ---- Script ----

void Script::then(std::string what, Step step, int timeoutMs) {
  steps_.push_back({std::move(what), std::move(step), timeoutMs});
}

void Script::act(std::string what, std::function<void()> action) {
  then(std::move(what), [action = std::move(action)] {
    action();
    return true;
  });
}

void Script::start(int tickMs) {
  timer_.setInterval(tickMs);
  // Each call adds another connection, so a script is started once.
  QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  sinceStep_.start();
  sinceTick_.start();
  timer_.start();
}

void Script::tick() {
  if (measuring) longestGap_ = std::max<std::int64_t>(longestGap_, sinceTick_.elapsed());
  sinceTick_.restart();
  if (ended_) return;
  if (everyTick) everyTick();
  if (!finished()) {
    Entry& e = steps_[next_];
    // The step is tried before its time is checked, so one that succeeds late still passes. A
    // 10000 ms limit becomes 40000 ms under the address sanitizer.
    if (e.step()) {
      ++next_;
      sinceStep_.restart();
    } else if (sinceStep_.elapsed() > bound(e.timeoutMs)) {
      failure_ = "step " + std::to_string(next_ + 1) + " (" + e.what + ") did not happen within " +
                 std::to_string(bound(e.timeoutMs)) + " ms";
    }
  }
  if (finished()) {
    // Set before atEnd runs, so a tick from a nested loop cannot end the script twice. A script
    // without steps ends at its first tick.
    ended_ = true;
    timer_.stop();
    if (atEnd) atEnd();
  }
}

void removeStaleLocks(const std::string& device) {
  // "/dev/pts/3" becomes "pts_3", giving the lock name "LCK..pts_3". Missing files and refused
  // removals are ignored through `ec`.
  std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
  for (char& ch : name)
    if (ch == '/') ch = '_';
  std::error_code ec;
  for (const char* folder : {"/var/lock", "/run/lock", "/tmp", "/var/tmp"})
    std::filesystem::remove(std::filesystem::path(folder) / ("LCK.." + name), ec);
}

// ---- Rig ----

Rig::Rig(const std::string& name, Prepare prepare)
    : dir(name),
      settingsFile(dir.path / "settings.ini"),
      inLine(std::make_unique<test_support::Pty>()),
      outLine(std::make_unique<test_support::Pty>()),
      env{qt.pump, qt.timers, qt.host, qt.screen, messages, files, qt.clipboard, qt.beeper, process} {
  app();
  const std::string devices = test_support::devicesSection(inLine->path(), outLine->path());
  if (prepare)
    prepare(*this, devices);
  else
    test_support::writeFile(settingsFile, test_support::lineSettings(inLine->path(), outLine->path()));
  // Opened after the settings file is written. The port factory, its tap, the windows and nox then
  // build on one another in this order.
  settings = std::make_unique<platform::QtSettingsStore>(QString::fromStdString(settingsFile.string()));
  qtPorts = std::make_unique<platform::QtSerialPortFactory>(*settings);
  ports = std::make_unique<TappedPorts>(*qtPorts);
  windows = std::make_unique<WindowsWithoutSplash>(*ports, noBoard);
  nox = std::make_unique<core::Nox>(env, *settings, *windows);
}

Rig::~Rig() {
  // The windows go before the parts they use, with their ports closed.
  if (nox) {
    auto& st = nox->state();
    if (st.frmOutDW) st.frmOutDW->hideForm();
    if (st.frmL21Serial) st.frmL21Serial->hideForm();
    st.frmL21Serial.reset();
    st.frmL21USB.reset();
    st.frmInTDS.reset();
    st.frmOutDW.reset();
    st.frmNox.reset();
    // Events still queued by the closed windows are handled while nox exists.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  nox.reset();
}

void Rig::run(Script& script) {
  // Main may stay in a capture loop, so the timer must already be running for the steps to happen.
  script.start();
  nox->Main();
  while (!script.finished())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // The stop may have come before a nested window's loop was left.
  for (int i = 0; i < 50 && nox->captureDepth() > 0; ++i) QCoreApplication::processEvents();
}

std::shared_ptr<inputs::frmL21Serial> Rig::serialWindow() const {
  return std::dynamic_pointer_cast<inputs::frmL21Serial>(nox->state().frmL21Serial);
}

std::shared_ptr<display::frmOutDW> Rig::outWindow() const {
  return std::dynamic_pointer_cast<display::frmOutDW>(nox->state().frmOutDW);
}

bool Rig::capturing() const {
  auto w = serialWindow();
  return w && w->SerialPort.portOpenState() >= 1 && nox->captureDepth() > 0;
}

void Rig::clickLater(forms::Form& form, const std::string& control) {
  platform::FormBinding* b = qt.host.binding(form);
  QAbstractButton* button = b ? qobject_cast<QAbstractButton*>(b->widget(control)) : nullptr;
  if (!button) {
    ADD_FAILURE() << "no button " << control << " on " << form.name();
    return;
  }
  // The button is the timer's context object, so the click is dropped if the button is destroyed
  // first.
  QTimer::singleShot(0, button, [button] { button->click(); });
}

void Rig::plugIn(std::unique_ptr<test_support::Pty>& line, int comNumber) {
  // The new terminal is made before the old one is released, so a line still plugged in cannot get
  // its own device name back.
  line = std::make_unique<test_support::Pty>();
  settings->set(platform::kDevicesSection, platform::deviceKey(comNumber), line->path());
}

}  // namespace k21::faults
