// The board's web page as a new user meets it: `kestrova21 --demo --web
// PORT` on the offscreen platform, its board's frames on a pseudo-terminal
// (`--demo-out`) read back into what the board shows, which is what the
// Board Monitor shows; a phone-sized and a desktop-sized headless Chromium
// open the page at the same time. Sequences of board states are compared,
// never timings. Skipped, with the reason, when Chromium is not installed.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <chrono>
#include <csignal>
#include <map>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "tests/support/board_line.h"
#include "tests/support/caption_bytes.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/web/browser_rig.h"
#include "tests/web/web_support.h"

namespace k21::web_test {
namespace {

using test_support::Program;
using test_support::TempFolder;

using States = std::vector<std::string>;

const Viewport kPhone{"phone", 390, 844, 3.0, true};
const Viewport kDesktop{"desktop", 1280, 800, 1.0, false};

bool blank(const std::string& rows) {
  return rows.find_first_not_of(" \n") == std::string::npos;
}

void addState(States& states, const std::string& rows) {
  if (states.empty() || states.back() != rows) states.push_back(rows);
}

// One is where the other begins.
bool samePrefix(const States& a, const States& b) {
  const std::size_t n = std::min(a.size(), b.size());
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

int rowsLit(const std::string& rows) {
  int n = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = rows.find('\n', at);
    const std::string row = rows.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!blank(row)) ++n;
    if (end == std::string::npos) return n;
    at = end + 1;
  }
}

std::size_t captions(const States& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](const std::string& r) { return !blank(r); }));
}

std::string show(const States& s, std::size_t last = 8) {
  std::ostringstream o;
  const std::size_t from = s.size() > last ? s.size() - last : 0;
  o << s.size() << " states";
  if (from) o << ", the last " << last;
  o << ":\n";
  for (std::size_t i = from; i < s.size(); ++i) o << "  [" << i << "] " << s[i] << "\n";
  return o.str();
}

// The board at the far end of the demo's output line: every state it has
// shown, in order, as the audience reads it, and when this side read it.
// A repaint sends the rows frame after frame, so the board passes through
// states it holds for a frame's time only; the Board Monitor and the page
// show the state the repaint ends in (a message behind a newer one is
// skipped). A state is taken as held when nothing changed it for a second
// after it was read: under load a read can take several of them at once,
// which only makes fewer of them held.
class BoardLine {
 public:
  static constexpr std::int64_t kHeldMs = 1000;

  BoardLine() {
    reader_.board.onChange = [this] { note(); };
    note();
  }
  bool ok() const { return pty_.ok(); }
  const std::string& device() const { return pty_.path(); }
  const States& pull() {
    now_ = steadyMs();
    reader_.pull(pty_);
    return states_;
  }
  const States& states() const { return states_; }
  bool held(std::size_t i) const {
    const std::int64_t until = i + 1 < readAt_.size() ? readAt_[i + 1] : steadyMs();
    return until - readAt_[i] >= kHeldMs;
  }

 private:
  static std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void note() {
    const std::string rows = reader_.board.reflectorTrimmed();
    if (!states_.empty() && states_.back() == rows) return;
    states_.push_back(rows);
    readAt_.push_back(now_ ? now_ : steadyMs());
  }
  test_support::Pty pty_;
  test_support::BoardReader reader_;
  States states_;
  std::vector<std::int64_t> readAt_;
  std::int64_t now_ = 0;
};

// `shown` (what a page showed, from some moment on) follows the board: each
// of its states is one the board went through, in the board's order, none
// of the states the board held in between is missing, and it ends where
// the board is now. Matched from the end, each state at the latest place
// it can be.
bool follows(const BoardLine& board, const States& shown) {
  const States& b = board.states();
  if (shown.empty() || b.empty() || shown.back() != b.back()) return false;
  std::size_t j = b.size() - 1;
  for (std::size_t i = shown.size() - 1; i-- > 0;) {
    for (;;) {
      if (j == 0) return false;
      --j;
      if (b[j] == shown[i]) break;
      if (board.held(j)) return false;
    }
  }
  return true;
}

