// The preferences window's board web page group: what it shows from the
// settings, the command line and the server; what it refuses; what Apply,
// OK and Cancel write and ask of the server.
#include <gtest/gtest.h>

#include "display/web_page.h"
#include "tests/ui/ui_fixture.h"

namespace k21::display {
// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// WebPageSettings. Without it a failed comparison of two settings would fall back to the default
// printing.
void PrintTo(const WebPageSettings& s, std::ostream* os) {
  *os << "{port " << s.port << ", network " << s.network << ", room \"" << s.room << "\"}";
}
}  // namespace k21::display

namespace k21::ui::testing {
namespace {

using display::WebPageCommandLine;
using display::WebPageSettings;
using display::WebPageStatus;

// The server as the window reaches it: every request noted, serving as
// asked (or refusing a port told to be in use).
class FakeWebPage : public display::WebPageControl {
 public:
  WebPageCommandLine commandLine() const override { return cl; }
  // Notes the settings as passed in, before the command line is laid over them, so a test can tell
  // what the window asked for (served) from what the server ended up doing (now). With cl = {9000,
  // false} and a stored port of 8021, served holds 8021 while now.port becomes 9000.
  WebPageStatus serve(const WebPageSettings& stored) override {
    served.push_back(stored);
    const WebPageSettings s = display::withCommandLine(stored, cl);
    // The status is rebuilt from nothing, so an address or problem from the previous request
    // cannot linger.
    now = {};
    now.network = s.network;
    // Port 0 means off and is no failure, so problem stays empty. The check comes before the one
    // for a port in use, whose default of 0 would otherwise match.
    if (s.port == 0) return now;
    if (s.port == portInUse) {
      now.problem = "cannot listen on port " + std::to_string(s.port) + " (in use, or not allowed)";
      return now;
    }
    now.served = true;
    now.port = s.port;
    now.address = "http://" + std::string(s.network ? "192.168.7.20" : "127.0.0.1") + ":" + std::to_string(s.port) + "/";
    return now;
  }
  WebPageStatus status() const override { return now; }

  WebPageCommandLine cl;
  WebPageStatus now;
  int portInUse = 0;
  std::vector<WebPageSettings> served;
};

// Settings are loaded from an empty store and the fake server is hooked in before a window is
// opened. Tests then fill the store directly, so what the window shows has to be read from the
// store when it opens.
class PrefsWebTest : public UiTest {
 protected:
  PrefsWebTest() {
    nox.loadSettings();
    factory.info.webPage = &web;
  }
  frmNoxPrefs& open() {
    factory.showPrefs(nox);
    return *factory.info.prefs();
  }
  // The marker tells a key that is absent from one stored as an empty string.
  std::string stored(const std::string& key) { return store.get("Web", key, "<missing>"); }
  // Store keys are pairs of section and key, so this catches any key of the Web section, even one
  // a test does not ask for by name.
  bool webStored() const {
    for (const auto& [at, value] : store.values)
      if (at.first == "Web") return true;
    return false;
  }

