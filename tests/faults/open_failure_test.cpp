// Ports that do not open at start-up, in the program as it is assembled:
// the message names the window's link, the port number, the device and
// why, and the program goes on with the other link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

// The message box's text, its dash (code page 1252) as "--" for output.
std::string plain(std::string text) {
  for (auto at = text.find('\x97'); at != std::string::npos; at = text.find('\x97')) text.replace(at, 1, "--");
  return text;
}

// Runs the program until the decoder box's port captures; returns what it
// told the operator.
std::vector<std::string> startUp(Rig& rig) {
  std::vector<std::string> shown;
  Script s;
  s.then(
      "the decoder box's port open and its capture loop running", [&] { return rig.capturing(); }, 15000);
  s.act("what the operator was told", [&] { shown = rig.messages.shown; });
  s.atEnd = [&] { rig.nox->stopCapture(); };
  rig.run(s);
  EXPECT_EQ(s.failure(), "");
  return shown;
}

TEST(OpenFailures, ABoardDeviceThatIsNotThereIsNamedWithWhatToDo) {
  Rig rig("k21_fault_open_missing", [](Rig& r, const std::string&) {
    e2e::writeFile(r.settingsFile, "[General]\nInputFilterType=1\n\n[Devices]\nCOM1=" + r.inLine->path() +
                                       "\nCOM2=/dev/k21-no-board-here\n");
  });
  const std::vector<std::string> shown = startUp(rig);
  EXPECT_EQ(shown, std::vector<std::string>{"Couldn't open port.\nMirrorscape Display (LED board), COM2: "
                                            "/dev/k21-no-board-here: no such device \x97 map the port in Setup"});
  // The window stays usable and says why nothing is sent.
  EXPECT_FALSE(rig.outWindow()->isLinkOpen());
  EXPECT_EQ(rig.outWindow()->chkFilter.value(), 0);
}

// Root may open any device: the program gives root up (to nobody) before
// it starts, and the board's line belongs to root alone.
std::string permissionFolderPrefix(pid_t parent) {
  return "k21_fault_open_perm_" + std::to_string(parent) + "_";
}

[[noreturn]] void runAsAnotherUser() {
  app();
  Rig rig(permissionFolderPrefix(::getppid()) + "run", [](Rig& r, const std::string& devices) {
    e2e::writeFile(r.settingsFile, "[General]\nInputFilterType=1\n\n" + devices);
    ::chmod(r.dir.path.c_str(), 0777);
    ::chmod(r.settingsFile.c_str(), 0666);
    ::chmod(r.inLine->path().c_str(), 0666);
    removeStaleLocks(r.inLine->path());
    ::chmod(r.outLine->path().c_str(), 0);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0)) {
      std::fprintf(stderr, "cannot give root up\n");
      std::_Exit(3);
    }
  });
  bool windowsUp = false;
  Script s;
  s.then(
      "the decoder box's port open and its capture loop running", [&] { return rig.capturing(); }, 15000);
  s.act("done", [&] { windowsUp = rig.outWindow() != nullptr; });
  s.atEnd = [&] { rig.nox->stopCapture(); };
  rig.run(s);
  if (!s.failure().empty()) std::fprintf(stderr, "%s\n", s.failure().c_str());
  const std::string expected = "Couldn't open port.\nMirrorscape Display (LED board), COM2: " + rig.outLine->path() +
                               ": permission denied \x97 is this user in the dialout group?";
  bool found = false;
  for (const std::string& m : rig.messages.shown) {
    std::fprintf(stderr, "message: %s\n", plain(m).c_str());
    found = found || m == expected;
  }
  std::fprintf(stderr, "%s\n", windowsUp && found ? "told why" : "not told");
  std::_Exit(windowsUp && found ? 0 : 1);
}

class OpenFailuresAsAnotherUser : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void TearDown() override {
    const std::string prefix = permissionFolderPrefix(::getpid());
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
      if (e.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove_all(e.path(), ec);
  }
};

TEST_F(OpenFailuresAsAnotherUser, ABoardLineThisUserMayNotOpenAsksAboutTheDialoutGroup) {
  EXPECT_EXIT(runAsAnotherUser(), ::testing::ExitedWithCode(0),
              "message: Couldn't open port.\nMirrorscape Display \\(LED board\\), COM2: /dev/pts/[0-9]+: "
              "permission denied -- is this user in the dialout group\\?");
}

}  // namespace
}  // namespace k21::faults
