// A complete headless environment for tests: a manual clock, an event pump
// with posted events, a window host that records what is shown, and
// recording message boxes, beeper, clipboard and file dialog.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/ports.h"

namespace k21::forms::testing {

// Thrown by FakeProcess::exitNow so a test can see that the process ended.
struct ProcessExited {
  int code;
};

// Thrown when a wait could never end: no posted event and no armed timer.
struct WouldHangForever : std::logic_error {
  WouldHangForever() : std::logic_error("wait with no event and no timer: would hang forever") {}
};

class ManualClock : public TimerScheduler {
 public:
  Id start(int intervalMs, std::function<void()> tick) override;
  void cancel(Id id) override;
  std::int64_t nowMs() const override { return now_; }

  // Fires, in time order, every timer due at or before now.
  void fireDue();
  // Moves the clock forward by ms, firing timers as they fall due.
  void advance(std::int64_t ms);
  // Moves the clock without firing anything (a blocking call took this long).
  void elapse(std::int64_t ms) { now_ += ms; }
  std::optional<std::int64_t> nextDue() const;
  std::size_t armedCount() const { return timers_.size(); }

 private:
  struct Entry {
    std::int64_t due;
    int interval;
    std::function<void()> tick;
  };
  std::int64_t now_ = 0;
  Id next_ = 1;
  std::map<Id, Entry> timers_;
};

class FakePump : public EventPump {
 public:
  explicit FakePump(ManualClock& clock) : clock_(clock) {}
  void processPendingEvents() override;
  // Runs posted events; if none, advances the clock to the next timer (at
  // most timeoutMs) and fires it. Throws WouldHangForever when nothing can
  // happen and the wait has no limit.
  void waitForEvents(int timeoutMs) override;
  // An event that arrives from outside (a key, a received burst), or one
  // the program posts.
  void post(std::function<void()> event) override { posted_.push_back(std::move(event)); }
  int processCount() const { return processCount_; }
  // Called at the start of every processPendingEvents (a test's hook).
  std::function<void()> onProcess;

 private:
  ManualClock& clock_;
  std::deque<std::function<void()>> posted_;
  int processCount_ = 0;
};

class FakeHost : public WindowHost {
 public:
  void attach(Form& f) override { attached.push_back(&f); }
  void detach(Form& f) override;
  void show(Form& f, ShowMode mode, Form* owner) override;
  void hide(Form& f) override { hidden.push_back(f.name()); }
  void bringToFront(Form& f) override { fronted.push_back(f.name()); }
  void setFocus(Form& f, const std::string& control) override { focus[&f] = control; }
  bool showsWindows() const override { return windowsShown; }

  struct Shown {
    std::string name;
    ShowMode mode;
    Form* owner;
  };
  std::vector<Form*> attached;
  std::vector<Shown> shown;
  std::vector<std::string> hidden;
  std::vector<std::string> fronted;
  std::vector<std::string> detached;
  std::map<Form*, std::string> focus;
  // False: a host without a display.
  bool windowsShown = true;
  // Runs when a form is shown modally (e.g. to close it from the test).
  std::function<void(Form&)> onModal;
};

class FakeScreen : public Screen {
 public:
  int widthTwips() const override { return width; }
  int heightTwips() const override { return height; }
  int twipsPerPixelX() const override { return 15; }
  int twipsPerPixelY() const override { return 15; }
  void setMousePointer(MousePointer p) override { pointers.push_back(p); }
  int width = 1024 * 15;
  int height = 768 * 15;
  std::vector<MousePointer> pointers;
};

class FakeMessages : public MessageBoxes {
 public:
  void message(const std::string& text) override { shown.push_back(text); }
  void notify(const std::string& text) override { notified.push_back(text); }
  std::vector<std::string> shown;     // boxes that waited for the operator
  std::vector<std::string> notified;  // boxes that did not
};

class FakeFiles : public FileDialogs {
 public:
  std::optional<ChosenFile> openFile(const OpenFileRequest& r) override {
    requests.push_back(r);
    return answer;
  }
  std::vector<OpenFileRequest> requests;
  std::optional<ChosenFile> answer;
};

class FakeClipboard : public Clipboard {
 public:
  std::string text() const override { return content; }
  void setText(const std::string& t) override { content = t; }
  std::string content;
};

// Records the tones and the clock's time of each; like the real beeper it
// returns at once, so no time passes on the clock.
class FakeBeeper : public Beeper {
 public:
  explicit FakeBeeper(ManualClock& clock) : clock_(clock) {}
  void beep(int hz, int ms) override {
    tones.push_back({hz, ms});
    askedAt.push_back(clock_.nowMs());
  }
  struct Tone {
    int hz, ms;
    bool operator==(const Tone&) const = default;
  };
  std::vector<Tone> tones;
  std::vector<std::int64_t> askedAt;

 private:
  ManualClock& clock_;
};

class FakeProcess : public Process {
 public:
  [[noreturn]] void exitNow(int code) override {
    if (beforeExit) beforeExit();
    throw ProcessExited{code};
  }
  std::string programFolder() const override { return programDir; }
  std::string currentFolder() const override { return currentDir; }
  std::function<void()> beforeExit;
  std::string programDir = "/opt/kestrova21/bin";
  std::string currentDir = "/tmp";
};

// Everything together; `env` is what forms take.
struct FakeEnvironment {
  ManualClock clock;
  FakePump pump{clock};
  FakeHost host;
  FakeScreen screen;
  FakeMessages messages;
  FakeFiles files;
  FakeClipboard clipboard;
  FakeBeeper beeper{clock};
  FakeProcess process;
  Environment env{pump, clock, host, screen, messages, files, clipboard, beeper, process};
};

}  // namespace k21::forms::testing
