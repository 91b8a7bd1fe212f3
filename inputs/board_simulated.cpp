/*
 * Models capture boards in memory, one per address, each a table of byte registers beside a queue
 * of Line-21 words. The feed methods fill the queue. A one-byte read of the status register makes
 * advanceFrames move words from the queue into the data registers, by frame time if a clock is
 * set, and the same read then shows the ready bit. The reader takes the words and writes the
 * acknowledge register, which empties the slots for the next ones. Words move only while captureOn
 * holds.
 */
#include "inputs/board_simulated.h"

#include <algorithm>
#include <cmath>

#include "inputs/board_registers.h"

namespace k21::inputs {

using namespace board;

namespace {

constexpr int kSlots = static_cast<int>(kRegData.size());

bool inDataWords(RegisterOffset o) {
  return o >= kRegData.front() && o < kRegData.back() + 4;
}

}  // namespace

// ---- Board ----

std::uint8_t SimulatedBoard::Board::storedRegister(RegisterOffset offset) const {
  auto it = regs_.find(offset);
  return it == regs_.end() ? 0 : it->second;
}

bool SimulatedBoard::Board::captureOn() const {
  return kind_ == kBoardPCI && (storedRegister(kRegConfig) & kConfigLine21) != 0 &&
         (storedRegister(kRegControl) & kControlCapture) != 0;
}

std::uint8_t SimulatedBoard::Board::read(RegisterOffset offset) const {
  // A pinned value wins over everything below, the computed status and capture mode included.
  if (auto it = pinned_.find(offset); it != pinned_.end()) return it->second;
  if (kind_ == kBoardPCI) {
    if (offset == kRegStatus) {
      // The stored ready bit is masked out, so latched_ alone decides it; the other bits read as
      // written.
      std::uint8_t v = storedRegister(kRegStatus) & static_cast<std::uint8_t>(~kStatusDataReady);
      return latched_ > 0 ? static_cast<std::uint8_t>(v | kStatusDataReady) : v;
    }
    if (offset == kRegCaptureMode) return captureOn() ? kModeLine21 : 0;
  }
  return storedRegister(offset);
}

std::uint32_t SimulatedBoard::Board::read4(RegisterOffset offset) const {
  std::uint32_t v = 0;
  // The highest offset goes in first and ends up on top: bytes 11 22 33 44 (hex) at rising offsets
  // give 0x44332211. Going through read keeps pinned and computed registers in effect.
  for (int i = 3; i >= 0; --i) v = (v << 8) | read(static_cast<RegisterOffset>(offset + i));
  return v;
}

void SimulatedBoard::Board::write(RegisterOffset offset, std::uint8_t value) {
  // Whatever its value, this write is an event and is not stored.
  if (kind_ == kBoardPCI && offset == kRegAcknowledge) {
    release();
    return;
  }
  regs_[offset] = value;
}

// Needs latched_ below kSlots, or kRegData is indexed past its end; both paths of advanceFrames
// check this first.
void SimulatedBoard::Board::latch(std::uint32_t word) {
  RegisterOffset at = kRegData[static_cast<std::size_t>(latched_)];
  for (int i = 0; i < 4; ++i)
    regs_[static_cast<RegisterOffset>(at + i)] = static_cast<std::uint8_t>(word >> (8 * i));
  ++latched_;
}

void SimulatedBoard::Board::release() {
  for (auto it = regs_.begin(); it != regs_.end();) {
    if (inDataWords(it->first))
      it = regs_.erase(it);
    else
      ++it;
  }
  latched_ = 0;
}

void SimulatedBoard::Board::feedPair(std::uint8_t first, std::uint8_t second) {
  // For 0x14, 0x2C the word is 0xC0002C94: 0x14 has two ones and gains the parity bit, 0x2C has
  // three and stays.
  feed_.push_back(captionWord(first, second));
}

void SimulatedBoard::Board::feedBytes(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    auto first = static_cast<std::uint8_t>(bytes[i]);
    auto second = i + 1 < bytes.size() ? static_cast<std::uint8_t>(bytes[i + 1]) : std::uint8_t{0};
    feedPair(first, second);
  }
}

