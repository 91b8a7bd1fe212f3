// A simulated capture board behind the board library's seven calls, for
// tests and demonstrations. It answers the board check at the addresses it
// is given, keeps a byte register file per board, and models what the board
// window's initialisation and read cycle rely on:
//
//   - register 8 (model and Line-21 capability), 6 and 7 (revision) of a PCI
//     board, 0x3E0..0x3EF of an ISA board;
//   - capture is on once register 0x2E has bit 6 set (the initialisation's
//     last step); register 0x0F then reads 0x1E;
//   - caption pairs fed to a board wait in its feed queue and are latched
//     into the data words 0x50, 0x54, 0x58, 0x5C, with bit 0 of register
//     0xFE telling that data is ready; writing register 0x2F releases them.
//
// Pacing: by default one pair is latched per read cycle (each release lets
// the next pair in), so a test sees exactly one pair per cycle. With
// pacePerFrame() the board latches one pair per frame time of its clock, up
// to four between two releases, as a board does at 29.97 frames a second.
// Nothing fed is ever dropped: pairs the reader has no room for wait.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "inputs/board_library.h"

namespace k21::inputs {

class SimulatedBoard final : public BoardLibrary {
 public:
  class Board {
   public:
    explicit Board(BoardStatus kind) : kind_(kind) {}
    BoardStatus kind() const { return kind_; }

    // The register file. Unset registers read 0.
    void setRegister(RegisterOffset offset, std::uint8_t value) { regs_[offset] = value; }
    std::uint8_t storedRegister(RegisterOffset offset) const;
    // A register that reads `value` whatever the board does (fault injection).
    void pin(RegisterOffset offset, std::uint8_t value) { pinned_[offset] = value; }
    void unpin(RegisterOffset offset) { pinned_.erase(offset); }

    // ---- the caption feed (PCI boards) ----
    // One caption pair of 7-bit bytes; the board adds odd parity.
    void feedPair(std::uint8_t first, std::uint8_t second);
    // Consecutive bytes form pairs; a last odd byte is paired with 0.
    void feedBytes(std::string_view bytes);
    // A raw data word exactly as the board presents it.
    void feedWord(std::uint32_t word);
    // A stream of bytes fed as feedBytes feeds them, read a little at a
    // time as the board latches pairs: `read` fills up to `max` bytes and
    // gives how many, 0 at the end. However long the stream, only a few
    // KiB of it are held at once.
    using FeedSource = std::function<std::size_t(char* buffer, std::size_t max)>;
    void feedFrom(FeedSource read);
    bool feeding() const { return static_cast<bool>(source_); }
    // Words queued now (a stream's words count once they are read).
    std::size_t pendingWords() const { return feed_.size(); }
    // When true, frames with nothing fed latch a null pair (0x80 0x80), as a
    // live signal without captions does. Off by default.
    bool nullsWhenIdle = false;

    bool captureOn() const;
    // Commands received, in order.
    const std::vector<std::uint8_t>& commands() const { return commands_; }
    std::uint32_t line21Preset() const { return preset_; }

   private:
    friend class SimulatedBoard;
    std::uint8_t read(RegisterOffset offset) const;
    std::uint32_t read4(RegisterOffset offset) const;
    void write(RegisterOffset offset, std::uint8_t value);
    void latch(std::uint32_t word);
    void release();
    // Reads on from the stream while few words are queued.
    void refill();
    int latched() const { return latched_; }

    BoardStatus kind_;
    std::map<RegisterOffset, std::uint8_t> regs_;
    std::map<RegisterOffset, std::uint8_t> pinned_;
    std::deque<std::uint32_t> feed_;
    FeedSource source_;
    int oddByte_ = -1;  // a stream's byte that waits for its pair
    std::vector<std::uint8_t> commands_;
    std::uint32_t preset_ = 0;
    int latched_ = 0;
    std::int64_t framesSeen_ = 0;
  };

  // A board of any kind at `address`, with an empty register file.
  Board& addBoard(BoardAddress address, BoardStatus kind);
  // A PCI board: register 8 := config (its model in the upper four bits;
  // 0x34 is an RG1 able to capture Line-21), registers 6 and 7 := revision.
  Board& addPciBoard(BoardAddress address, std::uint8_t config = 0x34, std::string_view revision = "A1");
  // An ISA board identifying itself as family, model (three characters) and
  // revision (two characters).
  Board& addIsaBoard(BoardAddress address, std::uint8_t family, std::string_view model,
                     std::string_view revision);
  Board* board(BoardAddress address);

  // One pair per frame of `nowMs`'s clock (milliseconds) instead of one per
  // read cycle. Frames count from this call.
  void pacePerFrame(std::function<std::int64_t()> nowMs, double frameMs = 1001.0 / 30.0);

  // Every call, when `recordCalls` is on (tests).
  struct Call {
    std::string name;  // "READ_1BYTE", "WRITE_4BYTES", ...
    BoardAddress address = 0;
    RegisterOffset offset = 0;
    std::uint32_t value = 0;
    bool operator==(const Call&) const = default;
  };
  bool recordCalls = false;
  std::vector<Call> calls;
  // How many times each register was read (any board), counted always.
  std::map<RegisterOffset, int> reads;

  BoardStatus AEC_PCTC_CHECK_BOARD(BoardAddress& address) override;
  BoardStatus AEC_PCTC_GET_DLL_INFO(DllInfo& info) override;
  BoardStatus AEC_PCTC_READ_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                  BoardAddress& address) override;
  BoardStatus AEC_PCTC_READ_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                   BoardAddress& address) override;
  BoardStatus AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                   BoardAddress& address) override;
  BoardStatus AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                    BoardAddress& address) override;
  BoardStatus AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                    BoardAddress& address) override;
  std::string description() const override { return "simulated board"; }

 private:
  void record(const char* name, BoardAddress a, RegisterOffset o, std::uint32_t v);
  // Lets the frames that have passed since the last look latch their pairs.
  void advanceFrames(Board& b);

  std::map<BoardAddress, Board> boards_;
  std::function<std::int64_t()> clock_;
  double frameMs_ = 1001.0 / 30.0;
  std::int64_t clockStart_ = 0;
};

}  // namespace k21::inputs
