/*
 * Checks how serial settings pass between a settings store, a serial control and their one-line
 * text. The load tests fill an in-memory store, run loadPortSettings on a fake port and compare
 * the port's settings and the messages shown. The save tests go the other way and read the store's
 * entries back. Link information supplies the store section and the defaults used when a value is
 * absent or cannot be used. Stop bits are the exception: they are stored and read for the Line-21
 * link but left alone for the Output and Ascii links.
 */
#include "serial/port_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/settings_store.h"
#include "forms/testing/fake_environment.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::serial {
namespace {

using testing::FakeSerialPort;

// googletest takes only letters, digits and underscores in a parameter name, so "2:9600,n,8,1"
// becomes "2_9600_n_8_1". Two rows with the same text would get the same name, which googletest
// rejects.
std::string testName(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

struct EmptyStoreCase {
  Link link;
  // The number the fake control starts with; in these rows it equals the port number in the
  // expected text.
  Long initialPort;
  const char* described;
};

class EmptyStore : public ::testing::TestWithParam<EmptyStoreCase> {};

TEST_P(EmptyStore, LinkComesUpWithItsDefaults) {
  core::MemorySettingsStore store;
  forms::testing::FakeMessages messages;
  FakeSerialPort port(GetParam().initialPort);
  // An absent entry is not an odd one: the load returns true and shows nothing, although no value
  // was found.
  EXPECT_TRUE(loadPortSettings(store, messages, GetParam().link, port));
  EXPECT_EQ(describePort(port), GetParam().described);
  EXPECT_TRUE(messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Links, EmptyStore,
                         ::testing::Values(EmptyStoreCase{Link::Output, 2, "2:9600,n,8,1"},
                                           EmptyStoreCase{Link::Ascii, 1, "1:9600,n,8,1"},
                                           EmptyStoreCase{Link::L21Serial, 1, "1:1200,o,7,1"}),
                         [](const auto& info) { return std::string(linkInfo(info.param.link).section); });

struct DescribeCase {
  SerialSettings s;
  const char* text;
};

class Describe : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(Describe, Text) { EXPECT_EQ(describeSettings(GetParam().s), GetParam().text); }

// The rows tie codes to text: parity 0 to 4 gives n, o, e, m, s, and stop bits 0, 1, 2 give 1,
// 1.5, 2. In the last row parity 7 becomes "?", stop code 5 reads as 1.5, and port, baud and data
// bits are printed as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, Describe,
    ::testing::Values(DescribeCase{{2, 9600, 0, 8, 0}, "2:9600,n,8,1"}, DescribeCase{{1, 1200, 1, 7, 0}, "1:1200,o,7,1"},
                      DescribeCase{{3, 300, 2, 5, 1}, "3:300,e,5,1.5"},
                      DescribeCase{{8, 115200, 3, 6, 2}, "8:115200,m,6,2"},
                      DescribeCase{{4, 57600, 4, 8, 2}, "4:57600,s,8,2"},
                      // Codes the lists cannot hold still give a text.
                      DescribeCase{{12, 31250, 7, 9, 5}, "12:31250,?,9,1.5"}),
    [](const auto& info) { return testName(info.param.text); });

TEST(PortSettings, StoredValuesAreReadWithBlanksAndApplied) {
  core::MemorySettingsStore store;
  store.set("L21Port", "port", " 5 ");
  store.set("L21Port", "baud", "38400");
  store.set("L21Port", "parity", "4");
  store.set("L21Port", "databits", "5");
  store.set("L21Port", "stopbits", "2");
  forms::testing::FakeMessages messages;
  // The fake starts on port 1, so the 5 in the result can only come from the stored " 5 " with its
  // blanks ignored.
  FakeSerialPort port(1);
  EXPECT_TRUE(loadPortSettings(store, messages, Link::L21Serial, port));
  EXPECT_EQ(settingsOf(port), (SerialSettings{5, 38400, 4, 5, 2}));
}

TEST(PortSettings, OutputAndAsciiLinksKeepTheControlsStopBits) {
  for (Link link : {Link::Output, Link::Ascii}) {
    core::MemorySettingsStore store;
    // The stored 0 differs from the control's two stop bits, so a load that read it or a save that
    // wrote it would change one side or the other.
    store.set(linkInfo(link).section, "stopbits", "0");
    forms::testing::FakeMessages messages;
    FakeSerialPort port;
    port.setStopBits(kStopTwo);  // chosen in the control's own dialog
    loadPortSettings(store, messages, link, port);
    EXPECT_EQ(port.stopBits(), kStopTwo);
    savePortSettings(store, link, port);
    EXPECT_EQ(store.values.count({linkInfo(link).section, "stopbits"}), 1u);  // only the entry put there above
    // The last argument is what get gives for a missing entry; "?" would show that the save had
    // removed it.
    EXPECT_EQ(store.get(linkInfo(link).section, "stopbits", "?"), "0");
  }
}

TEST(PortSettings, SaveWritesFourKeysOrFiveForTheLine21Link) {
  FakeSerialPort port;
  applySettings({7, 19200, 2, 6, 1}, port, true);

  // The two links save into separate stores, so the entry counts of 4 and 5 do not mix.
  core::MemorySettingsStore out;
  savePortSettings(out, Link::Output, port);
  EXPECT_EQ(out.values.size(), 4u);
  EXPECT_EQ(out.get("DWPort", "port", ""), "7");
  EXPECT_EQ(out.get("DWPort", "baud", ""), "19200");
  EXPECT_EQ(out.get("DWPort", "parity", ""), "2");
  EXPECT_EQ(out.get("DWPort", "databits", ""), "6");

  core::MemorySettingsStore l21;
  savePortSettings(l21, Link::L21Serial, port);
  EXPECT_EQ(l21.values.size(), 5u);
  EXPECT_EQ(l21.get("L21Port", "stopbits", ""), "1");

  // Read back into a fresh control: the same settings.
  forms::testing::FakeMessages messages;
  // A new fake carries none of the saved values, so equality at the end shows that the five
  // entries are enough to rebuild the settings, stop bits included.
  FakeSerialPort again;
  EXPECT_TRUE(loadPortSettings(l21, messages, Link::L21Serial, again));
  EXPECT_EQ(settingsOf(again), settingsOf(port));
}

struct OddCase {
  Link link;
  const char* key;
  const char* stored;
  // The link's default for this key, written out as a number so that the row does not depend on
  // linkInfo for its answer.
  Long fallback;
};

class OddStoredValue : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddStoredValue, FallsBackToTheDefaultAndSaysSoOnce) {
  const OddCase& c = GetParam();
  const char* section = linkInfo(c.link).section;
  core::MemorySettingsStore store;
  store.set(section, c.key, c.stored);
  forms::testing::FakeMessages messages;
  FakeSerialPort port;
  EXPECT_FALSE(loadPortSettings(store, messages, c.link, port));

