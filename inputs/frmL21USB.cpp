/*
 * Finds capture boards by probing a fixed set of addresses, lets the operator pick one, and moves
 * the caption byte pairs it captures into the shared input queue. Loading the window scans, then
 * prepares the board; the first activation enters the capture loop, which takes data through
 * USB_ReadAndQueueData. The scan works through probeAddress, while preparation and capture use
 * boardAddress, which is set when a list entry is chosen. Capture and preparation act only while
 * boardKind says PCI, so kind and address must be known before initUSBL21 runs.
 */
#include "inputs/frmL21USB.h"

#include <cstdio>

#include "inputs/board_registers.h"
#include "line21/in_l21.h"

namespace k21::inputs {

using namespace board;

namespace {

// Window size, in twips: inner (as designed) and outer.
constexpr int kClientWidth = 8400;
// The frame around the client area, as designed.
constexpr int kFrameWidth = 120, kFrameHeight = 510;
constexpr int kStatusHeight = 300;

// Family and model of a PCI board by the upper four bits of register 8; a
// null family where the value names no model.
struct PciModel {
  const char* family;
  const char* model;
};
PciModel pciModel(std::uint8_t config) {
  // Only the upper four bits choose the model: 0x5A is looked up as 0x50 and gives "PCI-VLTC/"
  // with "RDR". The values 0x00, 0x60, 0x90, 0xB0 and 0xE0 name no model.
  switch (config & kConfigModelMask) {
    case 0x10:
      return {"PCI-LTC/", "RDR"};
    case 0x20:
      return {"PCI-LTC/", "GEN"};
    case 0x30:
      return {"PCI-LTC/", "RG1"};
    case 0x40:
      return {"PCI-VITC/", "RDR"};
    case 0x50:
      return {"PCI-VLTC/", "RDR"};
    case 0x70:
      return {"PCI-VLTC/", "RG2"};
    case 0x80:
      return {"PCI-VITC/", "GEN"};
    case 0xA0:
      return {"PCI-VLTC/", "GeN"};
    case 0xC0:
      return {"PCI-VITC/", "RG1"};
    case 0xD0:
      return {"PCI-VLTC/", "RG3"};
    case 0xF0:
      return {"PCI-VLTC/", "RG1"};
    default:
      return {nullptr, nullptr};
  }
}

const char* isaFamily(std::uint8_t family) {
  switch (family) {
    case kIsaFamilyLTC:
      return "PC-LTC/";
    case kIsaFamilyVITC:
      return "PC-VITC/";
    case kIsaFamilyVLTC:
      return "PC-VLTC/";
    default:
      return nullptr;
  }
}

}  // namespace

std::string boardAddressText(BoardAddress address) {
  // Room for seven digits and the terminator; the probed addresses need at most four.
  char buf[8];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(address));
  return buf;
}

frmL21USB::frmL21USB(core::Nox& nox, BoardLibrary& board)
    : L21DecoderForm(nox, "frmL21USB", "Input: Line-21 USB"), board_(board) {
  Frame1.setGeometry({120, 60, 7560, 735});
  Label6.setGeometry({240, 330, 840, 255});
  cboBrdLst.setGeometry({1080, 270, 4920, 315});
  cmdStart.setGeometry({6120, 240, 900, 375});
  cmdStart.setVisible(false);
  // The memory controls must be placed before the lines below, which take their position from
  // cmdFlip and from the returned bottom edge. From 900 the bottom comes out at 6075, so the
  // status bar starts at 6195, the client area is 6495 high and the window 7005.
  int bottom = placeMemoryControls(900);
  Label5.setGeometry({4920, cmdFlip.top() + 60, 840, 255});
  lbChannel.setGeometry({5880, cmdFlip.top(), 960, 255});
  sbStatus.setGeometry({0, bottom + 120, kClientWidth, kStatusHeight});
  const int clientHeight = bottom + 120 + kStatusHeight;
  setScaleSize(kClientWidth, clientHeight);
  setGeometry({0, 0, kClientWidth + kFrameWidth, clientHeight + kFrameHeight});

  cmdStart.onClick = [this] { cmdStart_Click(); };
  cboBrdLst.onClick = [this] { cboBrdLst_Click(); };
  onLoad = [this] { Form_Load(); };
  onActivate = [this] { Form_Activate(); };

  // The window is initialised.
  nox_.l21().initL21();
}

