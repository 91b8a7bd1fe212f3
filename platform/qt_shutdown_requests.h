// The system's requests to end the program, routed to the program's own
// shut-down (exit display task, settings saved, process ended), as closing
// the main window is:
//
//   - SIGTERM, SIGHUP and SIGINT (a kill, the terminal or the session going
//     away, Ctrl+C). The handler only writes the signal's number into a
//     pipe; the event loop reads it and runs the shut-down there. A second
//     signal while the first one's shut-down runs ends the process at once
//     with that signal's default action (Ctrl+C twice).
//   - The application being asked to quit (its last event loop ending):
//     the shut-down runs before it does.
//   - The desktop session asking the program to save its data before the
//     session ends (commitDataRequest): the settings are saved. The session
//     then ends the program with one of the signals above.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace k21::platform {

class ShutdownRequests : public QObject {
 public:
  // `shutDown` does not return; `saveNow` writes the settings to disk.
  ShutdownRequests(std::function<void()> shutDown, std::function<void()> saveNow);
  // Puts the signals' default actions back.
  ~ShutdownRequests() override;
  ShutdownRequests(const ShutdownRequests&) = delete;
  ShutdownRequests& operator=(const ShutdownRequests&) = delete;

 private:
  void signalled();
  std::function<void()> shutDown_;
  std::function<void()> saveNow_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace k21::platform