  SerialSettings expected = linkInfo(c.link).defaults;
  SerialSettings got = settingsOf(port);
  const std::string key = c.key;
  // Picks the field the key stands for; a key that is none of the four named ones selects the stop
  // bits.
  Long value = key == "port" ? got.port
               : key == "baud" ? got.baud
               : key == "parity" ? got.parity
               : key == "databits" ? got.dataBits
                                   : got.stopBits;
  EXPECT_EQ(value, c.fallback);
  // The field under test was compared above; this line comes after it because it overwrites the
  // stop bits. What remains shows that one odd value leaves the other fields at their defaults.
  got.stopBits = expected.stopBits;  // not every link reads it
  EXPECT_EQ(got, expected);

  // Stops the test here when nothing was shown, since the next lines index the first message.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].find(std::string("\"") + section + "\""), std::string::npos) << messages.shown[0];
  EXPECT_NE(messages.shown[0].find(std::string("\"") + c.key + "\""), std::string::npos) << messages.shown[0];
}

// Many rows sit just outside an accepted range: parity -1 and 5 around 0 to 4, data bits 4 and 9
// around 5 to 8, stop code 3 above 2. The baud 4294967296 is 2 to the 32nd, which would turn into
// 0 if cut to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Values, OddStoredValue,
    ::testing::Values(OddCase{Link::Output, "port", "9", 2}, OddCase{Link::Output, "port", "0", 2},
                      OddCase{Link::Output, "port", "COM3", 2}, OddCase{Link::Ascii, "port", "", 1},
                      OddCase{Link::Ascii, "port", "99999999999999", 1}, OddCase{Link::Output, "baud", "fast", 9600},
                      OddCase{Link::Output, "baud", "0", 9600}, OddCase{Link::Ascii, "baud", "-9600", 9600},
                      OddCase{Link::L21Serial, "baud", "1200.5", 1200},
                      OddCase{Link::L21Serial, "baud", "4294967296", 1200},
                      OddCase{Link::L21Serial, "parity", "5", 1}, OddCase{Link::Output, "parity", "-1", 0},
                      OddCase{Link::L21Serial, "databits", "4", 7}, OddCase{Link::Ascii, "databits", "9", 8},
                      OddCase{Link::L21Serial, "stopbits", "3", 0}, OddCase{Link::L21Serial, "stopbits", "one", 0}),
    [](const auto& info) {
      // The index keeps names apart when rows share link and key: the first two become
      // DWPort_port_0 and DWPort_port_1.
      return std::string(linkInfo(info.param.link).section) + "_" + info.param.key + "_" + std::to_string(info.index);
    });

TEST(PortSettings, SeveralOddValuesGiveOneMessageNamingEach) {
  core::MemorySettingsStore store;
  store.set("L21Port", "port", "12");
  store.set("L21Port", "databits", "x");
  // Stop bits are stored as a code, not as the printed count, so "1.5" is odd here although
  // describeSettings can print it.
  store.set("L21Port", "stopbits", "1.5");
  forms::testing::FakeMessages messages;
  FakeSerialPort port;
  loadPortSettings(store, messages, Link::L21Serial, port);
  ASSERT_EQ(messages.shown.size(), 1u);
  for (const char* key : {"\"port\"", "\"databits\"", "\"stopbits\""})
    EXPECT_NE(messages.shown[0].find(key), std::string::npos) << key;
  EXPECT_EQ(settingsOf(port), (SerialSettings{1, 1200, 1, 7, 0}));
  // A second load reports again: once per load.
  loadPortSettings(store, messages, Link::L21Serial, port);
  EXPECT_EQ(messages.shown.size(), 2u);
}

TEST(PortSettings, StopBitsOfOutputAndAsciiLinksAreNeverRead) {
  core::MemorySettingsStore store;
  // The same kind of text under L21Port would bring a message; for this link the load returns true
  // and stays silent.
  store.set("DWPort", "stopbits", "junk");
  forms::testing::FakeMessages messages;
  FakeSerialPort port(2);
  EXPECT_TRUE(loadPortSettings(store, messages, Link::Output, port));
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace k21::serial
