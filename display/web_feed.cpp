/*
 * Turns the frames sent to the board and the sampled input status into one JSON message for the
 * web page. Frames pass through the board emulator, whose callback notes the caption time; status
 * samples pass through a ring of per-second byte sums. Both paths, like a change of room, end in
 * build(), which stores the message and hands it to the publish callback. Byte totals are measured
 * against the previous sample, so counting has to come before the new status replaces it.
 */
#include "display/web_feed.h"

#include <cstdio>

#include "forms/text.h"

namespace k21::display {

WebFeed::WebFeed(std::string room, std::function<void(const std::string&)> publish,
                 std::function<std::int64_t()> steadyMs, std::function<std::string()> wallTime)
    : room_(std::move(room)),
      publish_(std::move(publish)),
      steadyMs_(std::move(steadyMs)),
      wallTime_(std::move(wallTime)) {
  secondOf_.fill(-1);
  board_.onFrame = [this](const BoardFrame& f) {
    // A caption reached the board: text with something to read in it.
    if (f.kind == FrameKind::Text && f.text.find_first_not_of(' ') != std::string::npos)
      lastCaption_ = wallTime_ ? wallTime_() : std::string();
  };
  // Publishes a first message before any frame or status arrives, so steadyMs must already be
  // callable here.
  build();
}

void WebFeed::frameSent(std::string_view frame) {
  const std::uint64_t before = board_.changeCount();
  // Copied first because feeding the board can overwrite lastCaption_ through onFrame; a caption
  // that leaves the change count alone still gets its new time published.
  const std::string lastCaption = lastCaption_;
  board_.feed(frame);
  if (board_.changeCount() != before || lastCaption != lastCaption_) build();
}

void WebFeed::count(std::int64_t bytesIn) {
  std::int64_t delta = 0;
  // The first sample adds nothing, as there is no earlier total to compare with. A total that fell
  // means a restart: 500 followed by 120 adds 120.
  if (sampled_) delta = bytesIn >= status_.bytesIn ? bytesIn - status_.bytesIn : bytesIn;
  const std::int64_t second = steadyMs_() / 1000;
  const auto slot = static_cast<std::size_t>(second % kWindowSeconds);
  // Second 125 falls in slot 5, which may still hold second 65; that old sum is dropped before
  // adding.
  if (secondOf_[slot] != second) {
    secondOf_[slot] = second;
    perSecond_[slot] = 0;
  }
  perSecond_[slot] += delta;
}

// Slots are not cleared as time passes, so the second stored with each decides: at second 125,
// only 66 to 125 count.
std::int64_t WebFeed::bytesLastMinute() const {
  const std::int64_t now = steadyMs_() / 1000;
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < perSecond_.size(); ++i)
    if (secondOf_[i] > now - kWindowSeconds && secondOf_[i] <= now) sum += perSecond_[i];
  return sum;
}

void WebFeed::sample(const WebStatus& status) {
  count(status.bytesIn);
  const bool changed = !sampled_ || status.linkOpen != status_.linkOpen || status.filter != status_.filter;
  status_ = status;
  sampled_ = true;
  if (changed || bytesLastMinute() != shownBytes_) build();
}

namespace {

std::string hexRow(const std::string& row) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up cannot give a negative index into kHex.
  for (unsigned char c : row) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

const char* locationName(BoardLocation l) {
  switch (l) {
    case BoardLocation::Front:
      return "front";
    case BoardLocation::Rear:
      return "rear";
    case BoardLocation::Default:
      break;
  }
  return "default";
}

}  // namespace

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// {"type":"board","seq":n,"rows":[hex of the face, row 1..3],
//  "text":[the rows as the audience reads them],"dim":b,"location":s,
//  "link":b,"bytesLastMinute":n,"lastCaption":s,"filter":s,"room":s}
void WebFeed::build() {
  shownBytes_ = bytesLastMinute();
  std::string m = "{\"type\":\"board\",\"seq\":" + std::to_string(++seq_) + ",\"rows\":[";
  for (int r = 1; r <= BoardEmulator::kRows; ++r) {
    if (r > 1) m += ',';
    m += '"';
    m += hexRow(board_.row(r));
    m += '"';
  }
  m += "],\"text\":[";
  const std::string text = board_.reflectorTrimmed();
  std::size_t start = 0;
  for (int r = 0; r < BoardEmulator::kRows; ++r) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (r > 0) m += ',';
    // After the last line start lies one past the end, so it is clamped: a text with fewer than
    // three lines gives "" for the remaining rows.
    m += jsonString(std::string_view(text).substr(std::min(start, text.size()), end - std::min(start, text.size())));
    start = end + 1;
  }
  m += "],\"dim\":";
  m += board_.dim() ? "true" : "false";
  m += ",\"location\":\"";
  m += locationName(board_.location());
  m += "\",\"link\":";
  m += status_.linkOpen ? "true" : "false";
  m += ",\"bytesLastMinute\":" + std::to_string(shownBytes_);
  m += ",\"lastCaption\":" + jsonString(lastCaption_);
  m += ",\"filter\":" + jsonString(status_.filter);
  m += ",\"room\":" + jsonString(room_) + "}";
  message_ = std::move(m);
  ++builds_;
  if (publish_) publish_(message_);
}

std::string inputFilterName(const core::AppState& st) {
  // The order matters when several flags are set: the first match wins.
  if (st.bIFL21Serial) return "Line-21 (Serial)";
  if (st.bIFL21USB) return "Line-21 (Adrienne USB)";
  if (st.bIFAscii) return "Ascii (Serial)";
  if (st.bIFKey) return "Ascii (Keyboard)";
  if (st.bIFTDS) return "TDS File";
  return "None";
}

void WebFeed::setRoom(std::string room) {
  if (room == room_) return;
  room_ = std::move(room);
  build();
}

}  // namespace k21::display
