/*
 * Checks the serial setup dialog against a fake port and an in-memory settings store. Opening it
 * copies the port's settings into the combo boxes. OK writes the choices back to the port, to the
 * store and to the caption of the button that opened it, while Cancel leaves port and caption as
 * they were. Since every test works on the same kind of fixture, a test that needs other starting
 * values sets them on the port before calling open().
 */
#include "serial/frmSerialConfig.h"

#include <gtest/gtest.h>

#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "forms/testing/fake_environment.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::serial {
namespace {

using core::testing::TestNox;
using forms::testing::FakeEnvironment;
using testing::FakeSerialPort;

// Member order matters: t needs fx.env and store, and the setup button is placed on window, so
// window has to exist before it.
struct Dialog : ::testing::Test {
  FakeEnvironment fx;
  core::MemorySettingsStore store;
  TestNox t{fx.env, store};
  FakeSerialPort port{1};
  std::shared_ptr<forms::Form> window =
      forms::makeForm<forms::Form>(fx.env, "frmL21Serial", "Line-21 Decoder");
  forms::Button setup{*window, "cmdPortSetup", "Setup"};

  // The link decides the fallback baud rate and under which link the settings are saved. L21Serial
  // is the default here, so the fallback is 1200 unless a test asks for another link.
  std::shared_ptr<frmSerialConfig> open(Link link = Link::L21Serial) {
    return frmSerialConfig::open(t.nox, port, setup, link, window.get());
  }
};

TEST_F(Dialog, ListsAndCaptions) {
  auto d = open();
  EXPECT_EQ(d->caption(), "Serial Port Setup");
  EXPECT_EQ(d->cmbPort.items(), (std::vector<std::string>{
                                    "COM1:", "COM2:", "COM3:", "COM4:", "COM5:", "COM6:", "COM7:", "COM8:"}));
  EXPECT_EQ(d->cmbBaud.items(), (std::vector<std::string>{"300", "1200", "2400", "4800", "9600", "19200",
                                                          "38400", "57600", "115200"}));
  EXPECT_EQ(d->cmbParity.items(), (std::vector<std::string>{"None", "Odd", "Even", "Mark", "Space"}));
  // The leading space is part of the data bits and stop bits entries, so comparisons with text()
  // have to include it.
  EXPECT_EQ(d->cmbDataBits.items(), (std::vector<std::string>{" 5", " 6", " 7", " 8"}));
  EXPECT_EQ(d->cmbStopBits.items(), (std::vector<std::string>{" 1", " 1.5", " 2"}));
  EXPECT_EQ(d->lblPort.caption(), "Port:");
  EXPECT_EQ(d->lblBaud.caption(), "Baud Rate:");
  EXPECT_EQ(d->lblParity.caption(), "Parity:");
  EXPECT_EQ(d->lblDataBits.caption(), "Data Bits:");
  EXPECT_EQ(d->lblStopBits.caption(), "Stop Bits:");
  EXPECT_EQ(d->cmdOK.caption(), "OK");
  EXPECT_EQ(d->cmdCancel.caption(), "Cancel");
  // Shown without blocking, owned by the window that opened it.
  ASSERT_FALSE(fx.host.shown.empty());
  EXPECT_EQ(fx.host.shown.back().name, "frmSerialConfig");
  EXPECT_EQ(fx.host.shown.back().mode, forms::ShowMode::Modeless);
  EXPECT_EQ(fx.host.shown.back().owner, window.get());
  EXPECT_TRUE(d->visible());
}

TEST_F(Dialog, LoadShowsTheControlsSettings) {
  // The values are port, baud, parity, data bits and stop bits, in that order.
  applySettings({3, 1200, kParityOdd, 5, kStopOneAndHalf}, port, true);
  auto d = open();
  EXPECT_EQ(d->cmbPort.text(), "COM3:");
  EXPECT_EQ(d->cmbBaud.text(), "1200");
  EXPECT_EQ(d->cmbParity.text(), "Odd");
  EXPECT_EQ(d->cmbDataBits.listIndex(), 0);
  EXPECT_EQ(d->cmbStopBits.text(), " 1.5");

  port.setDataBits(8);
  // A newly opened dialog reads the port again, so it shows 8 data bits and not the 5 shown
  // before.
  auto again = open();
  EXPECT_EQ(again->cmbDataBits.text(), " 8");
}

TEST_F(Dialog, OkAppliesEveryChoiceAndTheCaptionAndSavesThePortAtOnce) {
  auto d = open();
  // The port number is the list index plus one, so index 7 gives port 8. Index 1 of the data bits
  // is " 6" and index 2 of the stop bits is " 2".
  d->cmbPort.setListIndex(7);  // "COM8:"
  d->cmbBaud.setText("19200");
  d->cmbParity.setListIndex(2);
  d->cmbDataBits.setListIndex(1);
  d->cmbStopBits.setListIndex(2);
  d->cmdOK.click();
  EXPECT_EQ(settingsOf(port), (SerialSettings{8, 19200, kParityEven, 6, kStopTwo}));
  EXPECT_EQ(setup.caption(), "8:19200,e,6,2");
  EXPECT_FALSE(d->visible());
  // Kept at once: a program killed now still has the port set up.
  EXPECT_EQ(readPortSettings(store, Link::L21Serial).settings,
            (SerialSettings{8, 19200, kParityEven, 6, kStopTwo}));
  // One flush covers all the settings; OK does not flush once per value.
  EXPECT_EQ(store.flushes, 1);
  EXPECT_TRUE(fx.messages.shown.empty());
}

TEST_F(Dialog, CancelChangesNothing) {
  // The caption is set beforehand so that the later check can tell an untouched caption from one
  // that was rewritten.
  setup.setCaption(describePort(port));
  SerialSettings before = settingsOf(port);
  auto d = open();
  d->cmbPort.setListIndex(4);
  d->cmbBaud.setText("300");
  d->cmbParity.setListIndex(4);
  d->cmbDataBits.setListIndex(0);
  d->cmbStopBits.setListIndex(1);
  d->cmdCancel.click();
  EXPECT_EQ(settingsOf(port), before);
  EXPECT_EQ(setup.caption(), "1:9600,n,8,1");
  EXPECT_FALSE(d->visible());
}

TEST_F(Dialog, ABaudTextThatIsNoNumberFallsBackToTheLinksDefault) {
  // "96OO" ends in two letters O, not zeros. It must be refused as a whole and not read as 96.
  for (const char* text : {"fast", "", "0", "-300", "96OO"}) {
    // Reset on each pass, so that 1200 afterwards comes from this OK and not from the pass before.
    port.setBaud(9600);
    auto d = open(Link::L21Serial);
    d->cmbBaud.setText(text);
    // Cleared after opening, so the count of 1 covers the OK click alone.
    fx.messages.shown.clear();
    d->cmdOK.click();
    EXPECT_EQ(port.baud(), 1200) << text;
    ASSERT_EQ(fx.messages.shown.size(), 1u) << text;
    EXPECT_NE(fx.messages.shown[0].find("1200"), std::string::npos);
    EXPECT_EQ(setup.caption(), "1:1200,n,8,1");
  }
  auto out = open(Link::Output);
  out->cmbBaud.setText("x");
  out->cmdOK.click();
  // The loop left the port at 1200, so 9600 here is the default of the Output link and not an old
  // value.
  EXPECT_EQ(port.baud(), 9600);
}

TEST_F(Dialog, AnyWholeBaudRateIsTaken) {
  auto d = open();
  // The rate is not in the list and has spaces around it; both are accepted.
  d->cmbBaud.setText(" 31250 ");
  d->cmdOK.click();
  EXPECT_EQ(port.baud(), 31250);
  EXPECT_TRUE(fx.messages.shown.empty());
}

TEST_F(Dialog, ValuesTheListsCannotShowAreKeptOnOk) {
  // Port 12 lies beyond the eight listed, and parity 9, 4 data bits and stop bits 7 have no entry
  // either. Each box then has no selection, index -1, and OK must leave that setting alone instead
  // of turning -1 into a value.
  applySettings({12, 9600, 9, 4, 7}, port, true);
  auto d = open();
  EXPECT_EQ(d->cmbPort.listIndex(), -1);
  EXPECT_EQ(d->cmbParity.listIndex(), -1);
  EXPECT_EQ(d->cmbDataBits.listIndex(), -1);
  EXPECT_EQ(d->cmbStopBits.listIndex(), -1);
  d->cmdOK.click();
  EXPECT_EQ(settingsOf(port), (SerialSettings{12, 9600, 9, 4, 7}));
}

// A control that knows its devices, as the program's serial ports do.
class MappedPort : public FakeSerialPort {
 public:
  using FakeSerialPort::FakeSerialPort;
  // COM numbers start at 1 and these device names at 0, so port 2 is /dev/ttyS1.
  std::string deviceOf(Long n) const override { return "/dev/ttyS" + std::to_string(n - 1); }
  std::vector<std::string> devicesFound() const override { return {"/dev/ttyS0", "/dev/ttyUSB0 (FT232R)"}; }
};

TEST_F(Dialog, EachPortNumberShowsItsDeviceAndTheDevicesFoundAreListed) {
  MappedPort mapped{2};
  auto d = frmSerialConfig::open(t.nox, mapped, setup, Link::L21Serial, window.get());
  // The devices found appear in the label and add no entries, so the list keeps its eight ports.
  ASSERT_EQ(d->cmbPort.listCount(), 8);
  EXPECT_EQ(d->cmbPort.item(1), "COM2:   /dev/ttyS1");
  EXPECT_EQ(d->cmbPort.text(), "COM2:   /dev/ttyS1");
  EXPECT_EQ(d->lblFound.caption(), "Devices found: /dev/ttyS0, /dev/ttyUSB0 (FT232R)");
  // A control that cannot tell keeps the plain numbers and says so.
  auto plain = open();
  EXPECT_EQ(plain->cmbPort.item(1), "COM2:");
  EXPECT_EQ(plain->lblFound.caption(), "Devices found: none");
}

TEST_F(Dialog, EnterAcceptsAndEscapeCancels) {
  auto d = open();
  d->cmbBaud.setText("4800");
  // The key goes to the form itself; true means the form has handled it.
  EXPECT_TRUE(d->keyDown(forms::kKeyEscape, 0));
  EXPECT_FALSE(d->visible());
  EXPECT_NE(port.baud(), 4800) << "Esc changes nothing";

  // The dialog is opened afresh because Escape has hidden the first one, and the typed rate has to
  // be entered again.
  d = open();
  d->cmbBaud.setText("4800");
  EXPECT_TRUE(d->keyDown(forms::kKeyReturn, 0));
  EXPECT_FALSE(d->visible());
  EXPECT_EQ(port.baud(), 4800);
  EXPECT_EQ(setup.caption(), describePort(port));
}

}  // namespace
}  // namespace k21::serial
