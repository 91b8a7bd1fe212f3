// "Board Monitor": the LED caption board as the audience reads it in the
// reflector, for the operator in the booth. It reads every frame the output
// window sends into a board emulator, also frames sent while the output
// port is closed (the picture is then greyed: those frames never reach the
// board), and draws the board's rows as dot-matrix characters.
//
// The board is built to be read in a reflector: its face shows mirror
// writing, text sent reversed. The window shows the reflector's view by
// default; "Board face" shows the face itself (the characters in the order
// the board shows them, each as its mirror image).
#pragma once

#include <string>
#include <string_view>

#include "core/nox.h"
#include "display/board_emulator.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::display {

class frmBoardMonitor : public forms::Form {
 public:
  explicit frmBoardMonitor(core::Nox& nox);

  static constexpr const char* kTitle = "Board Monitor";
  static constexpr const char* kReflectorNote = "As the audience reads it in the reflector";
  static constexpr const char* kFaceNote = "The board's own face";
  static constexpr const char* kClosedNote = " - port closed: nothing reaches the board";

  // ---- controls ----
  forms::BoardView picBoard{*this, "picBoard"};
  forms::CheckBox chkFace{*this, "chkFace", "Board face"};
  forms::Label lblView{*this, "lblView", kReflectorNote};

  // ---- fed by the output window ----
  // One frame on its way out; `portOpen` tells whether it went to the port.
  void frameSent(std::string_view frame, bool portOpen);
  // The output port opened or closed.
  void setPortOpen(bool open);
  bool portOpen() const { return portOpen_; }

  // Shows the window without blocking, owned by `beside`, placed under it,
  // else to its right, else where it fits on the screen.
  void showBeside(forms::Form& beside);

  // ---- handlers ----
  void chkFace_Click() { refresh(); }
  void Form_Resize();

  // ---- state, read by tests ----
  const BoardEmulator& board() const { return board_; }
  // The rows the picture shows, trailing blanks removed, joined with "\n",
  // in UTF-8 (the board's note as "♪").
  std::string shownText() const;

 private:
  void layout();
  void refresh();

  BoardEmulator board_;
  bool portOpen_ = false;
};

}  // namespace k21::display
