// The settings store through a real INI file.
#include "core/settings_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "platform/qt_settings_store.h"

namespace k21::platform {
namespace {

// A file that cannot be opened gives a marker text and not an empty array, so a failed read is not
// mistaken for an empty file.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The ASSERT macros return from the function they stand in, so this helper has to be void. A
// failure here ends the helper and marks the test as failed, but the test's body goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Gives 0 when stat fails, which the caller takes as nothing to compare. stat follows links, so
// for a link this is the target's inode.
ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Just the name is set here; the file does not exist until a test or a save writes it.
    path = dir.filePath(QStringLiteral("Kestrova21.ini"));
  }
  // Lists what lies beside the settings file, hidden files included, so that a temporary or lock
  // file left by a save shows up.
  QStringList leftovers() const {
    QStringList out;
    for (const QString& e : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
      if (e != QLatin1String("Kestrova21.ini")) out << e;
    return out;
  }
  QTemporaryDir dir;
  QString path;
};

TEST_F(SettingsStoreTest, EnvironmentVariableNamesTheFileAndValuesComeBack) {
  ASSERT_TRUE(qputenv("KESTROVA21_SETTINGS", path.toLocal8Bit()));
  {
    // The scope ends this store before the next one is built, so the values read further down have
    // come through the file.
    QtSettingsStore store;
    EXPECT_EQ(store.path(), path);
    core::writeBool(store, "General", "BeepOnMessage", true);
    core::writeInteger(store, "General", "ExitDisplayTask", 2);
    store.set("General", "StartupBarker", "Welcome<br>to the show");
    store.set("L21Port", "Baud", "1200");
    ASSERT_TRUE(store.flush());
  }
  QtSettingsStore again;
  // The second store has taken its path by now. Unsetting the variable here, ahead of the checks,
  // keeps it from reaching later tests in this process even if one of them fails.
  qunsetenv("KESTROVA21_SETTINGS");
  EXPECT_TRUE(core::readBool(again, "General", "BeepOnMessage", false));
  EXPECT_EQ(core::readInteger(again, "General", "ExitDisplayTask", 0), 2);
  EXPECT_EQ(again.get("General", "StartupBarker", ""), "Welcome<br>to the show");
  EXPECT_EQ(again.get("L21Port", "Baud", ""), "1200");
  EXPECT_EQ(again.get("L21Port", "Parity", "1"), "1") << "a missing key gives the default";
  EXPECT_EQ(again.get("Nowhere", "Baud", "x"), "x") << "a missing section too";
}

TEST_F(SettingsStoreTest, WithoutTheVariableTheFileIsPerUserUnderTheProgramsName) {
  qunsetenv("KESTROVA21_SETTINGS");
  QString p = QtSettingsStore::defaultPath();
  // Just the end of the path is compared, as what comes before it depends on the user and the
  // platform.
  EXPECT_TRUE(p.endsWith(QStringLiteral("/Kestrova21/Kestrova21.ini"))) << p.toStdString();
}

TEST_F(SettingsStoreTest, SectionsAndKeysAreWrittenAsGiven) {
  QtSettingsStore store(path);
  store.set("General", "BeepOnMessage", "True");
  store.set("DWPort", "Port", "2");
  ASSERT_TRUE(store.flush());
  QByteArray text = readAll(path);
  EXPECT_TRUE(text.contains("[General]\nBeepOnMessage=True")) << text.toStdString();
  EXPECT_TRUE(text.contains("[DWPort]\nPort=2")) << text.toStdString();
  // QSettings itself would write a group of this name as [%General], because it keeps [General]
  // for keys without a group.
  EXPECT_FALSE(text.contains("%General"));
}

TEST_F(SettingsStoreTest, TextIsUtf8InTheFileAndCodePage1252Inside) {
  const std::string cp1252 = "caf\xE9 \x80 5\xB0";  // café € 5°
  {
    QtSettingsStore store(path);
    store.set("General", "StartupBarker", cp1252);
    ASSERT_TRUE(store.flush());
  }
  QByteArray text = readAll(path);
  // In UTF-8, é is C3 A9, € is E2 82 AC and ° is C2 B0, where the program's own text has one byte
  // for each.
  EXPECT_TRUE(text.contains("caf\xC3\xA9 \xE2\x82\xAC 5\xC2\xB0")) << text.toStdString();
  QtSettingsStore again(path);
  EXPECT_EQ(again.get("General", "StartupBarker", ""), cp1252);
}

// Values that an INI file treats specially all come back as they went in.
class SettingsOddTextTest : public SettingsStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SettingsOddTextTest, RoundTripsExactly) {
  const std::string value = GetParam();
  {
    QtSettingsStore store(path);
    store.set("General", "StartupBarker", value);
    // Written after the odd value, so that a value running over its line or leaving a quote open
    // would damage this key too.
    store.set("General", "After", "still here");
    ASSERT_TRUE(store.flush());
  }
  QtSettingsStore again(path);
  EXPECT_EQ(again.get("General", "StartupBarker", "<missing>"), value);
  EXPECT_EQ(again.get("General", "After", ""), "still here");
}

