/*
 * Runs Qt event rounds, with or without waiting, and multiplexes the program's timers onto one
 * QTimer. Starting, cancelling or firing a timer re-arms that driver for the earliest due entry.
 * Ticks may start or cancel timers or run nested event loops, so no map reference is used after a
 * tick.
 */
#include "platform/qt_event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>

namespace k21::platform {

void QtEventPump::processPendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtEventPump::waitForEvents(int timeoutMs) {
  // Zero must return here: below, the limit timer starts only for positive values, so the wait
  // would be unbounded.
  if (timeoutMs == 0) {
    processPendingEvents();
    return;
  }
  // A timer event is an event too: it ends the wait when nothing else does.
  // Each call has its own, so nested waits keep their own limits.
  QTimer limit;
  limit.setSingleShot(true);
  limit.setTimerType(Qt::PreciseTimer);
  if (timeoutMs > 0) limit.start(timeoutMs);
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventPump::post(std::function<void()> task) {
  QObject* app = QCoreApplication::instance();
  if (!app || !task) return;
  QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

QtTimerScheduler::QtTimerScheduler() {
  clock_.start();
  driver_.setSingleShot(true);
  driver_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&driver_, &QTimer::timeout, [this] { fireDue(); });
}

forms::TimerScheduler::Id QtTimerScheduler::start(int intervalMs, std::function<void()> tick) {
  Id id = next_++;
  // With an interval of 0, fireDue would find the timer due again forever.
  int interval = std::max(1, intervalMs);
  timers_[id] = Entry{nowMs() + interval, interval, std::move(tick)};
  rearm();
  return id;
}

void QtTimerScheduler::cancel(Id id) {
  if (timers_.erase(id)) rearm();
}

void QtTimerScheduler::fireDue() {
  for (;;) {
    std::int64_t now = nowMs();
    auto pick = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.running || it->second.due > now) continue;
      if (pick == timers_.end() || it->second.due < pick->second.due) pick = it;
    }
    if (pick == timers_.end()) break;
    Id id = pick->first;
    Entry& e = pick->second;
    e.due += e.interval;
    // With interval 100 and due 1000, firing at 1030 sets 1100; firing at 1250 skips the missed
    // ticks and sets 1350.
    if (e.due <= now) e.due = now + e.interval;
    e.running = true;
    auto tick = e.tick;  // the tick may cancel its own timer
    rearm();             // other timers keep running during a nested loop
    tick();
    // Looked up again because the tick may have erased the entry.
    auto again = timers_.find(id);
    if (again != timers_.end()) again->second.running = false;
  }
  rearm();
}

void QtTimerScheduler::rearm() {
  std::int64_t next = -1;
  for (const auto& [id, e] : timers_)
    if (!e.running && (next < 0 || e.due < next)) next = e.due;
  if (next < 0) {
    driver_.stop();
    return;
  }
  // Overdue timers give 0. A capped delay wakes early, finds nothing due and re-arms.
  driver_.start(static_cast<int>(std::clamp<std::int64_t>(next - nowMs(), 0, 1 << 30)));
}

}  // namespace k21::platform
