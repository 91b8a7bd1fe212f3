// The character table, "Ascii": the prepared reference file "ansi.rtf" from
// the current folder, read again on every opening and shown in one rich text
// pane. A click in the pane closes the window.
#pragma once

#include <string>

#include "core/nox.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::ui {

class frmAnsiTable : public forms::Form {
 public:
  static constexpr const char* kFileName = "ansi.rtf";

  explicit frmAnsiTable(core::Nox& nox);

  // Shows the window (modeless) and loads the file into the pane.
  void showTable();
  // Fills the pane from the file at `path` (UTF-8); a file that is missing
  // or cannot be read as RTF is said so in the pane.
  void loadFile(const std::string& path);

  forms::RichTextPane rtbAnsi{*this, "rtbAnsi"};

 private:
  void Form_Resize();
};

// The whole of a file, as bytes; false when it cannot be opened or read.
bool readWholeFile(const std::string& utf8Path, std::string& out);
// Folder and file name joined with the system's separator.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace k21::ui