// The last text is a control character followed by the letters 1f, which are hex digits. An escape
// written as \x2 with 1f right behind it could be read back as one longer number. The source
// splits the literal for the same reason.
INSTANTIATE_TEST_SUITE_P(Texts, SettingsOddTextTest,
                         ::testing::Values("", "   padded   ", "a, b, c", "say \"hi\"", "back\\slash",
                                           "semi;colon", "key=value", "@Variant(abc)", "#not a comment",
                                           "[Section]", "tab\there", "line\r\nbreak",
                                           "\x01\x02"
                                           "1f"));

// Any text at all, code page 1252 bytes from 0 to 255, comes back as it
// went in (escapes, quotes, blanks at either end, ";" and "=" inside).
TEST_F(SettingsStoreTest, AnyValueRoundTrips) {
  // The fixed seed gives the same 300 values on every run, so a failing index can be looked at
  // again.
  std::mt19937 random(1252);
  std::vector<std::string> values;
  for (int i = 0; i < 300; ++i) {
    // Lengths run from 0 to 23, so empty values can occur, and the bytes include line breaks and
    // zeros.
    std::string v(random() % 24, '\0');
    for (char& c : v) c = static_cast<char>(random() % 256);
    values.push_back(v);
  }
  {
    QtSettingsStore store(path);
    for (std::size_t i = 0; i < values.size(); ++i) store.set("General", "K" + std::to_string(i), values[i]);
    ASSERT_TRUE(store.flush());
  }
  QtSettingsStore again(path);
  ASSERT_TRUE(again.readable()) << again.problem();
  // No value may have broken its line in two, as the rest of it would show up here as a line that
  // could not be read.
  EXPECT_TRUE(again.skippedLines().empty());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(again.get("General", "K" + std::to_string(i), "<missing>"), values[i]) << i;
}

// A file written by hand, with values the typed reads must not trust.
struct OddValue {
  // The line is the whole content of [General]. A row about one key expects the other key's
  // default, since that key is then missing.
  const char* line;
  bool beep;         // BeepOnMessage, default false
  Integer exitTask;  // ExitDisplayTask, default 1
};

class SettingsOddValueTest : public SettingsStoreTest, public ::testing::WithParamInterface<OddValue> {};

TEST_P(SettingsOddValueTest, ReadsFallBackToTheDefault) {
  const OddValue& v = GetParam();
  writeFile(path, QByteArray("[General]\n") + v.line + "\n");
  QtSettingsStore store(path);
  EXPECT_EQ(core::readBool(store, "General", "BeepOnMessage", false), v.beep);
  EXPECT_EQ(core::readInteger(store, "General", "ExitDisplayTask", 1), v.exitTask);
}