// Every value the page's rows of text took since `recordRows` (the text
// node each change put in), as the page's viewer saw them.
const QString kRecordRows = QStringLiteral(R"((() => {
    const el = document.getElementById('rows');
    window.k21rows = [el.textContent];
    new MutationObserver(records => {
      for (const r of records)
        window.k21rows.push(Array.from(r.addedNodes).map(n => n.textContent).join(''));
    }).observe(el, {childList: true});
    return true;
  })())");

States rowsSeen(DevTools& page) {
  States out;
  for (const QJsonValue v : page.eval(QStringLiteral("window.k21rows || []")).toArray())
    addState(out, v.toString().toStdString());
  return out;
}

std::string rowsNow(DevTools& page) {
  return page.eval(QStringLiteral("document.getElementById('rows').textContent")).toString().toStdString();
}

const QString kLive = QStringLiteral(
    "document.getElementById('feed').textContent === 'Live' && !document.body.classList.contains('lost') && "
    "document.getElementById('link').textContent === 'Open'");
const QString kLost = QStringLiteral(
    "document.body.classList.contains('lost') && document.getElementById('feed').textContent === 'Feed lost' && "
    "getComputedStyle(document.getElementById('lost')).display !== 'none'");

class DemoBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    chromium_ = findChromium();
    if (chromium_.empty()) GTEST_SKIP() << "chromium is not installed (apt-get install chromium): the page is not tried";
  }

  // The demo serving its page on `port`, its board's frames on `line`; up
  // once the page answers.
  std::unique_ptr<Program> startDemo(int port, BoardLine& line, const std::filesystem::path& settings,
                                     const std::string& logName) {
    auto program = std::make_unique<Program>(
        K21_PROGRAM_PATH, settings,
        std::vector<std::string>{"--demo", "--web", std::to_string(port), "--demo-out", line.device()},
        dir.path / logName);
    const bool up = pumpUntil(
        [&] {
          line.pull();
          return statusOf(rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 2000)) == 200;
        },
        30000);
    EXPECT_TRUE(up) << "the demo's page never answered on port " << port << ":\n"
                    << test_support::readFile(dir.path / logName);
    return program;
  }

  std::unique_ptr<Browser> openPage(const Viewport& vp, int port) {
    auto b = std::make_unique<Browser>(chromium_, dir.path / (std::string("profile-") + vp.name), vp);
    b->open(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    return b;
  }

  // Pictures of the page in its viewport: a PNG under the build folder and,
  // when K21_WEB_HELP_PICTURES names a folder, a small JPEG of it for the
  // help pages (at most 800 CSS pixels wide, as high as the page's content).
  void takePictures(Browser& b) {
    DevTools& page = *b.page();
    const Viewport& vp = b.viewport();
    std::filesystem::create_directories(K21_SHOTS_DIR);
    const std::string png = std::string(K21_SHOTS_DIR) + "/web_page_" + vp.name + ".png";
    const QByteArray shot = page.screenshot({{"format", "png"}});
    ASSERT_GT(shot.size(), 1000) << "no picture of the " << vp.name << " page";
    QFile f(QString::fromStdString(png));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(shot);
    f.close();
    std::cout << "picture of the " << vp.name << " page: " << png << "\n";
    if (const char* help = std::getenv("K21_WEB_HELP_PICTURES"); help && *help) {
      // In CSS pixels whatever the device's ratio, down to the page's content.
      const double scale = std::min(1.0, 800.0 / vp.width) / vp.scale;
      const int height = std::min(
          vp.height, page.eval(QStringLiteral("Math.ceil(document.querySelector('main').getBoundingClientRect().bottom)"))
                         .toInt(vp.height));
      const QByteArray jpeg = page.screenshot(
          {{"format", "jpeg"},
           {"quality", 80},
           {"clip", QJsonObject{{"x", 0}, {"y", 0}, {"width", vp.width}, {"height", height}, {"scale", scale}}}});
      QFile j(QString::fromStdString(std::string(help) + "/lq_web_page_" + vp.name + ".jpg"));
      ASSERT_TRUE(j.open(QIODevice::WriteOnly));
      j.write(jpeg);
    }
  }

  TempFolder dir{"k21_demo_browser"};
  std::string chromium_;
};

