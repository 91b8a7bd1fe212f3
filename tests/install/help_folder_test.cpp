// Where the help pages are looked for: beside the program (the build tree,
// a Windows installation), then in the installed share folder found from the
// program's own folder.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/install/install_rig.h"
#include "ui/info_windows.h"

namespace k21::install::testing {
namespace {

struct Layout {
  const char* name;
  bool besideFolder;     // bin/HelpFiles/Index.htm
  bool besideFile;       // bin/HelpFiles is a plain file
  bool installedFolder;  // share/kestrova21/HelpFiles/Index.htm
  const char* expected;  // the start page, relative to the temporary root
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.name;
}

class HelpFolderTest : public ::testing::TestWithParam<Layout> {};

TEST_P(HelpFolderTest, StartPage) {
  const Layout& l = GetParam();
  TempDir tmp;
  const fs::path root = tmp.path();
  fs::create_directories(root / "bin");
  if (l.besideFolder) writeFile(root / "bin/HelpFiles/Index.htm", "<html></html>");
  if (l.besideFile) writeFile(root / "bin/HelpFiles", "not a folder");
  if (l.installedFolder) writeFile(root / "share/kestrova21/HelpFiles/Index.htm", "<html></html>");
  EXPECT_EQ(ui::helpStartPage((root / "bin").string()), (root / l.expected).string());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, HelpFolderTest,
    ::testing::Values(
        Layout{"BesideTheProgramFirst", true, false, true, "bin/HelpFiles/Index.htm"},
        Layout{"ThenTheShareFolder", false, false, true, "share/kestrova21/HelpFiles/Index.htm"},
        Layout{"AFileOfThatNameIsNoFolder", false, true, true, "share/kestrova21/HelpFiles/Index.htm"},
        // Neither: the page beside the program, which the browser reports missing.
        Layout{"NeitherGivesThePageBesideTheProgram", false, false, false, "bin/HelpFiles/index.htm"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k21::install::testing
