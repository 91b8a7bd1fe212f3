// The board's web page in a real browser: Debian's Chromium, headless,
// driven over its DevTools protocol, against the relay playing the demo's
// caption file at its own pace. Skipped, with the reason, when Chromium is
// not installed.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <csignal>

#include "display/board_emulator.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/web/browser_rig.h"
#include "tests/web/web_support.h"

namespace k21::web_test {
namespace {

using test_support::Child;
using test_support::TempFolder;

class BrowserTest : public testing::TestWithParam<Viewport> {
 protected:
  void SetUp() override {
    ensureApp();
    chromium_ = findChromium();
    if (chromium_.empty()) GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the page is not tried";
    test_support::writeFile(dir.path / "k21.ini", "[Web]\nRoom=Screen 3\n");
    port = freePort();
  }

  std::unique_ptr<Child> startRelay() {
    auto relay = std::make_unique<Child>(
        std::vector<std::string>{K21_RELAY_PATH, "--in", K21_DEMO_SCC, "--out", (dir.path / "frames").string(),
                                 "--realtime", "--web", std::to_string(port)},
        std::map<std::string, std::string>{{"KESTROVA21_SETTINGS", (dir.path / "k21.ini").string()}});
    // While the relay is not listening yet, rawHttp returns an empty answer, which statusOf reads
    // as 0, and the request is tried again. A relay that never answers fails the test but is still
    // returned.
    const bool up =
        pumpUntil([&] { return statusOf(rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 2000)) == 200; }, 20000);
    EXPECT_TRUE(up) << "the relay's page never answered on port " << port;
    return relay;
  }

  // The page opened in a fresh headless Chromium; null when that failed.
  DevTools* openPage(const Viewport& vp) {
    browser_ = std::make_unique<Browser>(chromium_, dir.path / "profile", vp);
    browser_->open(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    return browser_->page();
  }

  // What the audience reads now, from the frames the relay has written.
  std::string boardNow() {
    // A new emulator replays the whole file each time, so the result depends only on the frames
    // written so far.
    display::BoardEmulator b;
    b.feed(test_support::readFile(dir.path / "frames"));
    return b.reflectorTrimmed();
  }

  TempFolder dir{"k21_browser"};
  int port = 0;
  std::string chromium_;
  std::unique_ptr<Browser> browser_;
};

TEST_P(BrowserTest, ShowsTheBoardLiveSwitchesToTheFaceAndReportsALostFeed) {
  std::unique_ptr<Child> relay = startRelay();
  DevTools* page = openPage(GetParam());
  ASSERT_TRUE(page);

  ASSERT_TRUE(page->waitFor("document.getElementById('feed').textContent === 'Live'", 30000));
  // The relay's first message may come before it has chosen its input
  // filter and opened the board's link: the page follows within a second.
  EXPECT_TRUE(page->waitFor("document.getElementById('room').textContent === 'Screen 3' && "
                            "document.getElementById('link').textContent === 'Open' && "
                            "document.getElementById('filter').textContent === 'Line-21 (Serial)'",
                            30000))
      << page->eval("[document.getElementById('room').textContent, document.getElementById('link').textContent, "
                    "document.getElementById('filter').textContent].join(' / ')")
             .toString()
             .toStdString();
  // The rows the page shows are those the board shows, at the same moment:
  // asked until a caption is up and both agree.
  std::string shown, board;
  const bool agree = pumpUntil(
      [&] {
        shown = page->eval("document.getElementById('rows').textContent").toString().toStdString();
        board = boardNow();
        return shown.find_first_not_of(" \n") != std::string::npos && shown == board;
      },
      40000);
  EXPECT_TRUE(agree) << "page:\n" << shown << "\nboard:\n" << board;
  // Amber dots are lit on the canvas, and the board face draws another picture.
  const QJsonArray face = page->eval(R"((() => {
      const c = document.getElementById('board');
      const px = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let amber = 0;
      for (let i = 0; i < px.length; i += 4) if (px[i] > 200 && px[i + 1] > 140 && px[i + 2] < 60) ++amber;
      const before = c.toDataURL();
      document.getElementById('face').click();
      return [amber, before !== c.toDataURL(), document.getElementById('view').textContent,
              c.getBoundingClientRect().width <= window.innerWidth];
    })())").toArray();
  ASSERT_EQ(face.size(), 4);
  EXPECT_GT(face.at(0).toInt(), 0) << "no lit dot";
  EXPECT_TRUE(face.at(1).toBool()) << "the face looks the same as the reflector view";
  EXPECT_EQ(face.at(2).toString(), "The board's own face");
  EXPECT_TRUE(face.at(3).toBool()) << "the board is wider than the viewport";

  // The relay stops: the page says so plainly.
  relay->signal(SIGTERM);
  relay->finish({}, 20000);
  EXPECT_TRUE(page->waitFor("document.body.classList.contains('lost') && "
                            "document.getElementById('feed').textContent === 'Feed lost' && "
                            "getComputedStyle(document.getElementById('lost')).display !== 'none'",
                            30000));
  // It starts again on the same port: the page comes back by itself.
  relay = startRelay();
  EXPECT_TRUE(page->waitFor("document.getElementById('feed').textContent === 'Live' && "
                            "!document.body.classList.contains('lost')",
                            30000));
  relay->signal(SIGTERM);
  relay->finish({}, 20000);
}

// The whole test runs once for each viewport. The names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Viewports, BrowserTest,
                         testing::Values(Viewport{"phone", 390, 844, 3.0, true},
                                         Viewport{"desktop", 1280, 800, 1.0, false}),
                         [](const testing::TestParamInfo<Viewport>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace k21::web_test
