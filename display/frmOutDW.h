// "Mirrorscape Display": the operator's console for the LED caption board.
// It owns the output port, holds the board options and the caption
// pipeline's state, and offers a button for every board command, the
// preview and command box, the line count, the display modes, modem
// dialling and a status bar for short notices. While LED output is on, the
// processing loop feeds doInput with every drained byte's caption style.
#pragma once

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/nox.h"
#include "core/windows.h"
#include "display/board_protocol.h"
#include "display/frmBoardMonitor.h"
#include "display/pipeline.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "serial/connection.h"
#include "serial/serial_port_control.h"

namespace k21::display {

class frmOutDW : public forms::Form, public core::OutputWindow {
 public:
  frmOutDW(core::Nox& nox, serial::SerialPortFactory& ports);
  ~frmOutDW() override;

  // ---- OutputWindow ----
  forms::Form& form() override { return *this; }
  int boardLineCount() const override { return std::clamp<int>(board_.options.lineCount, 1, kBoardRows); }
  // Places the window right of the main window, applies the "DWPort"
  // settings, shows it, opens the port, starts the filter when the port
  // opened, and erases the board (writing the startup caption when the
  // preference asks for it).
  void showForm() override;
  // Unticks the main window's LED output box, closes the port once written
  // frames have gone out, stores the port settings and hides the window.
  void hideForm() override;
  void doInput(Integer theStyle, const std::string& theLine) override {
    pipeline_.doInput(theStyle, theLine);
  }
  void showStartupBarker(bool bDoIt) override;
  void DWErase() override;

  // ---- controls ----
  // The serial control comes first: the connection below refers to it.
  std::unique_ptr<serial::SerialPortControl> SerialPortOut;

  forms::Button cmdClearDisplay{*this, "cmdClearDisplay", "Clear Display"};
  forms::Button cmdErase{*this, "cmdErase", "Erase"};
  forms::Frame Frame2{*this, "Frame2", "Board Location"};
  forms::Button cmdBoardReset{*this, "cmdBoardReset", "Reset"};
  forms::Button cmdBoardFront{*this, "cmdBoardFront", "Front"};
  forms::Button cmdBoardRear{*this, "cmdBoardRear", "Rear"};
  forms::Button cmdReset{*this, "cmdReset", "Reset"};
  forms::Button cmdRollup{*this, "cmdRollup", "Rollup"};
  forms::Button cmdDim{*this, "cmdDim", "Dim"};
  forms::Button cmdBright{*this, "cmdBright", "Bright"};
  forms::Button cmdSendTest{*this, "cmdSendTest", "Startup Message"};
  forms::Button cmdSendIt{*this, "cmdSendIt", "Send"};
  forms::Button cmdSendAt{*this, "cmdSendAt", "Send@"};
  forms::Button cmdToReadable{*this, "cmdToReadable", "To Read"};
  forms::Button cmdFromReadable{*this, "cmdFromReadable", "From Read"};
  forms::Button cmdLuckyCharm{*this, "cmdLuckyCharm", "\xFB"};
  forms::Button cmdMonitor{*this, "cmdMonitor", "Monitor"};
  forms::TextBox tbPending{*this, "tbPending", kRuler};
  forms::CheckBox chkReverse{*this, "chkReverse", "Reverse Text"};
  forms::CheckBox chkSunrise{*this, "chkSunrise", "Sunrise"};
  forms::CheckBox chkRollup{*this, "chkRollup", "Buffer Rollup"};
  forms::CheckBox chkInput{*this, "chkInput", "Listen"};
  forms::CheckBox chkFilter{*this, "chkFilter", "Start Filter"};
  forms::CheckBox chkRevOnCD{*this, "chkRevOnCD", "RevOnCD"};
  forms::Label Label1{*this, "Label1", "Lines:"};
  forms::TextBox tbScrollLines{*this, "tbScrollLines", "3"};
  forms::ScrollBar VScrollLines{*this, "VScrollLines", 1, 3};
  forms::Frame Frame1{*this, "Frame1", "Serial Port"};
  forms::Label Label2{*this, "Label2", "          Setup               Open/Close"};
  forms::Button cmdPortOutSetup{*this, "cmdPortOutSetup"};
  forms::Button cmdPortOutOpen{*this, "cmdPortOutOpen", "Open"};
  forms::TextBox tbOutDial{*this, "tbOutDial", "555-0134"};
  forms::Button cmdPortOutDial{*this, "cmdPortOutDial", "Dial"};
  forms::Button cmdPortOutHangup{*this, "cmdPortOutHangup", "Hang Up"};
  forms::StatusBar sbStatus{*this, "sbStatus", 1};
  forms::Timer timerDummyMsg{*this, "timerDummyMsg", 0, false};
  // "Wacky Output on" while the board shows wacky text.
  forms::Label lblWacky{*this, "lblWacky", "Wacky Output on"};
  forms::Timer timerWacky{*this, "timerWacky", 0, false};
  static constexpr int kWackyCheckMs = 500;
  forms::Timer timerDebounceCD{*this, "timerDebounceCD", 0, false};
  // The caption pipeline's timers: the stream has paused, or what waits
  // for a pause (painted text, a page of buffered lines) has waited long
  // enough.
  forms::Timer timerBoardPause{*this, "timerBoardPause", 0, false};
  forms::Timer timerBoardLatest{*this, "timerBoardLatest", 0, false};

