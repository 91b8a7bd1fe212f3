// What the board's web page shows, as one message per change: the board's
// rows (read back from the frames sent to it, by the same board emulator
// the Board Monitor uses) and what staff need at a glance: whether the
// board link is open, the bytes that arrived in the last minute, the time
// of the last caption, the input filter in use and the room's name.
//
// The message is built here once per change and handed on as it is; the
// web server sends those same bytes to every viewer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/nox.h"
#include "display/board_emulator.h"

namespace k21::display {

struct WebStatus {
  bool linkOpen = false;
  // Every byte the input has brought so far (a counter that may restart at 0).
  std::int64_t bytesIn = 0;
  std::string filter;  // UTF-8
};

class WebFeed {
 public:
  // `publish` gets every message built; `steadyMs` is a monotonic clock in
  // milliseconds, `wallTime` the time of day shown for the last caption.
  WebFeed(std::string room, std::function<void(const std::string&)> publish,
          std::function<std::int64_t()> steadyMs, std::function<std::string()> wallTime);

  // A frame on its way to the board.
  void frameSent(std::string_view frame);
  // The status as it is now; a message follows when anything shown changed
  // (the byte count of the last minute also changes as time passes).
  void sample(const WebStatus& status);

  const BoardEmulator& board() const { return board_; }
  const std::string& message() const { return message_; }
  std::uint64_t builds() const { return builds_; }
  std::int64_t bytesLastMinute() const;

  static constexpr int kWindowSeconds = 60;

 private:
  void build();
  void count(std::int64_t bytesIn);

  std::string room_;
  std::function<void(const std::string&)> publish_;
  std::function<std::int64_t()> steadyMs_;
  std::function<std::string()> wallTime_;
  BoardEmulator board_;
  WebStatus status_;
  bool sampled_ = false;
  std::string lastCaption_;
  // Bytes per second of the last minute, by second number modulo the window.
  std::array<std::int64_t, kWindowSeconds> perSecond_{};
  std::array<std::int64_t, kWindowSeconds> secondOf_{};
  std::int64_t shownBytes_ = -1;
  std::string message_;
  std::uint64_t builds_ = 0;
  std::uint64_t seq_ = 0;

 public:
  // The room's name (UTF-8) the page shows; a new one is built and handed
  // on at once.
  void setRoom(std::string room);
  const std::string& room() const { return room_; }
};

// The input filter in use, as the main window names it; "None" without one.
std::string inputFilterName(const core::AppState& st);

// `text` as a JSON string, quotes included (UTF-8 in, control characters escaped).
std::string jsonString(std::string_view text);

}  // namespace k21::display
