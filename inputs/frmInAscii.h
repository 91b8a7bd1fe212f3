// "Input: Ascii (Serial)": plain caption text from a serial line. Every
// byte received on the open port is queued; the filter builds the line in
// row 1 of the window's page and returns it as a finished line at each
// line end (CR, LF, or a run of them). The "Displayed Memory:" pane shows
// the page after every byte.
#pragma once

#include <memory>
#include <string>

#include "core/nox.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "inputs/text_page.h"
#include "serial/connection.h"
#include "serial/serial_port_control.h"

namespace k21::inputs {

class frmInAscii : public forms::Form, public core::InputFilterWindow {
 public:
  frmInAscii(core::Nox& nox, serial::SerialPortFactory& ports);
  ~frmInAscii() override;

  // ---- InputFilterWindow ----
  forms::Form& form() override { return *this; }
  // Records the filter type, places the window, loads the "AsciiPort"
  // settings and shows it. The port stays closed: opening it starts the
  // capture loop.
  void showForm() override;
  // Closes the port if open, saves its settings, hides the window.
  void hideForm() override;
  core::CaptionStyle FilterAscii(const std::string& inString, std::string& outString) override;
  std::string getExternalText(Integer i) override { return getExternalTextAsc(i); }
  std::string getExternalTextTrimmed(Integer i) override { return getExternalTextTrimmedAsc(i); }

  std::string getExternalTextAsc(Integer i) const { return page_.externalText(i); }
  std::string getExternalTextTrimmedAsc(Integer i) const { return page_.externalTextTrimmed(i); }

  // ---- controls ----
  std::unique_ptr<serial::SerialPortControl> SerialPort;
  forms::Frame fraSerial{*this, "fraSerial", "Data Hardware:"};
  forms::Label Label9{*this, "Label9", "Port        Setup       Open/Close"};
  forms::Button cmdPortSetup{*this, "cmdPortSetup", "Setup"};
  forms::Button cmdPortOpen{*this, "cmdPortOpen", "Open"};
  forms::TextBox tbDial{*this, "tbDial"};
  forms::Button cmdPortDial{*this, "cmdPortDial", "Dial"};
  forms::Button cmdPortHangup{*this, "cmdPortHangup", "Hang"};
  forms::Label Label7{*this, "Label7", "In:"};
  forms::Label lblOpenPortDummy{*this, "lblOpenPortDummy", "Open the port, dummy!"};
  forms::Label Label1{*this, "Label1", "Displayed Memory:"};
  forms::RichTextPane rtbDM{*this, "rtbDM"};

  // ---- handlers ----
  void Form_Load() { resetPage(); }
  void Form_QueryUnload(bool& cancel) { cancel = true; }
  void Form_KeyDown(int& keyCode, int shift);
  void SerialPort_dataReceived() { connection_.receive(); }
  void SerialPort_portStateChanged(Long state);
  void cmdPortSetup_Click() { connection_.setupWithControlDialog(cmdPortSetup); }
  // Closes the open port and stops the capture loop, or opens the port and
  // runs the capture loop (returning only when it ends).
  void cmdPortOpen_Click();
  void cmdPortDial_Click() { connection_.dial(tbDial.text()); }
  void cmdPortHangup_Click() { connection_.hangUp(); }

  // ---- state, read by the tests ----
  const CaptionPage& page() const { return page_; }
  const LineCursor& cursor() const { return cursor_; }
  // The page as one text, as the pane shows it.
  std::string pageText() const { return page_.text(); }
  bool isLinkOpen() const { return connection_.isLinkOpen(); }

  static constexpr const char* kHint = "Open the port, dummy!";

 private:
  void resetPage();
  void showPortHint(bool show) { lblOpenPortDummy.setVisible(show); }

  core::Nox& nox_;
  CaptionPage page_;
  LineCursor cursor_;
  serial::Connection connection_;
};

}  // namespace k21::inputs
