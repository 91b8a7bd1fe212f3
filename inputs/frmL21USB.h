// "Input: Line-21 USB": the input window of the Line-21 capture board. It
// scans the board library's 18 addresses for boards, lists them, prepares a
// selected PCI board for capture and, on every capture cycle, reads the
// board's Line-21 data words and queues the caption bytes. The bytes are
// decoded by the shared decoder, whose memories the window shows and tests
// as the serial Line-21 window does.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/nox.h"
#include "inputs/board_library.h"
#include "inputs/l21_window_common.h"

namespace k21::inputs {

// The addresses probed by the board scan, in order.
inline constexpr std::array<BoardAddress, 18> kProbeAddresses{0x1000, 0x1100, 0xCC00, 0xCD00, 0xCE00, 0xCF00,
                                                              0xDC00, 0xDD00, 0xDE00, 0xDF00, 0x200,  0x220,
                                                              0x280,  0x2A0,  0x300,  0x320,  0x380,  0x3A0};

inline constexpr const char* kNoBoardSelected = "No Board Currently Selected";
// The start of the status text when the board library could not be used;
// the reason follows.
inline constexpr const char* kLibraryNotUsed = "Board library not used: ";

// "300", "CC00": upper-case hexadecimal without leading zeros.
std::string boardAddressText(BoardAddress address);

class frmL21USB : public L21DecoderForm<core::L21UsbWindow> {
 public:
  frmL21USB(core::Nox& nox, BoardLibrary& board);

  void showForm() override;
  void hideForm() override;
  // One read cycle: what the board has captured goes into the input queue.
  void USB_ReadAndQueueData() override;
  // A read cycle reads only a PCI board: with none ("No Board Currently
  // Selected", or a board of another kind) the capture loop need not poll.
  bool readsBoard() const override { return boardKind == kBoardPCI; }
  // Prepares a selected PCI board for capture.
  void initUSBL21();
  // Runs the capture loop; returns when it ends.
  void cmdStart_Click();
  void cboBrdLst_Click();

  forms::Frame Frame1{*this, "Frame1"};
  forms::Label Label6{*this, "Label6", "Device:"};
  forms::ComboBox cboBrdLst{*this, "cboBrdLst", true};
  forms::Button cmdStart{*this, "cmdStart", "Start"};

  // ---- window state ----
  BoardAddress boardAddress = 0;
  BoardAddress probeAddress = 0;
  Integer boardKind = 0;
  RegisterOffset registerOffset = 0;
  std::uint8_t registerByte = 0;
  std::string boardName;
  DllInfo dllInfo{' ', ' ', ' '};
  bool firstActivation = false;
  // The status of the last library call; kept, never examined.
  BoardStatus lastStatus = 0;

 private:
  void Form_Load();
  void Form_Activate();
  void scanBoards();
  // The list entry for a board of `kind` at probeAddress; empty for none.
  std::string boardEntry(Integer kind);
  // boardName from the registers of the board at `address`.
  void buildBoardName(Integer kind, BoardAddress address);
  std::uint8_t readByte(RegisterOffset offset, BoardAddress& address);
  std::uint32_t readWord(RegisterOffset offset);
  void writeByte(RegisterOffset offset, std::uint8_t value);
  void sendCommand(std::uint8_t command);

  BoardLibrary& board_;
};

}  // namespace k21::inputs