void SimulatedBoard::Board::feedWord(std::uint32_t word) {
  feed_.push_back(word);
}

void SimulatedBoard::Board::feedFrom(FeedSource read) {
  source_ = std::move(read);
  // A byte left from an earlier source must not pair with the first byte of this one; words
  // already queued stay.
  oddByte_ = -1;
  refill();
}

void SimulatedBoard::Board::refill() {
  // A frame takes one pair: a chunk lasts a minute of frames.
  constexpr std::size_t kLowWords = 256, kChunk = 4096;
  if (!source_ || feed_.size() >= kLowWords) return;
  char chunk[kChunk];
  // The cap keeps the loops inside the buffer should a source report more than it was asked for.
  const std::size_t n = std::min(source_(chunk, kChunk), kChunk);
  if (n == 0) {
    // The end: a last odd byte is paired with 0.
    if (oddByte_ >= 0) feedPair(static_cast<std::uint8_t>(oddByte_), 0);
    oddByte_ = -1;
    source_ = nullptr;
    return;
  }
  std::size_t i = 0;
  // A pair can straddle two reads: chunks of 3 and 3 bytes give pairs (1,2), (3,4), (5,6), the
  // third byte waiting in oddByte_.
  if (oddByte_ >= 0) {
    feedPair(static_cast<std::uint8_t>(oddByte_), static_cast<std::uint8_t>(chunk[0]));
    oddByte_ = -1;
    i = 1;
  }
  for (; i + 1 < n; i += 2) feedPair(static_cast<std::uint8_t>(chunk[i]), static_cast<std::uint8_t>(chunk[i + 1]));
  // The unsigned cast keeps bytes from 0x80 up from turning negative, since -1 means no byte is
  // waiting.
  if (i < n) oddByte_ = static_cast<unsigned char>(chunk[i]);
}

// ---- SimulatedBoard ----

SimulatedBoard::Board& SimulatedBoard::addBoard(BoardAddress address, BoardStatus kind) {
  // emplace would leave an existing entry as it is, so the old board goes first; references to it
  // are dead afterwards.
  boards_.erase(address);
  return boards_.emplace(address, Board(kind)).first->second;
}

SimulatedBoard::Board& SimulatedBoard::addPciBoard(BoardAddress address, std::uint8_t config,
                                                   std::string_view revision) {
  Board& b = addBoard(address, kBoardPCI);
  b.setRegister(kRegConfig, config);
  b.setRegister(kRegRevision1, revision.size() > 0 ? static_cast<std::uint8_t>(revision[0]) : ' ');
  b.setRegister(kRegRevision2, revision.size() > 1 ? static_cast<std::uint8_t>(revision[1]) : ' ');
  return b;
}

SimulatedBoard::Board& SimulatedBoard::addIsaBoard(BoardAddress address, std::uint8_t family,
                                                   std::string_view model, std::string_view revision) {
  Board& b = addBoard(address, kBoardISA);
  // Short text is padded with spaces and long text cut: model "AB" gives A, B and a space.
  for (int i = 0; i < 3; ++i)
    b.setRegister(static_cast<RegisterOffset>(kRegIsaModel + i),
                  static_cast<std::size_t>(i) < model.size() ? static_cast<std::uint8_t>(model[i]) : ' ');
  for (int i = 0; i < 2; ++i)
    b.setRegister(
        static_cast<RegisterOffset>(kRegIsaRevision + i),
        static_cast<std::size_t>(i) < revision.size() ? static_cast<std::uint8_t>(revision[i]) : ' ');
  b.setRegister(kRegIsaFamily, family);
  return b;
}

SimulatedBoard::Board* SimulatedBoard::board(BoardAddress address) {
  auto it = boards_.find(address);
  return it == boards_.end() ? nullptr : &it->second;
}

void SimulatedBoard::pacePerFrame(std::function<std::int64_t()> nowMs, double frameMs) {
  clock_ = std::move(nowMs);
  // advanceFrames divides by this, so it must be above zero; the fallback is about 33.37 ms.
  frameMs_ = frameMs > 0 ? frameMs : 1001.0 / 30.0;
  clockStart_ = clock_ ? clock_() : 0;
  for (auto& [a, b] : boards_) b.framesSeen_ = 0;
}

