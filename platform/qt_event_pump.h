// The event pump and the timers on Qt's event loop.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>

#include "forms/ports.h"

namespace k21::platform {

class QtEventPump : public forms::EventPump {
 public:
  // One round of QCoreApplication::processEvents.
  void processPendingEvents() override;
  // Sleeps in the event dispatcher until an event arrives or timeoutMs has
  // passed (-1: no limit), then processes what came. Costs no CPU meanwhile.
  void waitForEvents(int timeoutMs) override;
  // A queued call on the application object: Qt runs it in whichever event
  // loop turns next, a dialog's or a message box's included.
  void post(std::function<void()> task) override;
};

// The program's timers, driven by one QTimer armed for the earliest due
// timer. Ticks run only inside event processing. As with Qt's own timers, a
// timer whose tick is still running (a tick that runs a nested loop) is not
// fired again until it returns, and a timer that fell behind does not fire
// in a burst to catch up.
class QtTimerScheduler : public forms::TimerScheduler {
 public:
  QtTimerScheduler();
  Id start(int intervalMs, std::function<void()> tick) override;
  void cancel(Id id) override;
  std::int64_t nowMs() const override { return clock_.elapsed(); }
  std::size_t armedCount() const { return timers_.size(); }

 private:
  struct Entry {
    std::int64_t due;
    int interval;
    std::function<void()> tick;
    bool running = false;
  };
  void fireDue();
  void rearm();

  QElapsedTimer clock_;
  QTimer driver_;
  std::map<Id, Entry> timers_;
  Id next_ = 1;
};

}  // namespace k21::platform
