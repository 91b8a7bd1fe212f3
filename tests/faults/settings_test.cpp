// A settings file the program cannot use as it is: one it may not read, one
// that is damaged (binary garbage), and one in a folder it may not write.
// The program starts with what it can use (the defaults where the file is
// lost), tells the operator once, before anything else, runs, and at File >
// Exit leaves the old file exactly as it was, with nothing beside it.
//
// Each case is the whole program run in a child process, which ends through
// the program's own shut-down; the last checks are made there, just before
// the process ends. As root, the child gives root up first: permissions do
// not hold for root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "platform/binder.h"
#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

enum class Fault { Unreadable, Damaged, ReadOnlyFolder };

struct Case {
  const char* name;
  Fault fault;
  const char* told;  // what the one message says
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string folderPrefix(const Case& c) {
  return "k21_fault_settings_" + parentToken() + "_" + c.name;
}

std::string readBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string garbage(std::size_t n) {
  std::mt19937 random(21);
  std::string g(n, '\0');
  for (char& c : g) c = static_cast<char>(random() & 0xFF);
  return g;
}

struct FileId {
  dev_t dev;
  ino_t ino;
  off_t size;
  std::int64_t mtimeNs;
  bool operator==(const FileId&) const = default;
};

FileId idOf(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// Runs in the child: the program with the settings fault, ended by File >
// Exit; exits 0 when every check passed.
[[noreturn]] void runWithFault(const Case& c) {
  app();
  std::string original;
  FileId before{};
  Rig rig(folderPrefix(c), [&](Rig& r, const std::string& devices) {
    const std::filesystem::path& file = r.settingsFile;
    const std::string good =
        "[General]\nBeepOnMessage=True\nExitDisplayTask=2\nInputFilterType=1\n\n" + devices;
    original = c.fault == Fault::Damaged ? garbage(4096) : good;
    e2e::writeFile(file, original);
    ::chmod(file.parent_path().c_str(), c.fault == Fault::ReadOnlyFolder ? 0555 : 0777);
    ::chmod(file.c_str(), c.fault == Fault::Unreadable ? 0200 : 0666);
    before = idOf(file);
    if (::geteuid() == 0) {
      // The lines were made by root: the program that gives root up must
      // still be able to open them.
      for (const e2e::Pty* line : {r.inLine.get(), r.outLine.get()}) {
        ::chmod(line->path().c_str(), 0666);
        removeStaleLocks(line->path());
      }
      if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0) {
        std::fprintf(stderr, "cannot give root up\n");
        std::_Exit(3);
      }
    }
  });

  std::vector<std::string> failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  };
  const bool fileLost = c.fault != Fault::ReadOnlyFolder;

  Script s;
  s.everyTick = [&] { rig.pullBoard(); };
  s.then(
      "the windows are up", [&] { return rig.outWindow() && rig.serialWindow(); }, 15000);
  if (!fileLost) {
    s.then(
        "the decoder box's port captures", [&] { return rig.capturing(); }, 15000);
    s.act("a caption comes in", [&] { rig.inLine->send(popOn({"STILL RUNNING"})); });
    s.then("it reaches the board", [&] { return rig.boardShows("STILL RUNNING"); });
  }
  s.act("File > Exit", [&] {
    const core::AppState& st = rig.nox->state();
    // What the program uses: the file's values where it could read them.
    check(st.ExitDisplayTask == (fileLost ? 1 : 2),
          "exit display task " + std::to_string(st.ExitDisplayTask));
    check(st.BeepOnMessage == !fileLost, "beep on message");
    platform::FormBinding* b = rig.qt.host.binding(st.frmNox->form());
    QAction* exit = b ? b->action("mnuFileExit") : nullptr;
    check(exit != nullptr, "no File > Exit");
    if (exit) QTimer::singleShot(0, exit, [exit] { exit->trigger(); });
  });
  s.then(
      "the program ends", [] { return false; }, 20000);
  s.atEnd = [&] {
    // Reached only when the program did not end; what it told the
    // operator says why.
    std::fprintf(stderr, "%s\n", s.failure().c_str());
    for (const std::string& t : rig.messages.shown) std::fprintf(stderr, "message: %s\n", t.c_str());
    std::_Exit(4);
  };

  rig.process.beforeExit = [&](int code) {
    check(code == 0, "exit code " + std::to_string(code));
    const RecordedMessages& m = rig.messages;
    check(m.count("The settings file") == 1,
          "settings messages: " + std::to_string(m.count("The settings file")));
    check(!m.shown.empty() && m.shown.front().find(c.told) != std::string::npos,
          "first message: " + (m.shown.empty() ? std::string("none") : m.shown.front()));
    check(!m.shown.empty() && m.shown.front().find(rig.settingsFile.string()) != std::string::npos,
          "the message names the file");
    check(idOf(rig.settingsFile) == before, "the file was touched");
    if (c.fault != Fault::Unreadable)
      check(readBytes(rig.settingsFile) == original, "the file's content changed");
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(rig.dir.path)) {
      ++entries;
      check(e.path() == rig.settingsFile, "left beside it: " + e.path().filename().string());
    }
    check(entries == 1, "files in the folder: " + std::to_string(entries));
    if (!fileLost) {
      // The exit display task the file asked for (clear) reached the board.
      rig.pullBoard();
      check(rig.board.board.reflectorTrimmed().find_first_not_of('\n') == std::string::npos,
            "board at exit:\n" + rig.board.board.reflector());
    }
    for (const std::string& f : failures) std::fprintf(stderr, "check failed: %s\n", f.c_str());
    for (const std::string& t : m.shown) std::fprintf(stderr, "message: %s\n", t.c_str());
    if (failures.empty()) std::fprintf(stderr, "all checks passed\n");
    return failures.empty() ? 0 : 1;
  };
  rig.run(s);
  std::fprintf(stderr, "the program returned\n");
  std::_Exit(5);
}

class SettingsFaults : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Named before the child starts, so that it inherits the name and its
    // folder is the one removed below.
    parentToken();
  }
  void TearDown() override {
    // The child's folder (named after it), made writable again and removed.
    const std::string prefix = folderPrefix(GetParam());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
      if (e.path().filename().string().rfind(prefix, 0) != 0) continue;
      ::chmod(e.path().c_str(), 0755);
      std::filesystem::remove_all(e.path(), ec);
    }
  }
};

TEST_P(SettingsFaults, DefaultsOneMessageAndTheOldFileKept) {
  EXPECT_EXIT(runWithFault(GetParam()), ::testing::ExitedWithCode(0), "all checks passed");
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFaults,
                         ::testing::Values(Case{"unreadable", Fault::Unreadable, "cannot be read"},
                                           Case{"damaged", Fault::Damaged, "is damaged"},
                                           Case{"read_only_folder", Fault::ReadOnlyFolder,
                                                "cannot be saved"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k21::faults