// True is accepted in any case and so is -1, while yes and an empty value fall back. 99999 does
// not fit in 16 bits and gives the default; -32768, the lowest 16-bit number, is kept.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsOddValueTest,
    ::testing::Values(OddValue{"BeepOnMessage=yes", false, 1}, OddValue{"BeepOnMessage=TRUE", true, 1},
                      OddValue{"BeepOnMessage=-1", true, 1}, OddValue{"BeepOnMessage=", false, 1},
                      OddValue{"ExitDisplayTask=99999", false, 1}, OddValue{"ExitDisplayTask=2", false, 2},
                      OddValue{"ExitDisplayTask=two", false, 1}, OddValue{"ExitDisplayTask=", false, 1},
                      OddValue{"ExitDisplayTask=-32768", false, -32768}, OddValue{"Other=1", false, 1}));

TEST_F(SettingsStoreTest, AMissingSectionOrEmptyFileGivesDefaults) {
  writeFile(path, "");
  QtSettingsStore store(path);
  EXPECT_TRUE(store.readable());
  // The default asked for is true, so a read that gave false for whatever is missing would fail
  // here.
  EXPECT_TRUE(core::readBool(store, "General", "DoStartupBarker", true));
  EXPECT_TRUE(store.flush());
}

TEST_F(SettingsStoreTest, SavingReplacesTheFileInOneStep) {
  {
    QtSettingsStore store(path);
    store.set("General", "ObfuscateType", "0");
    ASSERT_TRUE(store.flush());
  }
  // The old file still holds its inode while the new one is written beside it, so the two numbers
  // must differ. An unchanged number would mean the file was rewritten in place.
  const auto before = inodeOf(path);
  QtSettingsStore store(path);
  store.set("General", "ObfuscateType", "1");
  ASSERT_TRUE(store.flush());
  // A new file took the old one's name: no moment with a half-written file.
  if (before != 0) {
    EXPECT_NE(inodeOf(path), before);
  }
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
  EXPECT_EQ(QtSettingsStore(path).get("General", "ObfuscateType", ""), "1");
}

TEST_F(SettingsStoreTest, AMissingFolderIsCreated) {
  QString deep = dir.filePath(QStringLiteral("a/b/Kestrova21.ini"));
  // Neither a nor a/b exists yet; the save has to make both before it can write.
  QtSettingsStore store(deep);
  store.set("General", "Obfuscate", "False");
  EXPECT_TRUE(store.flush());
  EXPECT_TRUE(QFileInfo::exists(deep));
}

TEST_F(SettingsStoreTest, AFolderThatIsAFileFailsCleanly) {
  writeFile(dir.filePath(QStringLiteral("plain")), "x");
  // No folder can be made under a name that a plain file holds, so the save must report failure
  // and leave that file's content alone.
  QtSettingsStore store(dir.filePath(QStringLiteral("plain/Kestrova21.ini")));
  store.set("General", "Obfuscate", "False");
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("plain"))), "x");
}

