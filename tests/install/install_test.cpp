// The installation from a user's side: `cmake --install` into a temporary
// prefix, the installed programs started from there, and the Debian package
// built from the same build folder.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/demo.h"
#include "tests/install/install_rig.h"

namespace k21::install::testing {
namespace {

const fs::path kBuild = K21_BUILD_DIR;

// Splits each line at its first '=', so a value may itself contain one. Lines without '=', such as
// the [Desktop Entry] heading, are dropped; the groups are not kept apart, and a repeated key
// keeps its last value.
std::map<std::string, std::string> desktopEntry(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return keys;
}

// Each test gets an installation of its own in a fresh folder, so a test may move or delete parts
// of it without disturbing the others.
class InstalledTree : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = tmp.path() / "prefix";
    // The output of cmake goes to standard error and so to the test's log; run would otherwise
    // collect it in r.out, where nobody looks.
    RunResult r = run(quoted(K21_CMAKE) + " --install " + quoted(kBuild.string()) + " --prefix " +
                      quoted(prefix.string()) + " >&2");
    // A fatal failure in SetUp keeps the test body from running on a half-made tree.
    ASSERT_EQ(r.status, 0) << "cmake --install failed";
  }
  RunResult printHelpPath(const fs::path& programFolder) {
    // Starting in / shows that the answer does not come from the test's own working folder.
    return run("cd / && " + quoted((programFolder / "kestrova21").string()) + " --print-help-path");
  }

  TempDir tmp;
  fs::path prefix;
};

TEST_F(InstalledTree, HoldsTheProgramsHelpSetTableDesktopEntryAndIcons) {
  // Comparing whole sets catches a file too many as well as a file missing.
  EXPECT_EQ(filesUnder(prefix), expectedLayout());
  for (const char* program : {"kestrova21", "kestrova21-relay", "kestrova21-board"}) {
    auto perms = fs::status(prefix / "bin" / program).permissions();
    // The execute bit for others must be set, so that users other than the owner can start the
    // programs.
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none) << program;
  }
  const fs::path data = fs::path(K21_SOURCE_DIR) / "data";
  EXPECT_EQ(readFile(prefix / "share/kestrova21/ansi.rtf"), readFile(data / "ansi.rtf"));
  EXPECT_EQ(readFile(prefix / "share/kestrova21/HelpFiles/Index.htm"),
            readFile(data / "HelpFiles/Index.htm"));
  // The first eight bytes are the PNG signature. If the file is missing, readFile gives an empty
  // string and the comparison fails without an exception.
  EXPECT_EQ(readFile(prefix / "share/icons/hicolor/48x48/apps/kestrova21.png").substr(0, 8),
            "\x89PNG\r\n\x1a\n");
}

TEST_F(InstalledTree, DesktopEntryStartsTheProgramInTheFolderOfItsCharacterTable) {
  auto keys = desktopEntry(readFile(prefix / "share/applications/kestrova21.desktop"));
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(keys["Name"], "Kestrova 21");
  EXPECT_EQ(keys["Exec"], "kestrova21");
  EXPECT_EQ(keys["Icon"], "kestrova21");
  EXPECT_EQ(keys["Categories"], "AudioVideo;Video;");
  EXPECT_EQ(keys["Terminal"], "false");
  // The prefix is a new temporary folder on each run, so this holds only if the entry carries the
  // prefix given at installation.
  EXPECT_EQ(keys["Path"], (prefix / "share/kestrova21").string());
  EXPECT_TRUE(fs::is_regular_file(fs::path(keys["Path"]) / "ansi.rtf"));
}

TEST_F(InstalledTree, ProgramFindsItsHelpPagesInTheShareFolderFromAnyFolderAndWhenMoved) {
  RunResult r = printHelpPath(prefix / "bin");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (prefix / "share/kestrova21/HelpFiles/Index.htm").string() + "\n");

  // The installed tree does not depend on where it was installed.
  const fs::path moved = tmp.path() / "moved";
  // The rename leaves nothing at the old prefix, so a path remembered from the installation would
  // lead nowhere.
  fs::rename(prefix, moved);
  r = printHelpPath(moved / "bin");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (moved / "share/kestrova21/HelpFiles/Index.htm").string() + "\n");
}

TEST_F(InstalledTree, ProgramInTheBuildFolderUsesTheHelpPagesBesideIt) {
  RunResult r = printHelpPath(kBuild / "app");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, (kBuild / "app/HelpFiles/Index.htm").string() + "\n");
}