  // ---- handlers ----
  void Form_Load();
  void Form_KeyDown(int& keyCode, int shift);
  void Form_QueryUnload(bool& cancel) { cancel = true; }
  void Form_Resize();
  void cmdClearDisplay_Click() { DWErase(); }
  void cmdErase_Click() { DWErase(); }
  void cmdBoardReset_Click() { board_.sendBoardReset(); }
  void cmdBoardFront_Click() { board_.sendBoardFront(); }
  void cmdBoardRear_Click() { board_.sendBoardRear(); }
  void cmdReset_Click() { board_.sendReset(); }
  void cmdRollup_Click() { board_.sendRollup(); }
  void cmdDim_Click() { board_.sendDim(); }
  void cmdBright_Click() { board_.sendBright(); }
  void cmdSendTest_Click() { showStartupBarker(true); }
  void cmdSendIt_Click();
  void cmdSendAt_Click();
  void cmdToReadable_Click();
  void cmdFromReadable_Click();
  void cmdLuckyCharm_Click();
  void showWackyState();
  // Shows the board monitor beside this window.
  void cmdMonitor_Click();
  void chkReverse_Click();
  void chkSunrise_Click();
  void chkRollup_Click();
  void chkInput_Click();
  void chkFilter_Click();
  void chkRevOnCD_Click();
  void VScrollLines_Change();
  void tbScrollLines_Change();
  void cmdPortOutSetup_Click() { link_.setupWithControlDialog(cmdPortOutSetup); }
  void cmdPortOutOpen_Click();
  void cmdPortOutDial_Click() { link_.dial(tbOutDial.text()); }
  void cmdPortOutHangup_Click() { link_.hangUp(); }
  void SerialPortOut_portStateChanged(Long state);
  void SerialPortOut_carrierChanged();
  // The port cannot report carrier detect: told once, "RevOnCD" greyed.
  void SerialPortOut_carrierUnavailable();
  void timerDebounceCD_Timer();
  void timerDummyMsg_Timer();
  void timerBoardPause_Timer();
  void timerBoardLatest_Timer();

  void showStatus(bool show, const std::string& text);
  void initControls();

  // ---- the board monitor ----
  // Reads every frame this window sends, also while the port is closed.
  frmBoardMonitor& monitor() { return *monitor_; }
  // Every frame on its way out, with whether the port was open (a frame
  // sent while it is closed is dropped).
  std::function<void(const std::string& frame, bool portOpen)> onFrame;
  // When set, showForm shows the board monitor as well.
  bool showMonitorWithWindow = false;

  // ---- state, read by the tests and the board monitor ----
  const BoardOptions& options() const { return board_.options; }
  const DisplayState& displayState() const { return pipeline_.state; }
  // Painted text or buffered lines wait for the stream to pause.
  bool boardUpdatePending() const { return pipeline_.pending(); }
  bool reverseOnCarrier() const { return reverseOnCarrier_; }
  bool isLinkOpen() const { return link_.isLinkOpen(); }
  bool hangingUp() const { return link_.escaping(); }
  Long loadWidth() const { return loadWidth_; }
  Long loadHeight() const { return loadHeight_; }