// The page in both viewports follows the board state by state (the board on
// the demo's output line is fed the very frames the Board Monitor is); the
// program ended (SIGTERM), both say the feed is lost; started again on the
// same port, both come back by themselves and show the board again.
TEST_F(DemoBrowserTest, PhoneAndDesktopFollowTheBoardReportTheStopAndRecover) {
  BoardLine line;
  ASSERT_TRUE(line.ok());
  const int port = freePort();
  // The demo keeps its settings in memory; the file is there all the same.
  test_support::writeFile(dir.path / "k21.ini", "[Web]\nRoom=Screen 3\n");
  std::unique_ptr<Program> program = startDemo(port, line, dir.path / "k21.ini", "demo.log");

  std::unique_ptr<Browser> phone = openPage(kPhone, port);
  std::unique_ptr<Browser> desktop = openPage(kDesktop, port);
  ASSERT_TRUE(phone->page());
  ASSERT_TRUE(desktop->page());
  for (Browser* b : {phone.get(), desktop.get()}) {
    ASSERT_TRUE(pumpUntil(
        [&] {
          line.pull();
          return b->page()->eval(kLive).toBool();
        },
        30000))
        << b->viewport().name << " page never went live";
    ASSERT_TRUE(b->page()->eval(kRecordRows).toBool());
  }

  // In step: every state the board holds after the pages opened appears on
  // both, in order, and neither shows a state of its own; checked until
  // several captions have come and gone and the pages have caught up.
  States p, d;
  const bool inStep = pumpUntil(
      [&] {
        const States& board = line.pull();
        p = rowsSeen(*phone->page());
        d = rowsSeen(*desktop->page());
        return captions(p) >= 5 && captions(d) >= 5 && rowsLit(board.back()) >= 2 && follows(line, p) &&
               follows(line, d);
      },
      120000);
  EXPECT_TRUE(inStep) << "board: " << show(line.states(), 40) << "phone: " << show(p, 40) << "desktop: " << show(d, 12)
                      << test_support::readFile(dir.path / "demo.log");

  // A caption of two rows or more is up on both: the pages as a viewer sees them.
  for (Browser* b : {phone.get(), desktop.get()}) {
    SCOPED_TRACE(b->viewport().name);
    DevTools& page = *b->page();
    // Nothing cut or scrolled sideways: the rows of text and the board fit
    // the viewport, and the status lines are of a readable size.
    const QJsonArray fit = page.eval(QStringLiteral(R"((() => {
        const rows = document.getElementById('rows'), board = document.getElementById('board');
        const status = document.querySelector('#status dd');
        return [document.documentElement.scrollWidth <= window.innerWidth,
                rows.scrollWidth <= rows.clientWidth,
                board.getBoundingClientRect().right <= window.innerWidth,
                parseFloat(getComputedStyle(status).fontSize),
                parseFloat(getComputedStyle(rows).fontSize)];
      })())")).toArray();
    ASSERT_EQ(fit.size(), 5);
    EXPECT_TRUE(fit.at(0).toBool()) << "the page scrolls sideways";
    EXPECT_TRUE(fit.at(1).toBool()) << "the rows of text are cut";
    EXPECT_TRUE(fit.at(2).toBool()) << "the board runs past the viewport";
    EXPECT_GE(fit.at(3).toDouble(), 13.0) << "status lines too small";
    EXPECT_GE(fit.at(4).toDouble(), 13.0) << "rows of text too small";
    takePictures(*b);
  }

  // The program ends: both pages say so plainly. It ends as its exit button
  // ends it: the board is left showing the exit display (the start-up
  // barker, by default), as the first thing the demo's board held.
  std::string barker;
  for (std::size_t i = 0; i < line.states().size() && barker.empty(); ++i)
    if (line.held(i) && !blank(line.states()[i])) barker = line.states()[i];
  program->signal(SIGTERM);
  EXPECT_EQ(program->waitForExit(30000), 0) << "the demo did not end through its shut-down on SIGTERM";
  line.pull();
  EXPECT_EQ(line.states().back(), barker) << show(line.states(), 4);
  for (Browser* b : {phone.get(), desktop.get()})
    EXPECT_TRUE(b->page()->waitFor(kLost, 30000)) << b->viewport().name << " page does not report the lost feed";

  // Started again on the same port: both come back with no reload and show
  // the board again.
  program = startDemo(port, line, dir.path / "k21.ini", "demo2.log");
  for (Browser* b : {phone.get(), desktop.get()}) {
    std::string shown;
    const bool back = pumpUntil(
        [&] {
          const States& board = line.pull();
          shown = rowsNow(*b->page());
          return b->page()->eval(kLive).toBool() && !blank(board.back()) && shown == board.back();
        },
        60000);
    EXPECT_TRUE(back) << b->viewport().name << " page did not come back with the board\npage: " << shown
                      << "\nboard: " << show(line.states(), 3);
  }
  EXPECT_TRUE(phone->page()->eval(QStringLiteral("window.k21rows !== undefined")).toBool())
      << "the page was loaded again";
  program->signal(SIGTERM);
  program->waitForExit(20000);
}