void frmL21USB::Form_Load() {
  // The constructor has already set the geometry, so this is the full designed size that the
  // resize handler restores.
  recordDesignedSize();
  firstActivation = true;
  nox_.l21().initL21();
  // Must come before initUSBL21, which returns at once unless a PCI board has been found.
  scanBoards();
  lastStatus = board_.AEC_PCTC_GET_DLL_INFO(dllInfo);
  initUSBL21();
  // A board library that was asked for and could not be used leaves the
  // list empty: the operator is told why, here where the list is.
  if (const std::string why = board_.problem(); !why.empty())
    sbStatus.setPanelText(1, kLibraryNotUsed + why);
}

void frmL21USB::Form_Activate() {
  if (!firstActivation) return;
  // Cleared before the capture loop starts, because cmdStart_Click does not return until that loop
  // ends: an activation arriving meanwhile must not start a second one.
  firstActivation = false;
  cmdStart_Click();
}

void frmL21USB::showForm() {
  core::AppState& st = nox_.state();
  nox_.recordInputFilter(2);
  std::shared_ptr<core::MainWindow> main = st.frmNox;
  if (main) move(main->form().left(), main->form().height());
  // Puts the channel back to "CC1" each time the window is shown.
  selectDefaultChannel();
  show(forms::ShowMode::Modeless, main ? &main->form() : nullptr);
}

void frmL21USB::hideForm() {
  // A flush still pending would otherwise fire after the window is hidden. The flag set next asks
  // the capture loop to stop.
  TimerFlushTimer.setTimerEnabled(false);
  nox_.state().bStopCapture = true;
  // The board is not released and nothing is stored.
  hide();
}

void frmL21USB::cmdStart_Click() {
  nox_.runCapture();
}

// ---- board scan and selection ----

void frmL21USB::scanBoards() {
  cboBrdLst.clear();
  // Item data holds a board's address; 0 can mark this entry because no probed address is 0.
  cboBrdLst.addItem(kNoBoardSelected, 0);
  cboBrdLst.setListIndex(0);
  for (BoardAddress a : kProbeAddresses) {
    probeAddress = a;
    if (board_.AEC_PCTC_CHECK_BOARD(probeAddress) == kBoardNone) continue;
    BoardStatus kind = board_.AEC_PCTC_CHECK_BOARD(probeAddress);
    boardKind = static_cast<Integer>(kind);
    std::string entry = boardEntry(boardKind);
    if (!entry.empty()) cboBrdLst.addItem(entry, static_cast<Long>(probeAddress));
  }
  // The count includes the "no board" entry, so more than one means a board was listed; index 1 is
  // the first in probe order.
  if (cboBrdLst.listCount() > 1) cboBrdLst.setListIndex(1);
}

std::string frmL21USB::boardEntry(Integer kind) {
  const std::string at = boardAddressText(probeAddress);
  switch (kind) {
    case kBoardIOR:
      return "PC-LTC/IOR at " + at;
    case kBoardMMR:
      return "PC-LTC/MMR at " + at;
    case kBoardISA:
    case kBoardPCI:
      // The built name already ends in "at" and spaces, so only the address is appended, as in
      // "PCI-LTC/RDR (rev. 12 )  at  CC00" for revision bytes '1' and '2'.
      buildBoardName(kind, probeAddress);
      return boardName + at;
    default:
      return {};
  }
}

void frmL21USB::buildBoardName(Integer kind, BoardAddress address) {
  if (kind == kBoardISA) {
    std::string model, revision;
    // The model is stored as three characters in consecutive registers, and the revision as two;
    // the loops keep the reads in register order.
    for (int i = 0; i < 3; ++i)
      model += static_cast<char>(readByte(static_cast<RegisterOffset>(kRegIsaModel + i), address));
    for (int i = 0; i < 2; ++i)
      revision += static_cast<char>(readByte(static_cast<RegisterOffset>(kRegIsaRevision + i), address));
    const char* family = isaFamily(readByte(kRegIsaFamily, address));
    if (family) boardName = std::string(family) + model + " (rev. " + revision + " )  at  ";
    return;
  }
  if (kind == kBoardPCI) {
    PciModel m = pciModel(readByte(kRegConfig, address));
    if (!m.family) return;
    std::string revision;
    // The revision registers are taken as characters, not as numbers to be formatted.
    revision += static_cast<char>(readByte(kRegRevision1, address));
    revision += static_cast<char>(readByte(kRegRevision2, address));
    boardName = std::string(m.family) + m.model + " (rev. " + revision + " )  at  ";
  }
}