  static constexpr const char* kRuler = "12345678901234567890123456789012";
  static constexpr const char* kToggleNotice = "Toggle front/back";
  // The port closed without the window closing it (the device went away).
  static constexpr const char* kPortLostNotice = "Port lost: the board's device is gone. Open it again.";
  static constexpr const char* kNoCarrierNotice = "RevOnCD unavailable: this port cannot report carrier detect.";
  // The filter indicator while the filter is engaged and its board lost:
  // nothing reaches the board until the port is open again.
  static constexpr const char* kBoardLostCaption = "Board Lost";
  // The port was lost and has not been opened again.
  bool portLost() const { return portLost_; }
  static constexpr int kNoticeMs = 5000;
  static constexpr int kCarrierPauseMs = 1000;
  static constexpr Long kInitialPort = 2;

 private:
  // The board's output: the port, and this window's notice.
  class Output : public BoardOutput {
   public:
    explicit Output(frmOutDW& w) : w_(w) {}
    bool isLinkOpen() override { return w_.link_.isLinkOpen(); }
    // Through the connection: held while a hang-up's escape runs.
    void writeText(const std::string& bytes) override { w_.link_.write(bytes); }
    void showNotice(const std::string& text) override { w_.showStatus(true, text); }
    void frameSent(const std::string& bytes, bool linkOpen) override { w_.frameSent(bytes, linkOpen); }

   private:
    frmOutDW& w_;
  };
  // The pipeline's page, preview and transform.
  class Host : public DisplayHost {
   public:
    explicit Host(frmOutDW& w) : w_(w) {}
    std::string getExternalText(Integer i) override { return w_.nox_.getExternalText(i); }
    void setPending(const std::string& text) override { w_.tbPending.setText(text); }
    std::string wackyText(const std::string& line) override;
    void startTimer(BoardTimer which, int ms) override;
    void stopTimer(BoardTimer which) override;

   private:
    forms::Timer& timer(BoardTimer which) {
      return which == BoardTimer::Pause ? w_.timerBoardPause : w_.timerBoardLatest;
    }
    frmOutDW& w_;
  };

  void layout();
  void wire();
  void frameSent(const std::string& frame, bool portOpen);
  // closeLink at the window's own request (not a lost device).
  void closeLinkAsked();
  void openLinkAsked(serial::FailureShown how);

  // One operator action (a button, showForm, the exit display task) gives
  // at most one notice, however many frames it sends with the port closed.
  class OneNotice {
   public:
    explicit OneNotice(frmOutDW& w) : w_(w) {
      if (w_.actionDepth_++ == 0) w_.noticeGiven_ = false;
    }
    ~OneNotice() { --w_.actionDepth_; }
    OneNotice(const OneNotice&) = delete;
    OneNotice& operator=(const OneNotice&) = delete;

   private:
    frmOutDW& w_;
  };

  core::Nox& nox_;
  serial::Connection link_;
  Output output_{*this};
  Host host_{*this};
  BoardProtocol board_{output_};
  DisplayPipeline pipeline_{host_, board_};
  bool reverseOnCarrier_ = false;
  Long loadWidth_ = 0;
  Long loadHeight_ = 0;
  bool hiding_ = false;
  // The window opened the port and has not closed it: a close it did not
  // ask for is a lost device, told once.
  bool portWanted_ = false;
  int actionDepth_ = 0;
  bool noticeGiven_ = false;
  // The carrier level the board's location was last toggled for.
  std::optional<bool> carrierSeen_;
  // "RevOnCD unavailable" has been told (until a port can report again).
  bool noCarrierTold_ = false;
  // Lost and not opened again: the notice stays and the filter indicator
  // says so (setPortLost).
  bool portLost_ = false;
  void setPortLost(bool lost);
  std::shared_ptr<frmBoardMonitor> monitor_;
};

}  // namespace k21::display