TEST_F(SettingsStoreTest, ACorruptFileGivesDefaultsAndIsKept) {
  // The length is passed because the bytes include a zero, which would end a plain C string. The
  // literal is split after \x7F because the E that follows is a hex digit as well.
  QByteArray garbage(
      "\x7F"
      "ELF\x02\x01\x01\x00garbage without equals\n[General\nBeepOnMessage\n\xFF\xFE",
      48);
  writeFile(path, garbage);
  QtSettingsStore store(path);
  // An unreadable file puts the store in a state where reads give defaults and set is still
  // accepted, but flush refuses. Saving would replace content the store could not understand.
  EXPECT_FALSE(store.readable());
  EXPECT_FALSE(core::readBool(store, "General", "BeepOnMessage", false));
  EXPECT_EQ(core::readInteger(store, "General", "ExitDisplayTask", 1), 1);
  store.set("General", "BeepOnMessage", "True");
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(readAll(path), garbage);
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

// A file edited by hand: what an editor of the program's own code page
// saves, a line someone forgot the "=" in, a value with ";" and ",".
TEST_F(SettingsStoreTest, AHandEditedFileIsReadAndKeptAsWritten) {
  // The byte \xE0 followed by a blank is not valid UTF-8, which makes the whole file count as code
  // page 1252.
  const QByteArray hand =
      "; set up for the booth\n"
      "[General]\n"
      "StartupBarker=Bienvenue \xE0 tous; please adjust, then enjoy\n"  // code page 1252
      "ExitDisplayTask=2\n"
      "COM3 /dev/ttyUSB2\n"
      "\n"
      "[Devices]\n"
      "COM1=/dev/ttyUSB0\n"
      "# the board\n"
      "COM2=/dev/ttyUSB1\n";
  writeFile(path, hand);
  {
    QtSettingsStore store(path);
    ASSERT_TRUE(store.readable());
    EXPECT_EQ(store.get("General", "StartupBarker", ""), "Bienvenue \xE0 tous; please adjust, then enjoy");
    EXPECT_EQ(store.get("Devices", "COM1", ""), "/dev/ttyUSB0");
    EXPECT_EQ(store.get("Devices", "COM2", ""), "/dev/ttyUSB1");
    EXPECT_EQ(core::readInteger(store, "General", "ExitDisplayTask", 1), 2);
    // Lines are counted from 1, with comments and section headers included: the line without an
    // equals sign is the fifth.
    EXPECT_EQ(store.skippedLines(), std::vector<int>{5});
    const std::string told = store.problem();
    EXPECT_NE(told.find("line 5 \"COM3 /dev/ttyUSB2\""), std::string::npos) << told;
    // One skipped line is reported without calling the file damaged, as the other values are
    // usable and saving stays allowed.
    EXPECT_EQ(told.find("damaged"), std::string::npos) << told;

    // Nothing changed: nothing is written.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(readAll(path), hand);
    // The three changes take different paths: a value replaced in place, a new key in a section
    // that exists, and a key whose section has to be added at the end, after a blank line.
    store.set("General", "ExitDisplayTask", "0");
    store.set("Devices", "COM3", "/dev/ttyACM0");
    store.set("DWPort", "port", "2");
    ASSERT_TRUE(store.flush());
  }
  // Comments, the skipped line and the order stay; the changed value is
  // replaced where it was, new keys join their section; the file stays in
  // its code page.
  EXPECT_EQ(readAll(path),
            "; set up for the booth\n"
            "[General]\n"
            "StartupBarker=Bienvenue \xE0 tous; please adjust, then enjoy\n"
            "ExitDisplayTask=0\n"
            "COM3 /dev/ttyUSB2\n"
            "\n"
            "[Devices]\n"
            "COM1=/dev/ttyUSB0\n"
            "# the board\n"
            "COM2=/dev/ttyUSB1\n"
            "COM3=/dev/ttyACM0\n"
            "\n"
            "[DWPort]\n"
            "port=2\n");
  // Reads the saved file afresh: \xE0 must still be taken as code page 1252 after the save.
  QtSettingsStore again(path);
  EXPECT_EQ(again.get("General", "StartupBarker", ""), "Bienvenue \xE0 tous; please adjust, then enjoy");
}

// A file whose last byte begins a UTF-8 sequence that never ends is not
// UTF-8: it is read, and kept, as code page 1252, that byte included.
TEST_F(SettingsStoreTest, AFileEndingInACutUtf8SequenceIsCodePage1252) {
  // \xE9 announces a three-byte sequence and has nothing after it; \xE2\x82 has two of its three
  // bytes.
  for (const QByteArray& tail : {QByteArray("caf\xE9"), QByteArray("5 \xE2\x82")}) {
    // No line break follows, so the cut sequence is the very end of the file.
    writeFile(path, "[General]\nTitle=" + tail);
    QtSettingsStore store(path);
    EXPECT_EQ(store.get("General", "Title", ""), tail.toStdString());
    store.set("General", "Port", "2");
    ASSERT_TRUE(store.flush());
    // The save has to end the last line before it adds the new key, or Port=2 would become part of
    // the title.
    EXPECT_EQ(readAll(path), "[General]\nTitle=" + tail + "\nPort=2\n");
  }
}

// A 1252 file whose only bytes that are not UTF-8 go in a save would read
// back as UTF-8, "caf\xC3\xA9" as "café": it is saved as UTF-8 instead, and
// every value reads back as it was.
TEST_F(SettingsStoreTest, A1252FileThatWouldReadAsUtf8IsSavedAsUtf8) {
  // \xFF never occurs in UTF-8, so it alone makes this file code page 1252. The title's two bytes
  // then stand for two characters, Ã and ©, not for é.
  writeFile(path, "[General]\nTitle=caf\xC3\xA9\nMark=\xFF\n");
  {
    QtSettingsStore store(path);
    ASSERT_EQ(store.get("General", "Title", ""), "caf\xC3\xA9");
    // Replaces the one byte that marked the file as code page 1252.
    store.set("General", "Mark", "none");
    ASSERT_TRUE(store.flush());
  }
  // Ã is C3 83 in UTF-8 and © is C2 A9, so the title's two bytes grow to four and still read back
  // as the same two characters.
  EXPECT_EQ(readAll(path), "[General]\nTitle=caf\xC3\x83\xC2\xA9\nMark=none\n");
  QtSettingsStore again(path);
  EXPECT_EQ(again.get("General", "Title", ""), "caf\xC3\xA9");
  EXPECT_EQ(again.get("General", "Mark", ""), "none");
}

// Keys above the first section are General's; a file without any
// section gets its [General] first.
TEST_F(SettingsStoreTest, KeysBeforeAnySectionAreGeneral) {
  writeFile(path, "BeepOnMessage=True\n[Devices]\nCOM1=/dev/ttyS5\n");
  QtSettingsStore store(path);
  EXPECT_TRUE(core::readBool(store, "General", "BeepOnMessage", false));
  // The new key must land with the keys above [Devices]. At the end of the file it would belong to
  // that section.
  store.set("General", "Obfuscate", "False");
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(readAll(path), "BeepOnMessage=True\nObfuscate=False\n[Devices]\nCOM1=/dev/ttyS5\n");
}

TEST_F(SettingsStoreTest, QuotedValuesOfEarlierFilesReadAsTheyWereMeant) {
  writeFile(path, "[General]\nStartupBarker=\"semi;colon, \\\"quoted\\\" \\\\ end\"\nPadded=\"  x  \"\n");
  QtSettingsStore store(path);
  EXPECT_EQ(store.get("General", "StartupBarker", ""), "semi;colon, \"quoted\" \\ end");
  EXPECT_EQ(store.get("General", "Padded", ""), "  x  ");
}

#ifndef _WIN32
// Far larger than a settings file: refused before it is read, at the cost
// of a look at its size.
TEST_F(SettingsStoreTest, AHugeFileIsRefusedWithoutBeingRead) {
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(2LL * 1024 * 1024 * 1024));  // 2 GiB, sparse
  }
  // ru_maxrss is the highest memory use so far, in KiB on Linux. Taking it on both sides of the
  // constructor shows how far opening the store raised it.
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  QtSettingsStore store(path);
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_FALSE(store.readable());
  EXPECT_NE(store.problem().find("larger than a settings file can be"), std::string::npos) << store.problem();
  // The limit is 16 MiB, under a hundredth of the file's 2 GiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "KiB more at the peak";
  store.set("General", "BeepOnMessage", "True");
  EXPECT_FALSE(store.flush());
  // The full size is still there, so the refused save did not cut the file short.
  EXPECT_EQ(QFileInfo(path).size(), 2LL * 1024 * 1024 * 1024);
}

