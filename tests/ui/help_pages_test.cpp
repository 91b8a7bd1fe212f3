// The help pages as installed: every file the help set names is there, and
// every link and picture a page refers to resolves to a file of the set.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "ui/frmAnsiTable.h"
#include "ui/info_windows.h"

namespace k21::ui {
namespace {

namespace fs = std::filesystem;

const fs::path kHelp = fs::path(K21_SOURCE_DIR) / "data" / "HelpFiles";

TEST(HelpPages, TheWholeSetIsThere) {
  for (const char* f :
       {"Index.htm", "lq_contact.htm", "lq_input_line21.htm", "lq_input_line21.jpg", "lq_input_line21usb.htm",
        "lq_input_line21usb.jpg", "lq_input_timed.htm", "lq_output_mzc.htm", "lq_output_mzc.jpg", "lq_over_faq.htm", "lq_over_quick.htm",
        "lq_over_rig.jpg", "lq_screen_main.htm", "lq_screen_main.jpg", "lq_screen_prefs.htm",
        "lq_screen_prefs.jpg", "lq_logo.jpg", "lq_web_page.htm", "lq_web_page_phone.jpg", "lq_web_page_desktop.jpg",
        "Style.css", InfoWindows::kTopicsPage}) {
    EXPECT_TRUE(fs::is_regular_file(kHelp / f)) << f;
    EXPECT_GT(fs::file_size(kHelp / f), 200u) << f;
  }
  // The program asks for the start page in lower case; it is found all the same.
  EXPECT_EQ(fs::path(findFileIgnoringCase(kHelp.string(), InfoWindows::kStartPage)).filename(), "Index.htm");
}

TEST(HelpPages, EveryLocalLinkAndPictureResolvesExactly) {
  const std::regex ref(R"re((?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
  std::set<std::string> linkedPages;
  for (const auto& entry : fs::directory_iterator(kHelp)) {
    if (entry.path().extension() != ".htm") continue;
    std::string html;
    ASSERT_TRUE(readWholeFile(entry.path().string(), html));
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_NE(html.find("<title>"), std::string::npos);
    EXPECT_NE(html.find("Style.css"), std::string::npos);
    for (std::sregex_iterator it(html.begin(), html.end(), ref), end; it != end; ++it) {
      std::string target = (*it)[1];
      if (target.rfind("mailto:", 0) == 0 || target.rfind('#', 0) == 0) continue;
      EXPECT_EQ(target.find("://"), std::string::npos) << "only local pages: " << target;
      std::string file = target.substr(0, target.find('#'));
      EXPECT_TRUE(fs::is_regular_file(kHelp / file)) << target;
      linkedPages.insert(file);
    }
  }
  // Every page can be reached from some other page.
  for (const auto& entry : fs::directory_iterator(kHelp)) {
    std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".htm" && name != "Index.htm") {
      EXPECT_TRUE(linkedPages.count(name)) << name;
    }
  }
}

}  // namespace
}  // namespace k21::ui
