/*
 * Finds the help pages on disk and creates and shows the program's secondary windows. The about
 * box, preferences and character table are each built on first request and then kept in a member,
 * so later requests reuse the same object. Help windows are built anew per request and held in
 * help_ until their close callback removes them. The help path is settled first, folder and then
 * page, before the window is shown.
 */
#include "ui/info_windows.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace k21::ui {

namespace {
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
}  // namespace

std::string findFileIgnoringCase(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  std::string exact = joinPath(folder, name);
  std::error_code ec;
  // Going through u8string makes the path read the bytes as UTF-8; a plain narrow string would be
  // taken in the system code page on Windows.
  fs::path dir(std::u8string(folder.begin(), folder.end()));
  if (fs::exists(fs::path(std::u8string(exact.begin(), exact.end())), ec)) return exact;
  std::string wanted = lower(name);
  // A folder that can't be opened sets ec and ends the loop, so the exact join is returned.
  // Listing order is unspecified, so among names differing only in case either may win.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::u8string n = it->path().filename().u8string();
    std::string found(n.begin(), n.end());
    if (lower(found) == wanted) return joinPath(folder, found);
  }
  return exact;
}

std::string findHelpFolder(const std::string& programFolder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::string beside = joinPath(programFolder, InfoWindows::kHelpFolder);
  if (fs::is_directory(fs::path(std::u8string(beside.begin(), beside.end())), ec)) return beside;
  std::string relative = joinPath(kInstalledDataFolder, InfoWindows::kHelpFolder);
  // Normalising folds the "..": /opt/bin gives /opt/share/kestrova21/HelpFiles.
  fs::path installed = (fs::path(std::u8string(programFolder.begin(), programFolder.end())) /
                        fs::path(std::u8string(relative.begin(), relative.end())))
                           .lexically_normal();
  // With an empty program folder the relative path would be tested against the current directory.
  if (!programFolder.empty() && fs::is_directory(installed, ec)) {
    std::u8string n = installed.u8string();
    return std::string(n.begin(), n.end());
  }
  return beside;
}

std::string helpStartPage(const std::string& programFolder) {
  return findFileIgnoringCase(findHelpFolder(programFolder), InfoWindows::kStartPage);
}

std::shared_ptr<core::MainWindow> InfoWindows::makeMainWindow(core::Nox& nox) {
  return forms::makeForm<frmNox>(nox);
}

void InfoWindows::showAbout(core::Nox& nox, bool asSplash) {
  if (!about_) about_ = forms::makeForm<frmSplash>(nox);
  auto keep = about_;
  if (asSplash) keep->showSplash();
  else keep->showAbout();
}

void InfoWindows::showPrefs(core::Nox& nox) {
  // webPage is read only here, so it must be set before the first request.
  if (!prefs_) prefs_ = forms::makeForm<frmNoxPrefs>(nox, webPage);
  auto keep = prefs_;
  keep->showPrefs();
}

void InfoWindows::openHelp(core::Nox& nox) {
  forms::Environment& env = nox.env();
  std::string folder = findHelpFolder(env.process.programFolder());
  auto w = forms::makeForm<frmHelp>(nox);
  w->StartingAddress = findFileIgnoringCase(folder, kStartPage);
  w->homePage = w->StartingAddress;
  w->searchPage = findFileIgnoringCase(folder, kTopicsPage);
  w->refuseAddress = refuseHelpAddress;

  int screenW = env.screen.widthTwips();
  int screenH = env.screen.heightTwips();
  const auto& main = nox.state().frmNox;
  int top = main ? main->form().top() : 0;
  w->place({screenW / 2 - 100, top, screenW / 2, screenH});

  // The callback captures a raw pointer because a shared one would make the window own itself.
  frmHelp* raw = w.get();
  w->onClosed = [this, raw] {
    auto gone = std::find_if(help_.begin(), help_.end(), [raw](const auto& p) { return p.get() == raw; });
    if (gone != help_.end()) help_.erase(gone);
  };
  help_.push_back(w);
  w->show(forms::ShowMode::Modeless, nullptr);
}

void InfoWindows::showAnsiTable(core::Nox& nox) {
  if (!ansi_) ansi_ = forms::makeForm<frmAnsiTable>(nox);
  auto keep = ansi_;
  keep->showTable();
}

}  // namespace k21::ui
