/*
 * Keeps a millisecond clock that moves only when told to, and runs timers and posted events
 * against it on the caller's thread. The pump runs posted events first, then fires due timers or
 * hands the wait to its hook. Moving the clock to a later time drops the burst, so a burst is set
 * after that move. The rest writes messages, ends the process and finds folders.
 */
#include "tools/headless_env.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "forms/text.h"

namespace k21::tools {

// ---- clock ----

forms::TimerScheduler::Id RelayClock::start(int intervalMs, std::function<void()> tick) {
  const Id id = next_++;
  timers_.push_back({id, nowMs() + intervalMs, intervalMs, std::move(tick)});
  return id;
}

void RelayClock::cancel(Id id) {
  std::erase_if(timers_, [id](const Entry& e) { return e.id == id; });
}

std::int64_t RelayClock::nowMs() const {
  if (burst_.empty() || !waiting_) return now_;
  // While the burst drains, the byte being drained is the first one not
  // waiting any more.
  const std::size_t n = burst_.size();
  const std::size_t waiting = std::min(waiting_(), n);
  // With 4 times, 4 or more waiting gives index 0, 3 waiting also gives 0, and none waiting gives
  // 3.
  const std::size_t i = waiting == n ? 0 : n - waiting - 1;
  return burst_[i];
}

std::optional<std::int64_t> RelayClock::nextDue() const {
  std::optional<std::int64_t> due;
  for (const Entry& e : timers_)
    if (!due || e.due < *due) due = e.due;
  return due;
}

void RelayClock::advanceTo(std::int64_t t) {
  // Firing at the present time keeps the burst, so its byte times survive.
  if (t > now_) endBurst();
  const std::int64_t target = std::max(t, now_);
  for (;;) {
    // The earliest due timer; of timers due together, the one started first.
    auto it = timers_.end();
    for (auto e = timers_.begin(); e != timers_.end(); ++e)
      if (e->due <= target && (it == timers_.end() || e->due < it->due)) it = e;
    if (it == timers_.end()) break;
    if (burst_.empty()) now_ = std::max(now_, it->due);
    // Counted from the due time, so no tick is lost: an interval of 1000 first due at 1000,
    // advanced to 3500, fires three times and is next due at 4000.
    it->due += it->interval;
    // The tick may cancel or start timers, this one included.
    std::function<void()> tick = it->tick;
    // Run from a copy, since changing the list can destroy the entry and invalidate the iterator.
    tick();
  }
  now_ = std::max(now_, target);
}

void RelayClock::setBurst(std::span<const std::int64_t> times, std::function<std::size_t()> waiting) {
  burst_.assign(times.begin(), times.end());
  waiting_ = std::move(waiting);
  if (!burst_.empty()) now_ = std::max(now_, burst_.back());
}

void RelayClock::endBurst() {
  burst_.clear();
  waiting_ = nullptr;
}

// ---- pump ----

bool RelayPump::runPosted() {
  if (posted_.empty()) return false;
  std::vector<std::function<void()>> events;
  // Events posted by these events wait for the next call.
  events.swap(posted_);
  for (auto& e : events) e();
  return true;
}

void RelayPump::processPendingEvents() {
  runPosted();
  clock_.fireDue();
}

void RelayPump::waitForEvents(int timeoutMs) {
  if (runPosted()) return;
  if (onWait)
    onWait(timeoutMs);
  else
    clock_.fireDue();
}

// ---- the rest ----

void StderrMessages::message(const std::string& text) {
  std::string line = program_ + ": " + cp1252ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void RelayProcess::exitNow(int code) {
  // _Exit skips the usual stdio flush and destructors.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

std::string RelayProcess::programFolder() const {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return currentFolder();
  return p.parent_path().string();
}

std::string RelayProcess::currentFolder() const {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string(".") : p.string();
}

}  // namespace k21::tools
