// The program's windows without a screen: an environment whose window host
// shows nothing, whose message boxes are lines on standard error and whose
// beeper returns at once (a notice must not stall the stream), with a clock
// the relay drives itself.
//
// Time is the input's time. The relay moves the clock to the time of each
// burst it hands to the input port (an .scc file's timecodes, the wall
// clock for a live stream) and fires due timers between bursts, so a timer
// such as the roll-up flush runs as it does in a show, whether the input is
// paced or read as fast as it can be. Inside a burst each byte has its own
// time: a timer started while the burst is drained counts from the time of
// the byte being drained.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "forms/ports.h"

namespace k21::tools {

class RelayClock : public forms::TimerScheduler {
 public:
  Id start(int intervalMs, std::function<void()> tick) override;
  void cancel(Id id) override;
  std::int64_t nowMs() const override;

  // The due time of the earliest armed timer.
  std::optional<std::int64_t> nextDue() const;
  // Fires, in time order, every timer due at or before t, the clock showing
  // each one's due time as it fires; the clock then shows t (it never goes
  // back). Ends the burst's own times.
  void advanceTo(std::int64_t t);
  // Fires the timers due at or before the time the clock shows.
  void fireDue() { advanceTo(now_); }
  // The bytes of a burst about to be queued: their times in order, and how
  // many of them are still waiting to be drained (the clock then shows the
  // time of the byte being drained). The clock shows the last one's time
  // once the burst is done.
  void setBurst(std::span<const std::int64_t> times, std::function<std::size_t()> waiting);
  void endBurst();
  std::size_t armedCount() const { return timers_.size(); }

 private:
  struct Entry {
    Id id;
    std::int64_t due;
    int interval;
    std::function<void()> tick;
  };
  std::int64_t now_ = 0;
  Id next_ = 1;
  std::vector<Entry> timers_;
  std::vector<std::int64_t> burst_;
  std::function<std::size_t()> waiting_;
};

// The event pump: timers and posted events; waiting is the relay's own step
// (read the input, hand a burst to the port, or fire the next timer).
class RelayPump : public forms::EventPump {
 public:
  explicit RelayPump(RelayClock& clock) : clock_(clock) {}
  void processPendingEvents() override;
  void waitForEvents(int timeoutMs) override;
  void post(std::function<void()> event) override { posted_.push_back(std::move(event)); }
  // What a wait does; without it a wait only runs what is due.
  std::function<void(int timeoutMs)> onWait;

 private:
  bool runPosted();
  RelayClock& clock_;
  std::vector<std::function<void()>> posted_;
};

class SilentHost : public forms::WindowHost {
 public:
  void attach(forms::Form&) override {}
  void detach(forms::Form&) override {}
  void show(forms::Form&, forms::ShowMode, forms::Form*) override {}
  void hide(forms::Form&) override {}
  void bringToFront(forms::Form&) override {}
  void setFocus(forms::Form&, const std::string&) override {}
  bool showsWindows() const override { return false; }
};

class FixedScreen : public forms::Screen {
 public:
  int widthTwips() const override { return 1920 * 15; }
  int heightTwips() const override { return 1080 * 15; }
  int twipsPerPixelX() const override { return 15; }
  int twipsPerPixelY() const override { return 15; }
  void setMousePointer(forms::MousePointer) override {}
};

// A message box is one line on standard error, after the program's name.
class StderrMessages : public forms::MessageBoxes {
 public:
  explicit StderrMessages(std::string program) : program_(std::move(program)) {}
  void message(const std::string& text) override;

 private:
  std::string program_;
};

class NoFileDialogs : public forms::FileDialogs {
 public:
  std::optional<forms::ChosenFile> openFile(const forms::OpenFileRequest&) override { return std::nullopt; }
};

class MemoryClipboard : public forms::Clipboard {
 public:
  std::string text() const override { return text_; }
  void setText(const std::string& t) override { text_ = t; }

 private:
  std::string text_;
};

class SilentBeeper : public forms::Beeper {
 public:
  void beep(int, int) override {}
};

class RelayProcess : public forms::Process {
 public:
  [[noreturn]] void exitNow(int code) override;
  std::string programFolder() const override;
  std::string currentFolder() const override;
};

struct HeadlessEnvironment {
  explicit HeadlessEnvironment(std::string program) : messages(std::move(program)) {}
  RelayClock clock;
  RelayPump pump{clock};
  SilentHost host;
  FixedScreen screen;
  StderrMessages messages;
  NoFileDialogs files;
  MemoryClipboard clipboard;
  SilentBeeper beeper;
  RelayProcess process;
  forms::Environment env{pump, clock, host, screen, messages, files, clipboard, beeper, process};
};

}  // namespace k21::tools