void frmL21USB::cboBrdLst_Click() {
  int i = cboBrdLst.listIndex();
  if (i < 0) return;
  Long data = cboBrdLst.itemData(i);
  if (data == 0) return;  // "No Board Currently Selected" changes nothing
  BoardAddress address = static_cast<BoardAddress>(data);
  // The list keeps only the address, so the kind is asked of the library again.
  BoardStatus kind = board_.AEC_PCTC_CHECK_BOARD(address);
  if (kind >= kBoardIOR && kind <= kBoardPCI) {
    boardKind = static_cast<Integer>(kind);
    if (kind == kBoardISA || kind == kBoardPCI) buildBoardName(boardKind, address);
  }
  boardAddress = address;
}

// ---- register access at the selected board ----

std::uint8_t frmL21USB::readByte(RegisterOffset offset, BoardAddress& address) {
  registerOffset = offset;
  lastStatus = board_.AEC_PCTC_READ_1BYTE(registerByte, registerOffset, address);
  return registerByte;
}

std::uint32_t frmL21USB::readWord(RegisterOffset offset) {
  registerOffset = offset;
  // Starting from 0 means that a read that stores nothing yields a word without kWordNew, which
  // the capture cycle skips.
  std::uint32_t value = 0;
  lastStatus = board_.AEC_PCTC_READ_4BYTES(value, registerOffset, boardAddress);
  return value;
}

void frmL21USB::writeByte(RegisterOffset offset, std::uint8_t value) {
  registerOffset = offset;
  lastStatus = board_.AEC_PCTC_WRITE_1BYTE(value, registerOffset, boardAddress);
}

void frmL21USB::sendCommand(std::uint8_t command) {
  std::uint8_t second = 0;
  lastStatus = board_.AEC_PCTC_SEND_COMMAND(command, second, boardAddress);
}

void frmL21USB::initUSBL21() {
  if (boardKind != kBoardPCI) return;
  if ((readByte(kRegConfig, boardAddress) & kConfigLine21) == 0) return;
  // The control value is read before the register is cleared, so that its other bits can be put
  // back at the end together with the capture bit. The preset and both commands are sent while the
  // register holds 0.
  std::uint8_t control = readByte(kRegControl, boardAddress);
  writeByte(kRegControl, 0);
  registerOffset = kRegLine21Preset;
  std::uint32_t preset = kLine21Preset;
  lastStatus = board_.AEC_PCTC_WRITE_4BYTES(preset, registerOffset, boardAddress);
  sendCommand(kCmdLine21Setup);
  sendCommand(kCmdLine21Start);
  writeByte(kRegControl, static_cast<std::uint8_t>(control | kControlCapture));
}

void frmL21USB::USB_ReadAndQueueData() {
  if (boardKind != kBoardPCI) return;
  // With no data ready the cycle ends here: nothing is acknowledged, queued or pumped.
  if ((readByte(kRegStatus, boardAddress) & kStatusDataReady) == 0) return;
  std::string bytes;
  int pairs = 0;
  if (readByte(kRegCaptureMode, boardAddress) == kModeLine21) {
    for (RegisterOffset reg : kRegData) {
      std::uint32_t w = readWord(reg);
      // The first data register counts as used on the new flag alone, even with both bytes zero;
      // the later ones also need a nonzero byte.
      bool used = (w & kWordNew) != 0 && (reg == kRegData.front() || (w & kWordBytesMask) != 0);
      // Words with another tag are dropped, so the queue receives whole pairs, first byte before
      // second.
      if (!used || wordTag(w) != kTagCaptionPair) continue;
      bytes += static_cast<char>(wordFirst(w));
      bytes += static_cast<char>(wordSecond(w));
      ++pairs;
    }
  }
  // Written after the data words have been read, and also when the mode is not Line-21 or no pair
  // was taken. Two pairs give four queued bytes and two event rounds.
  writeByte(kRegAcknowledge, 0);
  nox_.queueInputs(bytes);
  // One round of window events per pair taken, once the board has been
  // released and the bytes queued: a handler run here may start a capture
  // loop that reads the board again, and must find it in a settled state.
  nox_.pumpEvents(pairs);
}

}  // namespace k21::inputs