void SimulatedBoard::advanceFrames(Board& b) {
  if (!b.captureOn()) return;
  b.refill();
  if (!clock_) {
    // One pair per read cycle: the next pair comes in once the last is released.
    if (b.latched() == 0) {
      if (!b.feed_.empty()) {
        b.latch(b.feed_.front());
        b.feed_.pop_front();
      } else if (b.nullsWhenIdle) {
        b.latch(captionWord(0, 0));
      }
    }
    return;
  }
  // Counting from clockStart_ rather than the last read keeps rounding from building up: at 33.37
  // ms a frame, 100 ms is 2 frames and 101 ms is 3.
  auto frames = static_cast<std::int64_t>(std::floor(static_cast<double>(clock_() - clockStart_) / frameMs_));
  for (; b.framesSeen_ < frames; ++b.framesSeen_) {
    // The frame still counts as seen: if 10 frames pass with all slots free and a full queue, four
    // words are latched and the other six frames take none.
    if (b.latched() >= kSlots) continue;  // no room: the pair waits (a fed pair is never lost)
    if (!b.feed_.empty()) {
      b.latch(b.feed_.front());
      b.feed_.pop_front();
    } else if (b.nullsWhenIdle) {
      b.latch(captionWord(0, 0));
    }
  }
}

void SimulatedBoard::record(const char* name, BoardAddress a, RegisterOffset o, std::uint32_t v) {
  if (recordCalls) calls.push_back({name, a, o, v});
}

BoardStatus SimulatedBoard::AEC_PCTC_CHECK_BOARD(BoardAddress& address) {
  record("CHECK_BOARD", address, 0, 0);
  Board* b = board(address);
  return b ? b->kind() : kBoardNone;
}

BoardStatus SimulatedBoard::AEC_PCTC_GET_DLL_INFO(DllInfo& info) {
  record("GET_DLL_INFO", 0, 0, 0);
  info = {'S', 'I', 'M'};
  return kBoardOk;
}

BoardStatus SimulatedBoard::AEC_PCTC_READ_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                                BoardAddress& address) {
  ++reads[offset];
  Board* b = board(address);
  if (!b) {
    value = 0;
    record("READ_1BYTE", address, offset, 0);
    return kBoardNoDevice;
  }
  // Must come before the read, so that a word latched now already sets the ready bit.
  if (offset == kRegStatus) advanceFrames(*b);
  value = b->read(offset);
  record("READ_1BYTE", address, offset, value);
  return kBoardOk;
}

BoardStatus SimulatedBoard::AEC_PCTC_READ_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                                 BoardAddress& address) {
  ++reads[offset];
  Board* b = board(address);
  value = b ? b->read4(offset) : 0;
  record("READ_4BYTES", address, offset, value);
  return b ? kBoardOk : kBoardNoDevice;
}

BoardStatus SimulatedBoard::AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                                 BoardAddress& address) {
  record("WRITE_1BYTE", address, offset, value);
  Board* b = board(address);
  if (!b) return kBoardNoDevice;
  b->write(offset, value);
  return kBoardOk;
}

BoardStatus SimulatedBoard::AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                                  BoardAddress& address) {
  record("WRITE_4BYTES", address, offset, value);
  Board* b = board(address);
  if (!b) return kBoardNoDevice;
  if (offset == kRegLine21Preset) b->preset_ = value;
  // Each byte goes through write, so a four-byte write at 0x2C reaches 0x2F and releases the data
  // words.
  for (int i = 0; i < 4; ++i)
    b->write(static_cast<RegisterOffset>(offset + i), static_cast<std::uint8_t>(value >> (8 * i)));
  return kBoardOk;
}

BoardStatus SimulatedBoard::AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                                  BoardAddress& address) {
  record("SEND_COMMAND", address, second, command);
  Board* b = board(address);
  if (!b) return kBoardNoDevice;
  // Commands are only logged and change no register; second appears just in the recorded call.
  b->commands_.push_back(command);
  return kBoardOk;
}

}  // namespace k21::inputs