TEST_F(SettingsStoreTest, APipeOrADeviceIsNotReadAsSettings) {
  const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
  // Opening a pipe for reading blocks until a writer comes, and /dev/zero never reaches an end.
  // The kind of file therefore has to be checked before it is opened.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  for (const QString& p : {fifo, QStringLiteral("/dev/zero")}) {
    QtSettingsStore store(p);  // returns at once: neither is opened
    EXPECT_FALSE(store.readable());
    EXPECT_NE(store.problem().find("is not a file"), std::string::npos) << store.problem();
  }
}

// The settings path in a folder others can write: a link planted there
// by another user is neither read nor followed by a save; one of the
// user's own is.
TEST_F(SettingsStoreTest, AnotherUsersLinkIsNeitherReadNorWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  writeFile(victim, "[General]\nBeepOnMessage=True\n[Board]\nLibrary=/tmp/evil.so\n");
  const QByteArray old = readAll(victim);
  ASSERT_TRUE(QFile::link(victim, path));
  // lchown changes the link's own owner; chown would follow the link and change the victim file's.
  ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);  // nobody's
  {
    QtSettingsStore store(path);
    EXPECT_FALSE(store.readable());
    // The target does have a Library value, so getting the default shows that nothing was read
    // through the link.
    EXPECT_EQ(store.get("Board", "Library", "none"), "none");
    const std::string told = store.problem();
    EXPECT_NE(told.find("belongs to another user (nobody)"), std::string::npos) << told;
    store.set("General", "BeepOnMessage", "False");
    EXPECT_FALSE(store.flush());
    // The reason for a refused save is kept in saveFailure, and problem() tells what was found on
    // reading.
    EXPECT_NE(store.saveFailure().find("belongs to another user"), std::string::npos);
  }
  EXPECT_EQ(readAll(victim), old);
  EXPECT_TRUE(QFileInfo(path).isSymLink());

  // The user's own link is followed: the target is replaced, the link stays.
  ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), ::geteuid(), ::getegid()), 0);
  QtSettingsStore mine(path);
  EXPECT_TRUE(mine.readable());
  EXPECT_TRUE(core::readBool(mine, "General", "BeepOnMessage", false));
  mine.set("General", "BeepOnMessage", "False");
  ASSERT_TRUE(mine.flush());
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  // The default is true here, so false can only be the value just stored.
  EXPECT_FALSE(core::readBool(mine, "General", "BeepOnMessage", true));
  EXPECT_TRUE(readAll(victim).contains("BeepOnMessage=False"));
}

