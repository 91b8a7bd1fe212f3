// The settings store through a real INI file.
#include "core/settings_store.h"

#include <gtest/gtest.h>
#ifndef _WIN32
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
#include <string>

#include "platform/qt_settings_store.h"

namespace k21::platform {
namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("Kestrova21.ini"));
  }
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
    QtSettingsStore store;
    EXPECT_EQ(store.path(), path);
    core::writeBool(store, "General", "BeepOnMessage", true);
    core::writeInteger(store, "General", "ExitDisplayTask", 2);
    store.set("General", "StartupBarker", "Welcome<br>to the show");
    store.set("L21Port", "Baud", "1200");
    ASSERT_TRUE(store.flush());
  }
  QtSettingsStore again;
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
    store.set("General", "After", "still here");
    ASSERT_TRUE(store.flush());
  }
  QtSettingsStore again(path);
  EXPECT_EQ(again.get("General", "StartupBarker", "<missing>"), value);
  EXPECT_EQ(again.get("General", "After", ""), "still here");
}

INSTANTIATE_TEST_SUITE_P(Texts, SettingsOddTextTest,
                         ::testing::Values("", "   padded   ", "a, b, c", "say \"hi\"", "back\\slash",
                                           "semi;colon", "key=value", "@Variant(abc)", "#not a comment",
                                           "[Section]", "tab\there", "line\r\nbreak",
                                           "\x01\x02"
                                           "1f"));

// A file written by hand, with values the typed reads must not trust.
struct OddValue {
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
  EXPECT_TRUE(core::readBool(store, "General", "DoStartupBarker", true));
  EXPECT_TRUE(store.flush());
}

TEST_F(SettingsStoreTest, SavingReplacesTheFileInOneStep) {
  {
    QtSettingsStore store(path);
    store.set("General", "ObfuscateType", "0");
    ASSERT_TRUE(store.flush());
  }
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
  QtSettingsStore store(deep);
  store.set("General", "Obfuscate", "False");
  EXPECT_TRUE(store.flush());
  EXPECT_TRUE(QFileInfo::exists(deep));
}

TEST_F(SettingsStoreTest, AFolderThatIsAFileFailsCleanly) {
  writeFile(dir.filePath(QStringLiteral("plain")), "x");
  QtSettingsStore store(dir.filePath(QStringLiteral("plain/Kestrova21.ini")));
  store.set("General", "Obfuscate", "False");
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(readAll(dir.filePath(QStringLiteral("plain"))), "x");
}

TEST_F(SettingsStoreTest, ACorruptFileGivesDefaultsAndIsKept) {
  QByteArray garbage(
      "\x7F"
      "ELF\x02\x01\x01\x00garbage without equals\n[General\nBeepOnMessage\n\xFF\xFE",
      48);
  writeFile(path, garbage);
  QtSettingsStore store(path);
  EXPECT_FALSE(store.readable());
  EXPECT_FALSE(core::readBool(store, "General", "BeepOnMessage", false));
  EXPECT_EQ(core::readInteger(store, "General", "ExitDisplayTask", 1), 1);
  store.set("General", "BeepOnMessage", "True");
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(readAll(path), garbage);
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

#ifndef _WIN32
// Permissions do not hold for root: the checks then run in a child process
// that has given root up.
void asUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
  asUnprivileged([&] {
    QtSettingsStore store(path);
    bool ok = core::readBool(store, "General", "BeepOnMessage", false);  // still read
    store.set("General", "BeepOnMessage", "False");
    ok = ok && !store.flush();
    return ok && readAll(path) == old;
  });
  ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
  EXPECT_EQ(readAll(path), old);
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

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
  EXPECT_EQ(readAll(path), old);
}
#endif

}  // namespace
}  // namespace k21::platform
