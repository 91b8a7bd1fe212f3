/*
 * Runs shell commands, reads and writes files and lists folders for the installation tests.
 * Listings are sorted sets of relative, slash-separated names, so a whole tree compares with one
 * equality. expectedLayout gets part of its list from the source tree through filesUnder, the same
 * walk the tests apply to an installed prefix, so new help pages need no change here.
 */
#include "tests/install/install_rig.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace k21::install::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the six X in place, so the string must be writable and holds the real
  // folder name afterwards.
  std::string pattern = (fs::temp_directory_path() / "k21-install-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

RunResult run(const std::string& command) {
  RunResult r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  if (status != -1 && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens: it's becomes 'it'\''s'.
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::set<std::string> filesUnder(const fs::path& root) {
  std::set<std::string> files;
  // A missing root gives an empty set, where the iterator would throw.
  if (!fs::is_directory(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).generic_string());
  }
  return files;
}

std::set<std::string> expectedLayout() {
  std::set<std::string> files = {
      "bin/kestrova21",
      "bin/kestrova21-relay",
      "bin/kestrova21-board",
      "share/applications/kestrova21.desktop",
      "share/icons/hicolor/scalable/apps/kestrova21.svg",
      "share/icons/hicolor/48x48/apps/kestrova21.png",
      "share/icons/hicolor/256x256/apps/kestrova21.png",
      "share/kestrova21/ansi.rtf",
  };
  const fs::path data = fs::path(K21_SOURCE_DIR) / "data";
  for (const auto& f : filesUnder(data / "HelpFiles")) files.insert("share/kestrova21/HelpFiles/" + f);
  // The demonstration's caption files, not the script that writes them.
  for (const auto& f : filesUnder(data / "demo")) {
    if (fs::path(f).extension() == ".scc") files.insert("share/kestrova21/demo/" + f);
  }
  return files;
}

std::string popOnCaptionHi() {
  return std::string("\x14\x20\x14\x20\x14\x70\x14\x70HI\x14\x2f\x14\x2f", 14);
}

}  // namespace k21::install::testing
