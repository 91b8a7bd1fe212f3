/*
 * Doubles that stand between the code under test and the fake environment: the pump, screen and
 * store pass calls on and write events into one shared log, so a test can compare a single ordered
 * list across all of them. The factory adds the windows it makes and keeps weak pointers to them,
 * which lets a test script a window without prolonging its life. The fixture ties these together,
 * and its openMainWindow must run before a test that uses the main window.
 */
#include "tests/core/core_fixture.h"

#include <algorithm>

namespace k21::core::testing {

void Log::add(const std::string& e) {
  // Only an unbroken run is merged: with "pump*3" last, substr(5) gives "3" and the entry becomes
  // "pump*4". Another event in between ends the run, and the next round starts at "pump*1".
  if (e == "pump" && !entries.empty() && entries.back().rfind("pump*", 0) == 0) {
    entries.back() = "pump*" + std::to_string(std::stoi(entries.back().substr(5)) + 1);
    return;
  }
  entries.push_back(e == "pump" ? "pump*1" : e);
}

bool Log::has(const std::string& e) const { return indexOf(e) >= 0; }

int Log::indexOf(const std::string& e) const {
  // The match is exact, so a run of rounds is found only with its count, as "pump*2" and not
  // "pump".
  auto it = std::find(entries.begin(), entries.end(), e);
  return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

void CountingPump::processPendingEvents() {
  ++processCalls;
  if (logRounds) log_.add("pump");
  inner_.processPendingEvents();
}

void CountingPump::waitForEvents(int timeoutMs) {
  ++waits;
  waitTimeouts.push_back(timeoutMs);
  inner_.waitForEvents(timeoutMs);
}

void LoggingScreen::setMousePointer(forms::MousePointer p) {
  inner_.setMousePointer(p);
  log_.add(p == forms::MousePointer::Busy ? "pointer:Busy" : "pointer:Default");
}

std::string RecordingStore::get(const std::string& section, const std::string& key, const std::string& def) {
  if (logReads) log_.add("get:" + section + "/" + key);
  return MemorySettingsStore::get(section, key, def);
}

void RecordingStore::set(const std::string& section, const std::string& key, const std::string& value) {
  log_.add("set:" + section + "/" + key + "=" + value);
  MemorySettingsStore::set(section, key, value);
}

bool RecordingStore::flush() {
  log_.add("flush");
  return MemorySettingsStore::flush();
}

LoggingMainWindow::LoggingMainWindow(Nox& nox, Log& log) : TestMainWindow(nox), log_(log) {
  onLoad = [this] { log_.add("frmNox:load"); };
  cmdExit.onClick = [this] { nox_.shutDown(); };
  // A close request never completes: the shutdown sequence ends the process.
  onQueryUnload = [this](bool& cancel) {
    cancel = true;
    nox_.shutDown();
  };
}

void LoggingMainWindow::doStatus(const std::string& text) {
  sbStatus.setPanelText(1, text);
  // Clearing the status still empties the panel but leaves no log entry.
  if (!text.empty()) log_.add("status:" + text);
}

void TestUsbWindow::USB_ReadAndQueueData() {
  // Reads are counted before the empty check, so polls that find no batch count too.
  ++reads;
  if (batches.empty()) return;
  for (unsigned char c : batches.front()) nox_.queueInput(c);
  batches.pop_front();
}

void TestOutputWindow::hideForm() {
  log_.add("frmOutDW:hide");
  // Setting the box to 0 runs its handler, which calls hideForm again; that second call finds the
  // box already at 0, so the nesting stops there.
  if (auto main = nox_.state().frmNox) main->chkOutDW().setValue(0);
  hide();
}

std::shared_ptr<MainWindow> TestFactory::makeMainWindow(Nox& nox) {
  auto w = forms::makeForm<LoggingMainWindow>(nox, log_);
  // The hook runs before `main` is set, so it must work on its argument.
  if (onMain) onMain(*w);
  main = w;
  ++made;
  return w;
}

std::shared_ptr<L21Window> TestFactory::makeL21Serial(Nox& nox) {
  log_.add("make:frmL21Serial");
  auto w = forms::makeForm<TestL21Window>(nox, log_, "frmL21Serial");
  if (onL21Serial) onL21Serial(*w);
  l21Serial = w;
  ++made;
  return w;
}

std::shared_ptr<L21UsbWindow> TestFactory::makeL21USB(Nox& nox) {
  log_.add("make:frmL21USB");
  auto w = forms::makeForm<TestUsbWindow>(nox, log_, "frmL21USB");
  if (onL21USB) onL21USB(*w);
  l21USB = w;
  ++made;
  return w;
}

std::shared_ptr<TestInputWindow> TestFactory::makeText(Nox& nox, const std::string& name,
                                                       const std::function<void(TestInputWindow&)>& hook,
                                                       std::weak_ptr<TestInputWindow>& last) {
  log_.add("make:" + name);
  auto w = forms::makeForm<TestInputWindow>(nox, log_, name);
  // Inside the hook, `last` still refers to the previous window of this kind.
  if (hook) hook(*w);
  last = w;
  ++made;
  return w;
}

std::shared_ptr<InputFilterWindow> TestFactory::makeAscii(Nox& nox) {
  return makeText(nox, "frmInAscii", onAscii, ascii);
}
std::shared_ptr<InputFilterWindow> TestFactory::makeKey(Nox& nox) { return makeText(nox, "frmInKey", onKey, key); }
std::shared_ptr<InputFilterWindow> TestFactory::makeTDS(Nox& nox) { return makeText(nox, "frmInTDS", onTDS, tds); }
std::shared_ptr<InputFilterWindow> TestFactory::makeTimed(Nox& nox) {
  return makeText(nox, "frmInTimed", onTimed, timed);
}

std::shared_ptr<OutputWindow> TestFactory::makeOutDW(Nox& nox) {
  log_.add("make:frmOutDW");
  auto w = forms::makeForm<TestOutputWindow>(nox, log_);
  out = w;
  ++made;
  return w;
}

namespace {

// The about box as a splash: modal, closed by its own five-second timer.
class TestSplash : public forms::Form {
 public:
  explicit TestSplash(forms::Environment& env) : Form(env, "frmSplash", "About Lumaquill") {
    closeTimer.onTimer = [this] {
      // Stopped first, so the timer cannot fire again on a closed splash.
      closeTimer.setTimerEnabled(false);
      hide();
    };
  }
  forms::Timer closeTimer{*this, "Timer1", 0, false};
};

}  // namespace

void TestFactory::showAbout(Nox& nox, bool asSplash) {
  log_.add(asSplash ? "about:splash" : "about");
  if (!asSplash) return;
  auto splash = forms::makeForm<TestSplash>(nox.env());
  splash_ = splash;
  splash->closeTimer.setInterval(5000);
  // The timer must be running before the modal show, which returns only once the timer has hidden
  // the form.
  splash->closeTimer.setTimerEnabled(true);
  splash->show(forms::ShowMode::Modal);
  splashClosedAt = fx_.clock.nowMs();
  log_.add("about:closed");
}

CoreTest::CoreTest() {
  fx.process.beforeExit = [this] { log.add("exit"); };
}

void CoreTest::openMainWindow() {
  // Qualified because the member of the same name would hide the function template.
  main = core::testing::openMainWindow<LoggingMainWindow>(nox);
  main->show();
  // Drops the load entry, so expected lists begin with the test's own first action.
  log.entries.clear();
}

void CoreTest::at(std::int64_t when, std::function<void()> fn) {
  // The callback needs the id that start returns only after the callback is built, hence the
  // shared holder. The delay is relative: at(30) called at 10 starts a 20 ms timer, so `when`
  // should not lie in the past.
  auto id = std::make_shared<forms::TimerScheduler::Id>(0);
  *id = fx.clock.start(static_cast<int>(when - fx.clock.nowMs()), [this, id, fn] {
    // Cancelled before fn, because fn may run a nested loop that advances the clock and would fire
    // the timer again.
    fx.clock.cancel(*id);
    fn();
  });
}

}  // namespace k21::core::testing