// With the shared pages gone, the path printed is the one beside the program, with a small
// "index.htm", unlike the "Index.htm" of the installed set. It still goes to standard output; the
// status of 1 is what tells failure from success.
TEST_F(InstalledTree, ProgramWithoutItsHelpPagesSaysWhereItLookedAndFails) {
  fs::remove_all(prefix / "share/kestrova21/HelpFiles");
  RunResult r = printHelpPath(prefix / "bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, (prefix / "bin/HelpFiles/index.htm").string() + "\n");
}

TEST_F(InstalledTree, DemoFindsItsCaptionFileInTheShareFolder) {
  // Called directly in the test process, with the folder of the programs and not the path of a
  // program.
  EXPECT_EQ(app::findDemoCaptionFile((prefix / "bin").string()),
            (prefix / "share/kestrova21/demo/demo.scc").string());
}

TEST_F(InstalledTree, RelayRelaysACaptionThatTheBoardToolReadsBack) {
  const fs::path bin = prefix / "bin";
  RunResult help = run(quoted((bin / "kestrova21-relay").string()) + " --help");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test that does not
  // search the rest of the text.
  EXPECT_EQ(help.out.rfind("Usage: kestrova21-relay", 0), 0u) << help.out.substr(0, 200);

  // The relay reads its settings; pointed at a file that does not exist it
  // uses the defaults and writes nothing.
  const fs::path settings = tmp.path() / "settings.ini";
  const fs::path captions = tmp.path() / "captions.bin";
  const fs::path frames = tmp.path() / "frames.bin";
  writeFile(captions, popOnCaptionHi());
  // The variable is set for the relay alone, so neither the test process nor the later board
  // command sees it.
  RunResult relay = run("cd / && KESTROVA21_SETTINGS=" + quoted(settings.string()) + " " +
                        quoted((bin / "kestrova21-relay").string()) + " --in " + quoted(captions.string()) +
                        " --out " + quoted(frames.string()) + " --no-startup-caption");
  EXPECT_EQ(relay.status, 0);
  EXPECT_FALSE(fs::exists(settings));

  // The frames file is the only link between the two programs: what the relay wrote must be
  // readable by the board tool without further settings.
  RunResult board = run(quoted((bin / "kestrova21-board").string()) + " --in " + quoted(frames.string()));
  EXPECT_EQ(board.status, 0);
  EXPECT_EQ(board.out,
            "|HI                              |\n"
            "|                                |\n"
            "|                                |\n"
            "\n");
}

// The package, built as `cpack -G DEB` builds it, into a folder of its own.
TEST(DebianPackage, HoldsTheInstalledTreeUnderUsrAndDeclaresTheLibrariesItNeeds) {
  // Without dpkg-deb the package can be neither listed nor unpacked, so the test is skipped and
  // not failed.
  if (run("command -v dpkg-deb >/dev/null").status != 0) GTEST_SKIP() << "dpkg-deb is not installed";
  TempDir tmp;
  RunResult r =
      run(quoted(K21_CPACK) + " -G DEB --config " + quoted((kBuild / "CPackConfig.cmake").string()) + " -B " +
          quoted(tmp.path().string()) + " >&2");
  ASSERT_EQ(r.status, 0) << "cpack failed";
  // The architecture is part of the file name, as in kestrova21_<version>_amd64.deb. tr removes
  // the newline dpkg prints, which would otherwise end up inside the name.
  const fs::path deb = tmp.path() / ("kestrova21_" + std::string(K21_VERSION) + "_" +
                                     run("dpkg --print-architecture | tr -d '\\n'").out + ".deb");
  ASSERT_TRUE(fs::is_regular_file(deb)) << deb;

  // Its files are the installation's, under /usr.
  std::set<std::string> files;
  std::istringstream listing(run("dpkg-deb -c " + quoted(deb.string())).out);
  std::string line;
  while (std::getline(listing, line)) {
    if (line.empty() || line[0] != '-') continue;  // regular files only
    // The path is the last field of a listing line, so this relies on installed names having no
    // spaces. A line ending in "./usr/bin/kestrova21" gives that path, and dropping the six
    // characters of "./usr/" leaves "bin/kestrova21", the form expectedLayout uses.
    std::string path = line.substr(line.rfind(' ') + 1);
    ASSERT_EQ(path.rfind("./usr/", 0), 0u) << path;
    files.insert(path.substr(6));
  }
  EXPECT_EQ(files, expectedLayout());

  auto field = [&](const char* name) {
    std::string v = run("dpkg-deb -f " + quoted(deb.string()) + " " + name).out;
    while (!v.empty() && v.back() == '\n') v.pop_back();
    return v;
  };
  EXPECT_EQ(field("Package"), "kestrova21");
  EXPECT_EQ(field("Version"), K21_VERSION);
  EXPECT_EQ(field("Section"), "video");
  EXPECT_NE(field("Maintainer").find("@kestrova21.invalid>"), std::string::npos);
  // The added ends let every package name be found between separators. "libc6 (>= 2.34),
  // qt6-qpa-plugins" becomes ", libc6 (>= 2.34), qt6-qpa-plugins,": the first is matched by its
  // following space, the last by its comma, and "libc6-dev" would not pass for "libc6".
  std::string depends = ", " + field("Depends") + ",";
  for (const char* package :
       {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6serialport6", "libqt6uitools6",
        "libqt6multimedia6", "qt6-qpa-plugins", "libc6", "libstdc++6"}) {
    bool named = depends.find(", " + std::string(package) + " ") != std::string::npos ||
                 depends.find(", " + std::string(package) + ",") != std::string::npos;
    EXPECT_TRUE(named) << package << " missing from Depends:" << depends;
  }

  // Streams the one entry out of the package to standard output, so nothing is unpacked on disk.
  std::string entry = run("dpkg-deb --fsys-tarfile " + quoted(deb.string()) +
                          " | tar -xO ./usr/share/applications/kestrova21.desktop")
                          .out;
  // The same key held the temporary prefix in the installed tree; in the package it must name the
  // place where the files end up, under /usr.
  EXPECT_EQ(desktopEntry(entry)["Path"], "/usr/share/kestrova21");
}

}  // namespace
}  // namespace k21::install::testing