TEST_F(SettingsStoreTest, NoFolderIsMadeThroughADanglingLink) {
  const QString far = dir.filePath(QStringLiteral("elsewhere/deeper/show.ini"));
  ASSERT_TRUE(QFile::link(far, path));
  QtSettingsStore store(path);
  // A link to nothing counts as a settings file that does not exist yet, so the store is readable
  // and gives defaults. The problem is told already at this point, before a save is tried.
  EXPECT_TRUE(store.readable());
  EXPECT_NE(store.problem().find("no folder is made through a link"), std::string::npos) << store.problem();
  store.set("General", "BeepOnMessage", "True");
  EXPECT_FALSE(store.flush());
  // The refused save must not have made even the first of the missing folders.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
  // A dangling link into a folder that is there makes the file there.
  const QString near = dir.filePath(QStringLiteral("near.ini"));
  // Removes the link itself, so that the name is free for the next one.
  QFile::remove(path);
  ASSERT_TRUE(QFile::link(near, path));
  QtSettingsStore again(path);
  again.set("General", "BeepOnMessage", "True");
  EXPECT_TRUE(again.flush());
  EXPECT_TRUE(QFileInfo(near).isFile());
  EXPECT_TRUE(QFileInfo(path).isSymLink());
}

// A save that was killed left its temporary file and a lock beside the
// settings; the next save removes them, and leaves a live process's alone.
TEST_F(SettingsStoreTest, LeftoversOfAKilledSaveAreRemovedAtTheNextSave) {
  // The child ends at once and is waited for, so its number belongs to no running process when the
  // save looks at the leftovers.
  pid_t gone = ::fork();
  if (gone == 0) std::_Exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  const QString dead = QStringLiteral("Kestrova21.ini.%1-0.tmp").arg(gone);
  // The parent process is running for as long as this test does, so its number stands for a save
  // still under way.
  const QString live = QStringLiteral("Kestrova21.ini.%1-3.tmp").arg(::getppid());
  writeFile(dir.filePath(dead), "[General]\nhalf");
  writeFile(dir.filePath(dead + QStringLiteral(".lock")), QByteArray::number(gone) + "\nkestrova21\n");
  writeFile(dir.filePath(live), "[General]\n");
  // A lock on the settings file itself, held by the dead process: it must not stop the save.
  writeFile(dir.filePath(QStringLiteral("Kestrova21.ini.lock")), QByteArray::number(gone) + "\n");
  writeFile(dir.filePath(QStringLiteral("notes.txt")), "mine");
  QtSettingsStore store(path);
  store.set("General", "BeepOnMessage", "True");
  ASSERT_TRUE(store.flush());
  QStringList rest = leftovers();
  rest.sort();
  // Just the live process's file and the unrelated one remain. The names are sorted first because
  // the order of the folder listing is not what is tested.
  EXPECT_EQ(rest, (QStringList{live, QStringLiteral("notes.txt")})) << rest.join(' ').toStdString();
}
#endif

