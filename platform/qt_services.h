// The small ports on Qt: screen, message boxes, file dialogs, clipboard and
// the process.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "forms/ports.h"

namespace k21::platform {

inline constexpr const char* kMessageTitle = "Kestrova21";

// The primary screen. Twips per pixel follow the logical DPI (1440 / dpi:
// 15 at 96 dpi).
class QtScreen : public forms::Screen {
 public:
  ~QtScreen() override;
  int widthTwips() const override;
  int heightTwips() const override;
  int twipsPerPixelX() const override;
  int twipsPerPixelY() const override;
  // Busy: the wait cursor over every window of the program until Default.
  void setMousePointer(forms::MousePointer p) override;
  forms::MousePointer mousePointer() const {
    return busy_ ? forms::MousePointer::Busy : forms::MousePointer::Default;
  }

 private:
  bool busy_ = false;
};

class QtMessageBoxes : public forms::MessageBoxes {
 public:
  // An OK box titled "Kestrova21" over the active window; returns when closed.
  void message(const std::string& text) override;
  // The same box, not modal, shown and left to the operator (it goes when
  // closed); the text also goes to standard error, for whoever started the
  // program from a terminal.
  void notify(const std::string& text) override;
};

// "Text Files (*.txt)|*.txt;*.log|All Files|*.*" -> "Text Files (*.txt *.log);;All Files (*.*)".
// A description's own trailing "(...)" is replaced by the patterns.
QString qtFileFilter(const std::string& filter);

class QtFileDialogs : public forms::FileDialogs {
 public:
  std::optional<forms::ChosenFile> openFile(const forms::OpenFileRequest& request) override;
};

class QtClipboard : public forms::Clipboard {
 public:
  std::string text() const override;
  void setText(const std::string& text) override;
};

class QtProcess : public forms::Process {
 public:
  // Flushes standard output and error, then ends the process without
  // unwinding or running destructors.
  [[noreturn]] void exitNow(int code) override;
  std::string programFolder() const override;
  std::string currentFolder() const override;
};

}  // namespace k21::platform
