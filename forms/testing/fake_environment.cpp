/*
 * Simulates waiting for tests: the clock moves only when a test or a wait moves it, so nothing
 * sleeps. A wait with posted events leaves the clock alone; otherwise it elapses to the next due
 * time, or to the limit if that comes first. Either way processPendingEvents() then runs the hook,
 * the posted events and the due timers, in that order.
 */
#include "forms/testing/fake_environment.h"

#include <algorithm>

namespace k21::forms::testing {

TimerScheduler::Id ManualClock::start(int intervalMs, std::function<void()> tick) {
  Id id = next_++;
  timers_[id] = {now_ + intervalMs, intervalMs, std::move(tick)};
  return id;
}

void ManualClock::cancel(Id id) { timers_.erase(id); }

std::optional<std::int64_t> ManualClock::nextDue() const {
  std::optional<std::int64_t> best;
  for (const auto& [id, e] : timers_)
    if (!best || e.due < *best) best = e.due;
  return best;
}

void ManualClock::fireDue() {
  for (;;) {
    Id pick = 0;
    std::int64_t due = 0;
    for (const auto& [id, e] : timers_) {
      if (e.due <= now_ && (pick == 0 || e.due < due)) {
        pick = id;
        due = e.due;
      }
    }
    if (pick == 0) return;
    auto& e = timers_[pick];
    // Moved on before the tick runs, so missed periods are caught up one by one: interval 30, due
    // 30, now 100 ticks for 30, 60 and 90, then rests at 120. The minimum of 1 lets the loop end
    // for interval 0.
    e.due += std::max(1, e.interval);
    auto tick = e.tick;  // the tick may cancel or re-arm its own timer
    tick();
  }
}

void ManualClock::advance(std::int64_t ms) {
  std::int64_t target = now_ + ms;
  for (;;) {
    auto due = nextDue();
    if (!due || *due > target) break;
    // A timer can be overdue after elapse(); the clock must not run back to it.
    now_ = std::max(now_, *due);
    fireDue();
  }
  now_ = target;
}

void FakePump::processPendingEvents() {
  ++processCount_;
  if (onProcess) onProcess();
  std::deque<std::function<void()>> batch;
  // Events posted while this batch runs wait for the next call, so one that reposts itself cannot
  // loop here.
  batch.swap(posted_);
  for (auto& e : batch) e();
  clock_.fireDue();
}

void FakePump::waitForEvents(int timeoutMs) {
  if (!posted_.empty()) {
    processPendingEvents();
    return;
  }
  auto due = clock_.nextDue();
  if (!due) {
    if (timeoutMs < 0) throw WouldHangForever();
    clock_.elapse(timeoutMs);
    processPendingEvents();
    return;
  }
  std::int64_t wait = std::max<std::int64_t>(0, *due - clock_.nowMs());
  if (timeoutMs >= 0 && wait > timeoutMs) wait = timeoutMs;
  clock_.elapse(wait);
  processPendingEvents();
}

void FakeHost::detach(Form& f) {
  detached.push_back(f.name());
  attached.erase(std::remove(attached.begin(), attached.end(), &f), attached.end());
}

void FakeHost::show(Form& f, ShowMode mode, Form* owner) {
  shown.push_back({f.name(), mode, owner});
  if (mode == ShowMode::Modal && onModal) onModal(f);
}

}  // namespace k21::forms::testing