// ---- no request changes anything ----

// Requests no page of the program sends: every method on every kind of
// path, forms posted, traversal shapes, a query string, very long paths.
struct Request {
  std::string name;
  std::string bytes;
  bool thePage = false;  // the page itself asked for, answered 200 (HEAD is 405 with the rest)
};

std::vector<Request> barrage(int port) {
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  const std::vector<std::string> methods{"GET",   "HEAD",    "POST",  "PUT",      "DELETE", "PATCH",
                                         "OPTIONS", "TRACE", "CONNECT", "PROPFIND", "MKCOL",  "BREW"};
  const std::vector<std::string> paths{"/",
                                       "/feed",
                                       "/index.html",
                                       "/settings",
                                       "/k21.ini",
                                       "/?Port=1&Room=Taken&Network=1",
                                       "/?../../k21.ini",
                                       "/../",
                                       "/../k21.ini",
                                       "/%2e%2e/",
                                       "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
                                       "/..%2f..%2fk21.ini",
                                       "/.%2e/.%2e/k21.ini",
                                       "//etc/passwd",
                                       "/feed/../../k21.ini",
                                       "/%00",
                                       "*",
                                       "http://127.0.0.1/",
                                       "/" + std::string(2000, 'a'),
                                       "/" + std::string(7000, '.') + "/k21.ini"};
  std::vector<Request> out;
  for (const std::string& m : methods)
    for (const std::string& p : paths)
      out.push_back({m + " " + p, m + " " + p + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
                     m == "GET" && (p == "/" || p.rfind("/?", 0) == 0)});
  const std::string form = "Port=9999&Room=Taken&Network=1&InputFilterType=1";
  for (const std::string& p : std::vector<std::string>{"/", "/feed", "/settings", "/?Port=1"}) {
    out.push_back({"form POST " + p, "POST " + p + " HTTP/1.1\r\n" + host +
                                         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                         std::to_string(form.size()) + "\r\nConnection: close\r\n\r\n" + form});
    const std::string part = "--b\r\nContent-Disposition: form-data; name=\"Port\"\r\n\r\n9999\r\n--b--\r\n";
    out.push_back({"multipart POST " + p, "POST " + p + " HTTP/1.1\r\n" + host +
                                              "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " +
                                              std::to_string(part.size()) + "\r\nConnection: close\r\n\r\n" + part});
    out.push_back({"chunked PUT " + p, "PUT " + p + " HTTP/1.1\r\n" + host +
                                           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nRoom=\r\n0\r\n\r\n"});
  }
  out.push_back({"very long path", "GET /" + std::string(20000, 'x') + " HTTP/1.1\r\n" + host + "\r\n"});
  out.push_back({"HTTP/1.0", "GET /../k21.ini HTTP/1.0\r\n\r\n"});
  out.push_back({"no version", "GET /\r\n\r\n"});
  out.push_back({"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + "\r\n\r\n"});
  return out;
}

// The page asked for is answered 200; nothing else succeeds but the page
// itself asked another way (an absolute address): no file, no change, no
// upgrade. Nothing of the settings file or the system comes out.
void checkAnswer(const Request& r, const std::string& answer) {
  const int status = statusOf(answer);
  if (r.thePage) {
    EXPECT_EQ(status, 200) << answer.substr(0, 200);
  } else if (status < 400) {
    EXPECT_TRUE(status == 0 || (status == 200 && r.name.rfind("GET ", 0) == 0 &&
                                answer.find("<title>Caption board</title>") != std::string::npos))
        << status << "\n" << answer.substr(0, 300);
  }
  EXPECT_EQ(answer.find("Screen 3"), std::string::npos) << "the settings file came out";
  EXPECT_EQ(answer.find("root:"), std::string::npos) << "a file of the system came out";
}

// The demo run twice side by side, one left alone and one given the whole
// barrage: the settings file named to the barraged one is byte for byte as
// it was, nothing appeared beside it, its board goes through the same states
// as the quiet one's, and it still serves the page and the feed.
TEST_F(DemoBrowserTest, NoRequestChangesTheBoardTheSettingsOrTheService) {
  BoardLine quietLine, line;
  ASSERT_TRUE(quietLine.ok());
  ASSERT_TRUE(line.ok());
  const std::string settings = "; the booth's settings\n[Web]\nRoom=Screen 3\nPort=8021\n\n[General]\nInputFilterType=1\n";
  std::filesystem::create_directories(dir.path / "quiet");
  std::filesystem::create_directories(dir.path / "barraged");
  test_support::writeFile(dir.path / "quiet" / "k21.ini", settings);
  test_support::writeFile(dir.path / "barraged" / "k21.ini", settings);
  const int quietPort = freePort();
  const int port = freePort();
  std::unique_ptr<Program> quiet = startDemo(quietPort, quietLine, dir.path / "quiet" / "k21.ini", "quiet.log");
  std::unique_ptr<Program> program = startDemo(port, line, dir.path / "barraged" / "k21.ini", "barraged.log");
  auto pullBoth = [&] {
    quietLine.pull();
    line.pull();
  };

  // A viewer of the page follows along and must never be told a different board.
  Viewer follower(port);
  ASSERT_TRUE(pumpUntil([&] { return follower.connected(); }, 20000));

  // The barrage goes on while captions play: begun once the board has
  // shown some, sent over and over for ten seconds at least.
  ASSERT_TRUE(pumpUntil(
      [&] {
        pullBoth();
        return captions(line.states()) >= 8;
      },
      60000))
      << show(line.states());
  std::map<int, int> statuses;
  const auto barrageStart = std::chrono::steady_clock::now();
  int rounds = 0;
  const std::vector<Request> requests = barrage(port);
  while (rounds == 0 || std::chrono::steady_clock::now() - barrageStart < std::chrono::seconds(10)) {
    // A round each half second at most, so the machine's other work keeps its share.
    const auto roundStart = std::chrono::steady_clock::now();
    pumpUntil(
        [&] {
          pullBoth();
          return rounds == 0 || std::chrono::steady_clock::now() - roundStart >= std::chrono::milliseconds(500);
        },
        1000);
    ++rounds;
    for (const Request& r : requests) {
      SCOPED_TRACE(r.name);
      pullBoth();
      const std::string answer = rawHttp(port, r.bytes, 15000);
      ++statuses[statusOf(answer)];
      checkAnswer(r, answer);
    }
  }
  std::cout << rounds << " rounds of " << requests.size() << " requests; answers:";
  for (const auto& [status, n] : statuses) std::cout << " " << status << " x" << n;
  std::cout << "\n";
  EXPECT_LT(statuses[0], static_cast<int>(requests.size()) * rounds / 10) << "the server answered almost nothing";

  // Viewers that talk back: text, binary, a close and pings, on the client
  // library and on a raw socket; each is dropped.
  std::vector<std::unique_ptr<Viewer>> talkers;
  for (int i = 0; i < 3; ++i) {
    talkers.push_back(std::make_unique<Viewer>(port));
    ASSERT_TRUE(pumpUntil([&] { return talkers.back()->connected(); }, 20000));
  }
  talkers[0]->socket().sendTextMessage(QStringLiteral("{\"type\":\"settings\",\"Port\":9999,\"Room\":\"Taken\"}"));
  talkers[1]->socket().sendBinaryMessage(QByteArray(70000, 'x'));
  // The third keeps pinging until it is dropped.
  for (const std::string& frame : {clientFrame(1, "Room=Taken"), clientFrame(2, std::string(200, '\1')),
                                   clientFrame(8, ""), clientFrame(9, "x") + clientFrame(9, "x") + clientFrame(1, "x")}) {
    RawClient raw(port);
    ASSERT_EQ(raw.upgrade("127.0.0.1:" + std::to_string(port), ""), 101);
    raw.send(frame);
    EXPECT_TRUE(raw.waitClosed(15000)) << "a viewer that sends is not dropped";
  }
  for (const auto& t : talkers)
    EXPECT_TRUE(pumpUntil(
        [&] {
          pullBoth();
          if (!talkers[2]->closed()) talkers[2]->socket().ping(QByteArray("are you there"));
          return t->closed();
        },
        15000))
        << "a viewer that sends is not dropped";

  // The board played on: the same states as the run left alone, from the
  // start through the barrage to several after it.
  const std::size_t afterBarrage = line.pull().size();
  const bool same = pumpUntil(
      [&] {
        pullBoth();
        return line.states().size() >= afterBarrage + 6 && quietLine.states().size() >= afterBarrage + 6;
      },
      90000);
  EXPECT_TRUE(same) << "the board stopped: " << show(line.states());
  std::cout << "board states compared with the quiet run: "
            << std::min(line.states().size(), quietLine.states().size()) << " (" << afterBarrage
            << " up to the barrage's end)\n";
  EXPECT_TRUE(samePrefix(line.states(), quietLine.states()))
      << "barraged: " << show(line.states(), 40) << "quiet: " << show(quietLine.states(), 40);
  // The follower was told each of those states in turn.
  States told;
  const bool followed = pumpUntil(
      [&] {
        pullBoth();
        told.clear();
        for (const QString& m : follower.messages()) {
          const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
          if (o.value("type").toString() != "board") continue;
          QStringList rows;
          for (const QJsonValue t : o.value("text").toArray()) rows << t.toString();
          addState(told, rows.join('\n').toStdString());
        }
        return captions(told) >= 3 && follows(line, told);
      },
      30000);
  EXPECT_TRUE(followed) << "told: " << show(told, 12) << "board: " << show(line.states(), 12);
  EXPECT_FALSE(follower.closed()) << "the viewer that only listens was dropped";

  // Still serving: the page, and a new viewer told the board.
  EXPECT_EQ(statusOf(rawHttp(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")), 200);
  Viewer late(port);
  EXPECT_TRUE(pumpUntil([&] { return !late.last(QStringLiteral("board")).isEmpty(); }, 20000));
  EXPECT_TRUE(program->running());

  // The settings file as it was, and nothing new beside it.
  EXPECT_EQ(test_support::readFile(dir.path / "barraged" / "k21.ini"), settings);
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(dir.path / "barraged")) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"k21.ini"});

  program->signal(SIGTERM);
  quiet->signal(SIGTERM);
  program->waitForExit(20000);
  quiet->waitForExit(20000);
}

// The same barrage at the program as a booth runs it (`kestrova21 --web
// PORT`, its settings file read and written, captions from a decoder box on
// one line, the board on another): the file is byte for byte as it was and
// nothing appeared beside it, and captions still reach the board and the page.
TEST_F(DemoBrowserTest, NoRequestChangesTheSettingsFileOfTheProgram) {
  test_support::Pty in;
  BoardLine line;
  ASSERT_TRUE(in.ok());
  ASSERT_TRUE(line.ok());
  std::filesystem::create_directories(dir.path / "booth");
  const std::filesystem::path settingsPath = dir.path / "booth" / "k21.ini";
  const std::string written = test_support::lineSettings(in.path(), line.device()) +
                              "\n; front of house watches from the lobby\n[Web]\nRoom=Screen 3\n";
  test_support::writeFile(settingsPath, written);
  const int port = freePort();
  Program program(K21_PROGRAM_PATH, settingsPath, {"--web", std::to_string(port)}, dir.path / "booth.log");
  // A caption from the decoder box, sent again until the board shows it (the
  // window clears its port's buffers once after opening it).
  auto captionReachesTheBoard = [&](const std::string& text) {
    for (int tries = 0; tries < 10; ++tries) {
      if (!in.send(test_support::cc::popOn({text}), [&] { line.pull(); })) return false;
      if (pumpUntil(
              [&] {
                line.pull();
                return line.states().back().find(text) != std::string::npos;
              },
              3000))
        return true;
    }
    return false;
  };
  ASSERT_TRUE(pumpUntil([&] { return statusOf(rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 2000)) == 200; },
                        30000))
      << test_support::readFile(dir.path / "booth.log");
  // Up and relaying: a caption reaches the board.
  ASSERT_TRUE(pumpUntil([&] { return program.hasOpen(in.path()) && program.hasOpen(line.device()); }, 30000));
  ASSERT_TRUE(captionReachesTheBoard("BEFORE THE BARRAGE")) << show(line.states());
  const std::string before = test_support::readFile(settingsPath);

  for (const Request& r : barrage(port)) {
    SCOPED_TRACE(r.name);
    checkAnswer(r, rawHttp(port, r.bytes, 15000));
    line.pull();
  }
  for (const std::string& frame : {clientFrame(1, "{\"Room\":\"Taken\"}"), clientFrame(2, "Port=1")}) {
    RawClient raw(port);
    ASSERT_EQ(raw.upgrade("127.0.0.1:" + std::to_string(port), ""), 101);
    raw.send(frame);
    EXPECT_TRUE(raw.waitClosed(15000)) << "a viewer that sends is not dropped";
  }

  // Still relaying and serving: the next caption reaches the board and a
  // new viewer of the page.
  Viewer viewer(port);
  EXPECT_TRUE(captionReachesTheBoard("AFTER THE BARRAGE")) << show(line.states());
  EXPECT_TRUE(pumpUntil(
      [&] {
        const QJsonObject board = viewer.last(QStringLiteral("board"));
        return QJsonDocument(board).toJson().contains("AFTER THE BARRAGE") && board.value("room").toString() == "Screen 3";
      },
      30000));
  // Starting changed nothing in it either: it is the file as written.
  EXPECT_EQ(before, written);
  EXPECT_EQ(test_support::readFile(settingsPath), before);
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(dir.path / "booth")) beside.push_back(e.path().filename());
  EXPECT_EQ(beside, std::vector<std::string>{"k21.ini"});
  EXPECT_TRUE(program.running());
}

}  // namespace
}  // namespace k21::web_test
