// The ports: what the window logic needs of the platform. The Qt side
// implements each of them in platform/; tests use forms/testing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace k21::forms {

class Form;

// Window events, serial events and timer ticks reach the logic only inside
// processPendingEvents(). waitForEvents() blocks until something arrives (or
// timeoutMs passes; -1 waits without limit) and then processes it, so a loop
// over it costs nothing while the machine is quiet.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void processPendingEvents() = 0;
  virtual void waitForEvents(int timeoutMs) = 0;
  // Runs `task` once, as an event of its own, in whichever event loop runs
  // next: the capture loop, a modal window's loop, a message box's. A
  // waiting loop wakes for it.
  virtual void post(std::function<void()> task) = 0;
};

// Repeating timers. start() arms a timer that calls `tick` every intervalMs
// until cancelled; ticks are delivered only inside event processing.
class TimerScheduler {
 public:
  using Id = std::uint64_t;
  virtual ~TimerScheduler() = default;
  virtual Id start(int intervalMs, std::function<void()> tick) = 0;
  virtual void cancel(Id id) = 0;
  // Milliseconds since an arbitrary start; the manual clock in tests.
  virtual std::int64_t nowMs() const = 0;
};

enum class ShowMode { Modeless, Modal };
enum class MousePointer { Default, Busy };

// Shows and hides forms on the screen. The model calls it; the platform's
// binder builds and keeps the widgets.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Called once, when a form loads: build its widgets.
  virtual void attach(Form& form) = 0;
  // Called from the form's destructor: the widgets go (deferred on the Qt side).
  virtual void detach(Form& form) = 0;
  virtual void show(Form& form, ShowMode mode, Form* owner) = 0;
  virtual void hide(Form& form) = 0;
  virtual void bringToFront(Form& form) = 0;
  // Keyboard focus to a control of a shown form (by control name).
  virtual void setFocus(Form& form, const std::string& controlName) = 0;
  // False when no window can ever be seen (a program run without a
  // display): what only feeds the operator's eyes, such as history panes,
  // counters and previews, need not be kept up to date.
  virtual bool showsWindows() const { return true; }
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual int widthTwips() const = 0;
  virtual int heightTwips() const = 0;
  virtual int twipsPerPixelX() const = 0;
  virtual int twipsPerPixelY() const = 0;
  virtual void setMousePointer(MousePointer p) = 0;
};

// A plain box with an OK button, titled with the program's title.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Returns when the operator has closed the box.
  virtual void message(const std::string& text) = 0;
  // The same box, shown without waiting for it: returns at once and the
  // program goes on while the box is up (a fault the operator must hear of
  // at a moment when nothing may be held, such as start-up).
  virtual void notify(const std::string& text) { message(text); }
};

struct OpenFileRequest {
  std::string title;
  std::string initialName;
  // "Description|pattern;pattern|Description|pattern"
  std::string filter;
  int filterIndex = 1;
};

struct ChosenFile {
  std::string fullPath;  // native path, UTF-8
  std::string fileName;  // without folder, UTF-8
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Empty when the operator cancels.
  virtual std::optional<ChosenFile> openFile(const OpenFileRequest& request) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual std::string text() const = 0;  // code page 1252
  virtual void setText(const std::string& text) = 0;
};

// A tone of the given frequency and length. beep() returns at once; tones
// asked for in a row play one after the other. Where there is no audio
// output nothing is heard and nothing waits.
class Beeper {
 public:
  virtual ~Beeper() = default;
  virtual void beep(int frequencyHz, int ms) = 0;
};

// Ends the process at once, without unwinding.
class Process {
 public:
  virtual ~Process() = default;
  [[noreturn]] virtual void exitNow(int code) = 0;
  // The folder the program file lives in (UTF-8, no trailing separator).
  virtual std::string programFolder() const = 0;
  // The current working directory (UTF-8, no trailing separator).
  virtual std::string currentFolder() const = 0;
};

// Everything a form needs of the platform, handed to every form.
struct Environment {
  EventPump& pump;
  TimerScheduler& timers;
  WindowHost& host;
  Screen& screen;
  MessageBoxes& messages;
  FileDialogs& files;
  Clipboard& clipboard;
  Beeper& beeper;
  Process& process;
};

}  // namespace k21::forms