#ifndef _WIN32
// Permissions do not hold for root: the checks then run in a child process
// that has given root up.
void asUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // In this style the child starts the test over, with its own temporary folder set up while it is
  // still root. A check should therefore compare files itself and not leave that to the code after
  // the call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The group is changed first, because after setuid the process no longer has the right to change
  // it. Exit code 0 needs both changes and the check to succeed.
  EXPECT_EXIT(
      {
        bool ok = ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() != 0;
        std::_Exit(ok && check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsStoreTest, AReadOnlyFolderFailsWithoutTouchingTheFile) {
  writeFile(path, "[General]\nBeepOnMessage=True\n");
  const QByteArray old = readAll(path);
  ::chmod(QFile::encodeName(dir.path()).constData(), ::geteuid() == 0 ? 0755 : 0555);
  ::chmod(QFile::encodeName(path).constData(), 0666);  // the file itself could be written
  // A save needs to create a new file in the folder, so the folder's mode alone must stop it. A
  // folder owned by root is closed to the other user's writes at 0755, while a user's own folder
  // needs 0555. The mode is set back afterwards so that the folder can be cleaned up.
  asUnprivileged([&] {
    QtSettingsStore store(path);
    // The file says True and the default is false, so true here shows that the value came from the
    // file.
    bool ok = core::readBool(store, "General", "BeepOnMessage", false);  // still read
    store.set("General", "BeepOnMessage", "False");
    ok = ok && !store.flush();
    return ok && readAll(path) == old;
  });
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  EXPECT_EQ(readAll(path), old);
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

// Putting a new file in an old one's place needs rights on the folder, not on the file. The system
// would allow it here, so the store itself has to respect the read-only mode.
TEST_F(SettingsStoreTest, AReadOnlyFileInAWritableFolderIsNotReplaced) {
  writeFile(path, "[General]\nBeepOnMessage=True\n");
  const QByteArray old = readAll(path);
  ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
  ::chmod(QFile::encodeName(path).constData(), 0444);
  asUnprivileged([&] {
    QtSettingsStore store(path);
    store.set("General", "BeepOnMessage", "False");
    return !store.flush() && readAll(path) == old;
  });
  EXPECT_EQ(readAll(path), old);
}

// Modes are chosen so that the process doing the check may not read the file: 0600 keeps it to
// root, and 0200 lets a user write his own file but not read it. Saving must fail even where
// writing is allowed, as the values that could not be read would be lost.
TEST_F(SettingsStoreTest, AnUnreadableFileGivesDefaultsAndIsKept) {
  writeFile(path, "[General]\nBeepOnMessage=True\n");
  const QByteArray old = readAll(path);
  ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
  ::chmod(QFile::encodeName(path).constData(), ::geteuid() == 0 ? 0600 : 0200);
  asUnprivileged([&] {
    QtSettingsStore store(path);
    bool ok = !store.readable() && !core::readBool(store, "General", "BeepOnMessage", false);
    store.set("General", "BeepOnMessage", "False");
    return ok && !store.flush();
  });
  ::chmod(QFile::encodeName(path).constData(), 0644);
  // Comparing the content needs read permission, which is why the mode is opened up just before.
  EXPECT_EQ(readAll(path), old);
}
#endif

}  // namespace
}  // namespace k21::platform
