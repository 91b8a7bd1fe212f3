// The interface windows the program's window factory hands out: the main
// window, and the single-instance about box, preferences and character
// table, plus every help window opened (each request opens a new one).
// The program's WindowFactory keeps one InfoWindows and forwards to it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/windows.h"
#include "display/web_page.h"
#include "ui/frmAnsiTable.h"
#include "ui/frmHelp.h"
#include "ui/frmNox.h"
#include "ui/frmNoxPrefs.h"
#include "ui/frmSplash.h"

namespace k21::ui {

class InfoWindows {
 public:
  static constexpr const char* kHelpFolder = "HelpFiles";
  // The start page, as the program asks for it; found whatever the case of
  // the installed file's name (it ships as "Index.htm").
  static constexpr const char* kStartPage = "index.htm";
  // The help's index of topics, where Search goes.
  static constexpr const char* kTopicsPage = "lq_topics.htm";

  std::shared_ptr<core::MainWindow> makeMainWindow(core::Nox& nox);
  // As the 5-second modal splash (returns when it has closed), or modeless.
  void showAbout(core::Nox& nox, bool asSplash);
  void showPrefs(core::Nox& nox);
  // A new help window on the start page under the program's folder.
  void openHelp(core::Nox& nox);
  void showAnsiTable(core::Nox& nox);

  // The instances, once made (tests and the screenshot tool look at them).
  frmSplash* about() const { return about_.get(); }
  frmNoxPrefs* prefs() const { return prefs_.get(); }
  frmAnsiTable* ansiTable() const { return ansi_.get(); }
  // Help windows still open, oldest first.
  const std::vector<std::shared_ptr<frmHelp>>& helpWindows() const { return help_; }
  // Given to every help window made from now on (frmHelp::refuseAddress).
  std::function<std::string(const std::string& address)> refuseHelpAddress;
  // The board's web page, which Preferences turns on and off; null: none.
  display::WebPageControl* webPage = nullptr;

 private:
  std::shared_ptr<frmSplash> about_;
  std::shared_ptr<frmNoxPrefs> prefs_;
  std::shared_ptr<frmAnsiTable> ansi_;
  std::vector<std::shared_ptr<frmHelp>> help_;
};

// The file `name` in `folder`, matched without regard to letter case when no
// file of exactly that name exists; the exact join when neither is found.
std::string findFileIgnoringCase(const std::string& folder, const std::string& name);

// Where the program's data sits once installed, relative to the program's
// folder: <prefix>/bin/kestrova21 reads <prefix>/share/kestrova21.
inline constexpr const char* kInstalledDataFolder = "../share/kestrova21";

// The help folder: "HelpFiles" beside the program when it is there (the
// build tree, a Windows install), else the installed one under
// kInstalledDataFolder; the one beside the program when neither exists.
std::string findHelpFolder(const std::string& programFolder);
// The start page a help window opens on, in the folder findHelpFolder gives.
std::string helpStartPage(const std::string& programFolder);

}  // namespace k21::ui
