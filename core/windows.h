// What the main module needs of the windows it creates, drives and drops.
// The window classes (ui/, inputs/, display/) implement these; the program's
// WindowFactory (app/) makes them.
#pragma once

#include <memory>
#include <string>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/text.h"
#include "line21/decoder_window.h"
#include "line21/in_l21.h"

namespace k21::core {

// The value a filter returns for each byte.
using CaptionStyle = Integer;
constexpr CaptionStyle styleNone = 0;
constexpr CaptionStyle stylePage = 1;
// Paint-on text changed the displayed page in place (Line-21 decoder only).
constexpr CaptionStyle stylePaint = 2;
constexpr CaptionStyle styleLine = 3;
static_assert(line21::kStyleNone == styleNone && line21::kStylePage == stylePage &&
              line21::kStylePaint == stylePaint && line21::kStyleLine == styleLine);

// The main window, as the main module uses it.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual forms::Form& form() = 0;
  virtual forms::RichTextPane& rtbRawHistory() = 0;
  virtual forms::RichTextPane& rtbReadHistory() = 0;
  virtual forms::TextBox& txtTotChars() = 0;
  virtual forms::Timer& GeneralTimer() = 0;
  virtual forms::CheckBox& chkOutDW() = 0;
  virtual forms::OptionButton& obIFL21Serial() = 0;
  virtual forms::OptionButton& obIFL21USB() = 0;
  virtual forms::OptionButton& obIFAscii() = 0;
  virtual forms::OptionButton& obIFKey() = 0;
  virtual forms::OptionButton& obIFTDS() = 0;
  // The timed captions' option, where the main window has one.
  virtual forms::OptionButton* timedOption() { return nullptr; }
  virtual void doStatus(const std::string& text) = 0;
};

// Every input filter window.
class InputFilterWindow {
 public:
  virtual ~InputFilterWindow() = default;
  virtual forms::Form& form() = 0;
  virtual void showForm() = 0;
  virtual void hideForm() = 0;
  // The text filters' byte filter and row accessors. The two Line-21
  // windows leave these to the decoder module (the main module calls the
  // decoder directly while a Line-21 filter is active).
  virtual CaptionStyle FilterAscii(const std::string& inString, std::string& outString) {
    (void)inString;
    outString.clear();
    return styleNone;
  }
  virtual std::string getExternalText(Integer i) {
    (void)i;
    return {};
  }
  virtual std::string getExternalTextTrimmed(Integer i) {
    (void)i;
    return {};
  }
};

// The two Line-21 windows: the decoder shows its memories in their panes.
class L21Window : public InputFilterWindow, public line21::DecoderWindow {};

// The Line-21 board window also reads the board on every capture cycle.
class L21UsbWindow : public L21Window {
 public:
  virtual void USB_ReadAndQueueData() = 0;
  // Whether a read cycle can find anything: false while no board that is
  // read is selected, so the capture loop need not poll.
  virtual bool readsBoard() const { return true; }
};

// The LED output window.
class OutputWindow {
 public:
  virtual ~OutputWindow() = default;
  virtual forms::Form& form() = 0;
  virtual void showForm() = 0;
  virtual void hideForm() = 0;
  virtual void doInput(Integer theStyle, const std::string& theLine) = 0;
  virtual void showStartupBarker(bool bDoIt) = 0;
  virtual void DWErase() = 0;
  // How many rows of the board a page fills (the window's Lines setting).
  virtual int boardLineCount() const { return 3; }
};

class Nox;

// Makes the program's windows. Each make* returns a fresh instance.
class WindowFactory {
 public:
  virtual ~WindowFactory() = default;
  virtual std::shared_ptr<MainWindow> makeMainWindow(Nox& nox) = 0;
  virtual std::shared_ptr<L21Window> makeL21Serial(Nox& nox) = 0;
  virtual std::shared_ptr<L21UsbWindow> makeL21USB(Nox& nox) = 0;
  virtual std::shared_ptr<InputFilterWindow> makeAscii(Nox& nox) = 0;
  virtual std::shared_ptr<InputFilterWindow> makeKey(Nox& nox) = 0;
  virtual std::shared_ptr<InputFilterWindow> makeTDS(Nox& nox) = 0;
  // The timed caption window; none where a program has no such window.
  virtual std::shared_ptr<InputFilterWindow> makeTimed(Nox& nox) {
    (void)nox;
    return nullptr;
  }
  virtual std::shared_ptr<OutputWindow> makeOutDW(Nox& nox) = 0;
  // The single-instance information windows.
  // The about box: as the 5-second modal splash (returns when it closed) or
  // as the modeless About window.
  virtual void showAbout(Nox& nox, bool asSplash) = 0;
  virtual void showPrefs(Nox& nox) = 0;
  // A new help window on the start page.
  virtual void openHelp(Nox& nox) = 0;
  virtual void showAnsiTable(Nox& nox) = 0;
};

}  // namespace k21::core
