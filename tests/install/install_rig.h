// What the installation tests share: a temporary folder, running a command
// through the shell, and the file list an installation must have.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace k21::install::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct RunResult {
  int status = -1;  // the exit status; -1 when the command did not end normally
  std::string out;  // standard output (standard error goes to the test's log)
};
// Runs `command` with /bin/sh.
RunResult run(const std::string& command);
// `s` quoted for the shell.
std::string quoted(const std::string& s);

std::string readFile(const fs::path& p);
void writeFile(const fs::path& p, const std::string& bytes);

// Every regular file under `root`, as paths relative to it ("bin/kestrova21").
std::set<std::string> filesUnder(const fs::path& root);

// The files an installation holds, relative to its prefix: the three
// programs, the desktop entry, the icons, the character table, every file of
// the help set and the demonstration's caption files, as the source tree has them.
std::set<std::string> expectedLayout();

// A pop-on caption "HI" on row 15 as a Line-21 decoder box sends it
// (control codes doubled).
std::string popOnCaptionHi();

}  // namespace k21::install::testing