  FakeWebPage web;
};

// One row: the keys put into the Web section, then what the fields should show. No key holds serve
// itself; it follows from whether Port reads as a usable number other than 0.
struct Stored {
  const char* what;
  std::vector<std::pair<std::string, std::string>> keys;
  bool serve;
  const char* port;
  bool network;
  const char* room;
};

// A Port that is 0, no number, negative or above 65535 should untick the box and offer 8021, while
// 80 stays ticked and shown although it could not be newly typed. Network is on for "1" alone, so
// "true" reads as loopback.
TEST_F(PrefsWebTest, TheFieldsShowWhatTheSettingsSayAsTheServerReadsThem) {
  const Stored cases[] = {
      {"nothing stored: off, the usual port offered", {}, false, "8021", false, ""},
      {"all three", {{"Port", "9000"}, {"Network", "1"}, {"Room", "Auditorium 3"}}, true, "9000", true, "Auditorium 3"},
      {"port 0 is off", {{"Port", "0"}, {"Room", "Lobby"}}, false, "8021", false, "Lobby"},
      {"a port that is no number is off", {{"Port", "eighty"}}, false, "8021", false, ""},
      {"a port beyond 65535 is off", {{"Port", "70000"}}, false, "8021", false, ""},
      {"a negative port is off", {{"Port", "-8021"}}, false, "8021", false, ""},
      {"a low port written by hand is shown as it is", {{"Port", "80"}}, true, "80", false, ""},
      {"only 1 opens the network", {{"Port", "8021"}, {"Network", "true"}}, true, "8021", false, ""},
  };
  for (const Stored& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one store; without this, "Auditorium 3" from the second row would still show
    // up in later ones.
    store.values.clear();
    for (const auto& [key, value] : c.keys) store.set("Web", key, value);
    frmNoxPrefs& p = open();
    EXPECT_EQ(p.chkWebServe.checked(), c.serve);
    EXPECT_EQ(p.tbWebPort.text(), c.port);
    EXPECT_EQ(p.chkWebNetwork.checked(), c.network);
    EXPECT_EQ(p.lblWebNetwork.caption(), c.network ? "Phones and PCs on the network can open it"
                                                   : "Only this PC can open it (127.0.0.1)");
    EXPECT_EQ(p.tbWebRoom.text(), c.room);
    // Nothing the command line set: every field is the operator's.
    EXPECT_FALSE(p.lblWebCommandLine.visible());
    EXPECT_TRUE(p.chkWebServe.enabled() && p.chkWebNetwork.enabled() && p.tbWebPort.enabled());
    EXPECT_FALSE(p.tbWebPort.locked);
    p.cmdCancel.click();
  }
  EXPECT_TRUE(web.served.empty()) << "opening the window serves nothing";
}

// The status is planted in the fake, so no request is needed. The first and last rows both have
// served false and differ in the problem text, which alone separates "off" from "failed". The
// window adds the full stop after the problem.
TEST_F(PrefsWebTest, TheStatusLineTellsWhereThePageIsServedOrWhyNot) {
  struct Case {
    WebPageStatus status;
    const char* line;
    bool problem;
  };
  const Case cases[] = {
      {{}, "Not served: the page is off.", false},
      {{true, 8021, false, "http://127.0.0.1:8021/", ""}, "Served at http://127.0.0.1:8021/", false},
      {{true, 8021, true, "http://192.168.7.20:8021/", ""}, "Served at http://192.168.7.20:8021/", false},
      {{false, 0, false, "", "cannot listen on port 8021 (in use, or not allowed)"},
       "Not served: cannot listen on port 8021 (in use, or not allowed).", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    web.now = c.status;
    frmNoxPrefs& p = open();
    EXPECT_EQ(p.lblWebStatus.caption(), c.line);
    // Two truth values are compared, so this fails both for a problem shown in black and for an
    // ordinary status shown in another colour.
    EXPECT_EQ(p.lblWebStatus.foreColor() != forms::kBlack, c.problem) << "a problem stands out";
    p.cmdCancel.click();
  }
}

// The caption has to follow the click itself, with no Apply in between.
TEST_F(PrefsWebTest, NetworkBoxSaysBesideItWhoCanOpenThePage) {
  frmNoxPrefs& p = open();
  EXPECT_EQ(p.lblWebNetwork.caption(), "Only this PC can open it (127.0.0.1)");
  p.chkWebNetwork.click();
  EXPECT_EQ(p.lblWebNetwork.caption(), "Phones and PCs on the network can open it");
  p.chkWebNetwork.click();
  EXPECT_EQ(p.lblWebNetwork.caption(), "Only this PC can open it (127.0.0.1)");
}

// The port must be checked before anything is written, for OK and Apply alike, since a refusal has
// to leave the store, the running settings and the server untouched.
TEST_F(PrefsWebTest, APortOutsideTheRangeIsRefusedWithAMessageAndNothingIsApplied) {
  const std::string empty =
      "Type the port the board web page is served on: a whole number from 1024 to 65535, such as 8021.";
  auto range = [](const std::string& typed) {
    return "The board web page's port must be a whole number from 1024 to 65535, not \"" + typed + "\".";
  };
  // Extends the range message for text made of digits whose value is under 1024. So "80" and "000"
  // get the extra sentence, while "-8021" and "80.21" get the plain one.
  auto below = [&](const std::string& typed) {
    return range(typed) + " Ports below 1024 are kept for the system's own services.";
  };
  struct Case {
    std::string typed;
    std::string message;
  };
  // Blanks alone count as empty. 99999999999 does not fit a 32-bit int, so reading it must neither
  // wrap nor throw, but end in the same message as 65536.
  const Case cases[] = {
      {"", empty},
      {"   ", empty},
      {"80", below("80")},
      {"1023", below("1023")},
      {"0", below("0")},
      {"000", below("000")},
      {"65536", range("65536")},
      {"99999999999", range("99999999999")},
      {"-8021", range("-8021")},
      {"+8021", range("+8021")},
      {"8021x", range("8021x")},
      {"80.21", range("80.21")},
      {"80 21", range("80 21")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    fx.messages.shown.clear();
    frmNoxPrefs& p = open();
    // A setting outside the web group, changed to show that a bad port holds back the whole
    // window.
    p.chkBeepOnMessage.click();
    // One click ticks the box because it opens unticked: the earlier rounds stored nothing and
    // were cancelled.
    p.chkWebServe.click();
    p.tbWebPort.setText(c.typed);
    p.cmdOK.click();
    EXPECT_TRUE(p.visible()) << "the window stays open to put it right";
    EXPECT_EQ(fx.messages.shown, std::vector<std::string>{c.message});
    EXPECT_EQ(host.focus[&p], "tbWebPort");
    p.cmdApply.click();
    // OK gave the first message and Apply the second; the list was cleared at the start of the
    // round.
    EXPECT_EQ(fx.messages.shown.size(), 2u);
    EXPECT_FALSE(nox.state().BeepOnMessage) << "nothing else applied either";
    EXPECT_EQ(store.flushes, 0);
    EXPECT_FALSE(webStored());
    EXPECT_TRUE(web.served.empty());
    p.cmdCancel.click();
  }
}

TEST_F(PrefsWebTest, TheRangesEndsAndBlanksAroundAPortAreTaken) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // 1024 and 65535 are themselves allowed. What is stored is the number in its plain spelling,
  // without the blanks or leading zero that were typed.
  const Case cases[] = {{"1024", "1024"}, {"65535", "65535"}, {" 8022 ", "8022"}, {"08022", "8022"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    frmNoxPrefs& p = open();
    // From the second row on the store already holds a port, so the box opens ticked and a click
    // would turn serving off.
    if (!p.chkWebServe.checked()) p.chkWebServe.click();
    p.tbWebPort.setText(c.typed);
    p.cmdApply.click();
    EXPECT_TRUE(fx.messages.shown.empty()) << fx.messages.shown.front();
    EXPECT_EQ(stored("Port"), c.stored);
    p.cmdCancel.click();
  }
}

// 80 passes because it equals the port already stored; 81 is just as low but new, so it is refused
// and 80 stays.
TEST_F(PrefsWebTest, ALowPortTheSettingsFileAlreadyHoldsIsKeptButNotANewOne) {
  store.set("Web", "Port", "80");
  frmNoxPrefs& p = open();
  p.tbWebRoom.setText("Screen 1");
  p.cmdApply.click();
  EXPECT_TRUE(fx.messages.shown.empty());
  EXPECT_EQ(stored("Port"), "80");
  EXPECT_EQ(stored("Room"), "Screen 1");
  ASSERT_EQ(web.served.size(), 1u);
  EXPECT_EQ(web.served[0].port, 80);

  p.tbWebPort.setText("81");
  p.cmdApply.click();
  EXPECT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_EQ(stored("Port"), "80");
}

TEST_F(PrefsWebTest, WithServingUntickedAnyPortTextIsLeftAloneAndOffIsStored) {
  store.set("Web", "Port", "9000");
  frmNoxPrefs& p = open();
  // The stored 9000 opens the box ticked, so this click unticks it. From then on the port text is
  // not checked, and 0 replaces 9000.
  p.chkWebServe.click();
  p.tbWebPort.setText("not a port");
  p.cmdApply.click();
  EXPECT_TRUE(fx.messages.shown.empty());
  EXPECT_EQ(stored("Port"), "0");
  ASSERT_EQ(web.served.size(), 1u);
  EXPECT_EQ(web.served[0].port, 0);
  EXPECT_EQ(p.lblWebStatus.caption(), "Not served: the page is off.");
}

// The steps build on each other in one window and one store, so their order matters: a stored
// value or tick from one step is the starting point of the next.
TEST_F(PrefsWebTest, ApplyWritesTheWebSectionAndTurnsTheServerOnMovesItAndTurnsItOff) {
  frmNoxPrefs& p = open();
  p.chkWebServe.click();
  p.tbWebPort.setText("8022");
  p.tbWebRoom.setText("Auditorium 3");
  p.cmdApply.click();
  EXPECT_EQ(stored("Port"), "8022");
  EXPECT_EQ(stored("Network"), "<missing>") << "loopback is what a missing key means";
  EXPECT_EQ(stored("Room"), "Auditorium 3");
  EXPECT_GE(store.flushes, 1);
  ASSERT_EQ(web.served.size(), 1u);
  EXPECT_EQ(web.served.back(), (WebPageSettings{8022, false, "Auditorium 3"}));
  EXPECT_EQ(p.lblWebStatus.caption(), "Served at http://127.0.0.1:8022/");
  EXPECT_TRUE(p.visible());

  // Onto the network, on another port.
  p.chkWebNetwork.click();
  p.tbWebPort.setText("8030");
  p.cmdApply.click();
  EXPECT_EQ(stored("Port"), "8030");
  EXPECT_EQ(stored("Network"), "1");
  EXPECT_EQ(web.served.back(), (WebPageSettings{8030, true, "Auditorium 3"}));
  EXPECT_EQ(p.lblWebStatus.caption(), "Served at http://192.168.7.20:8030/");

  // A port taken by another program: the choice is kept, the line says why.
  web.portInUse = 8031;
  p.tbWebPort.setText("8031");
  // The fake refuses 8031 inside this click. The key is stored whatever the server answers, so
  // settings and status may differ afterwards.
  p.cmdApply.click();
  EXPECT_EQ(stored("Port"), "8031");
  EXPECT_EQ(p.lblWebStatus.caption(), "Not served: cannot listen on port 8031 (in use, or not allowed).");
  EXPECT_NE(p.lblWebStatus.foreColor(), forms::kBlack);

  // Off, with OK.
  p.chkWebServe.click();
  p.cmdOK.click();
  EXPECT_FALSE(p.visible());
  EXPECT_EQ(stored("Port"), "0");
  EXPECT_EQ(stored("Network"), "1") << "kept for the next time it is turned on";
  EXPECT_EQ(web.served.back().port, 0);
  // The ports asked for were 8022, 8030, 8031 and 0: OK makes a request just as Apply does.
  EXPECT_EQ(web.served.size(), 4u);

  // Opened again, the window shows what was stored and the server's state.
  frmNoxPrefs& again = open();
  EXPECT_FALSE(again.chkWebServe.checked());
  // Turning the page off overwrote 8031 with 0, so the field falls back to 8021, while Network and
  // Room return as stored.
  EXPECT_EQ(again.tbWebPort.text(), "8021");
  EXPECT_TRUE(again.chkWebNetwork.checked());
  EXPECT_EQ(again.tbWebRoom.text(), "Auditorium 3");
  EXPECT_EQ(again.lblWebStatus.caption(), "Not served: the page is off.");
}

TEST_F(PrefsWebTest, ApplyWithTheWebFieldsUntouchedWritesNoWebKeys) {
  frmNoxPrefs& p = open();
  p.chkBeepOnMessage.click();
  p.cmdApply.click();
  EXPECT_EQ(store.get("General", "BeepOnMessage", ""), "True");
  EXPECT_FALSE(webStored()) << "a file that never had the section gets none while the page stays off";
  // Apply asks the server even when no web field changed; with no section stored, the request
  // carries the defaults.
  ASSERT_EQ(web.served.size(), 1u);
  EXPECT_EQ(web.served[0], WebPageSettings{});

  p.cmdCancel.click();

  // A section written by hand is left in its own spelling.
  store.set("Web", "Port", "09000");
  store.set("Web", "Network", "0");
  frmNoxPrefs& q = open();
  q.cmdApply.click();
  EXPECT_EQ(stored("Port"), "09000");
  EXPECT_EQ(stored("Network"), "0");
  EXPECT_EQ(web.served.back(), (WebPageSettings{9000, false, ""}));
}

TEST_F(PrefsWebTest, CancelAndEscWriteNothingAndAskNothingOfTheServer) {
  store.set("Web", "Port", "9000");
  store.set("Web", "Room", "Screen 2");
  // A copy of the whole store, so a stray write to any section is caught, not just one to Web.
  const auto before = store.values;
  for (bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "Cancel");
    frmNoxPrefs& p = open();
    // Port 9000 opens the box ticked, so this unticks it; with the edits below, all four fields
    // differ from the store.
    p.chkWebServe.click();
    p.tbWebPort.setText("9100");
    p.chkWebNetwork.click();
    p.tbWebRoom.setText("Screen 3");
    if (esc)
      EXPECT_TRUE(p.keyDown(forms::kKeyEscape, 0));
    else
      p.cmdCancel.click();
    EXPECT_FALSE(p.visible());
    EXPECT_EQ(store.values, before);
    EXPECT_EQ(store.flushes, 0);
    EXPECT_TRUE(web.served.empty());
    // Opened again, it shows the settings, not what was typed.
    frmNoxPrefs& again = open();
    EXPECT_TRUE(again.chkWebServe.checked());
    EXPECT_EQ(again.tbWebPort.text(), "9000");
    EXPECT_EQ(again.tbWebRoom.text(), "Screen 2");
    again.cmdCancel.click();
  }
}

TEST_F(PrefsWebTest, WhatTheCommandLineSetsIsShownGreyedAndTheSettingsKeepTheirOwn) {
  struct Case {
    WebPageCommandLine cl;
    const char* note;
  };
  const Case cases[] = {
      {{9000, false}, "--web 9000 from the command line: greyed, for this run only, not saved."},
      {{0, true}, "--web-network from the command line: greyed, for this run only, not saved."},
      {{9000, true}, "--web 9000 --web-network from the command line: greyed, for this run only, not saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // A window of its own for each run's command line.
    forms::testing::FakeEnvironment fx2;
    forms::testing::FakeHost host2;
    forms::Environment env2{fx2.pump, fx2.clock, host2, fx2.screen, fx2.messages, fx2.files, fx2.clipboard,
                            fx2.beeper, fx2.process};
    core::MemorySettingsStore store2;
    store2.set("Web", "Port", "8021");
    store2.set("Web", "Room", "Screen 4");
    UiFactory f2;
    core::Nox nox2{env2, store2, f2};
    nox2.loadSettings();
    FakeWebPage web2;
    // Set before showPrefs, so that the window already finds the command line when it fills its
    // fields.
    web2.cl = c.cl;
    f2.info.webPage = &web2;
    f2.showPrefs(nox2);
    frmNoxPrefs& p = *f2.info.prefs();

    EXPECT_TRUE(p.lblWebCommandLine.visible());
    EXPECT_EQ(p.lblWebCommandLine.caption(), c.note);
    // A port of 0 stands for no --web option; the field then shows the stored 8021 and stays open
    // to typing.
    const bool port = c.cl.port != 0;
    EXPECT_TRUE(p.chkWebServe.checked());
    EXPECT_EQ(p.tbWebPort.text(), port ? "9000" : "8021");
    EXPECT_EQ(p.tbWebPort.locked, port);
    EXPECT_EQ(p.chkWebServe.enabled(), !port);
    EXPECT_EQ(p.chkWebNetwork.checked(), c.cl.network);
    EXPECT_EQ(p.chkWebNetwork.enabled(), !c.cl.network);
    EXPECT_TRUE(p.tbWebRoom.enabled()) << "the command line sets no room";

    // Where the command line did not set the network, the operator ticks it, and that choice must
    // be stored as "1". Where it did, the box is greyed and the key must stay missing.
    if (!c.cl.network) p.chkWebNetwork.click();
    p.tbWebRoom.setText("Screen 5");
    p.cmdApply.click();
    EXPECT_TRUE(fx2.messages.shown.empty());
    EXPECT_EQ(store2.get("Web", "Port", ""), "8021") << "the command line's port is not stored";
    EXPECT_EQ(store2.get("Web", "Room", ""), "Screen 5");
    // The network stored only where the operator ticked it, not the command line.
    EXPECT_EQ(store2.get("Web", "Network", "<missing>"), c.cl.network ? "<missing>" : "1");
    ASSERT_EQ(web2.served.size(), 1u);
    // The request carries the stored 8021 even when the command line says 9000; laying the command
    // line on top is left to the server.
    EXPECT_EQ(web2.served[0].port, 8021);
    EXPECT_EQ(web2.served[0].room, "Screen 5");
    // The server, with the command line first, listens where it says.
    EXPECT_EQ(web2.now.port, port ? 9000 : 8021);
    // True in all three rows by two routes: the operator's click in the first, the command line in
    // the other two.
    EXPECT_TRUE(web2.now.network);
  }
}

TEST_F(PrefsWebTest, WithoutAWebPageTheGroupSaysSoAndApplyStillWorks) {
  // Undoes the constructor's hook before the window opens. OK must then skip the server and still
  // apply the other settings.
  factory.info.webPage = nullptr;
  frmNoxPrefs& p = open();
  EXPECT_EQ(p.lblWebStatus.caption(), "This program does not serve the web page.");
  EXPECT_FALSE(p.fraWeb.enabled());
  p.chkBeepOnMessage.click();
  p.cmdOK.click();
  EXPECT_FALSE(p.visible());
  EXPECT_TRUE(nox.state().BeepOnMessage);
}

}  // namespace
}  // namespace k21::ui::testing
