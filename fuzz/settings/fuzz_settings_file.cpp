// Any bytes as the settings file: the store reads it, a few values are
// changed, the file is saved and read again. The values set read back as
// set, every other value reads back as before, every line without "=" (the
// comments, sections and skipped lines) is still in the file, and the file
// written grows at most in proportion to what it was and what was set.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/qt_settings_store.h"
#include "platform/qt_text.h"

namespace {

using k21::platform::QtSettingsStore;

const std::string kAbsent = "\x01(absent)\x01";

const QString& filePath() {
  static const QString path = [] {
    // In memory when the system has such a folder: every save syncs to the disk.
    std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    folder += "/k21-fuzz-settings-XXXXXX";
    if (!::mkdtemp(folder.data())) std::abort();
    return QString::fromLocal8Bit(folder.c_str()) + QStringLiteral("/settings.ini");
  }();
  return path;
}

void writeFile(std::string_view bytes) {
  std::ofstream out(filePath().toStdString(), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  K21_FUZZ_CHECK(out.good());
}

std::string readFile() {
  std::ifstream in(filePath().toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The file's lines as bytes (LF ends, a UTF-8 byte-order mark off), without
// the CRs that end them: a lone CR at the end of a file's last line becomes
// part of the CRLF the line is saved with.
std::vector<std::string> linesOf(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

using Key = std::pair<std::string, std::string>;

// Keys to ask for: a rough reading of the file's key=value lines (the
// store's answer for each is what counts, found or not) and a few fixed ones.
std::set<Key> probes(const std::vector<std::string>& lines) {
  std::set<Key> keys{{"General", "Port"}, {"General", "k"}, {"Fuzz", "k"}};
  std::string section = "General";
  for (const std::string& raw : lines) {
    const std::string_view t = trim(raw);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      section = std::string(trim(t.substr(1, t.size() - 2)));
    } else if (const std::size_t eq = t.find('='); eq != std::string_view::npos && eq > 0) {
      keys.insert({section, std::string(trim(t.substr(0, eq)))});
    }
    if (keys.size() > 64) break;
  }
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  writeFile(in);
  const std::vector<std::string> lines = linesOf(in);
  const std::set<Key> keys = probes(lines);

  QtSettingsStore first(filePath());
  const bool damaged = in.find('\0') != std::string_view::npos;
  K21_FUZZ_CHECK(first.readable() == !damaged);
  K21_FUZZ_CHECK(first.skippedLines().size() <= lines.size());

  std::vector<std::pair<Key, std::string>> before;
  for (const Key& k : keys) before.push_back({k, first.get(k.first, k.second, kAbsent)});

  // Values to set: the last bytes of the input (any bytes, newlines and
  // quotes too), a plain one, and a new value for the first key found.
  const std::string tail(in.substr(in.size() > 24 ? in.size() - 24 : 0));
  std::vector<std::pair<Key, std::string>> sets{{{"General", "FuzzNew"}, tail},
                                                {{"FuzzSection", "Key"}, "plain value"}};
  for (const auto& [k, v] : before)
    if (v != kAbsent && k != Key{"General", "FuzzNew"} && k != Key{"FuzzSection", "Key"}) {
      sets.push_back({k, " " + tail + "\"\\x41"});
      break;
    }
  std::size_t setBytes = 0;
  for (const auto& [k, v] : sets) {
    first.set(k.first, k.second, v);
    K21_FUZZ_CHECK(first.get(k.first, k.second, kAbsent) == v);
    setBytes += k.first.size() + k.second.size() + v.size();
  }

  const bool saved = first.flush();
  const std::string out = readFile();
  if (damaged) {
    // A damaged file is never overwritten.
    K21_FUZZ_CHECK(!saved);
    K21_FUZZ_CHECK(out == in);
    return 0;
  }
  K21_FUZZ_CHECK(saved);
  // Each byte can become an escape ("\x01" and quotes) or a UTF-8 sequence.
  K21_FUZZ_CHECK(out.size() <= 8 * (in.size() + setBytes) + 256);

  QtSettingsStore second(filePath());
  K21_FUZZ_CHECK(second.readable());
  for (const auto& [k, v] : sets) K21_FUZZ_CHECK(second.get(k.first, k.second, kAbsent) == v);
  for (const auto& [k, v] : before) {
    bool changed = false;
    for (const auto& s : sets) changed = changed || s.first == k;
    if (!changed) K21_FUZZ_CHECK(second.get(k.first, k.second, kAbsent) == v);
  }
  K21_FUZZ_CHECK(second.skippedLines().size() == first.skippedLines().size());

  // Lines without "=" are never settings: they stay as they were, or as
  // the same 1252 text in UTF-8 when a 1252 file had to become UTF-8.
  const std::vector<std::string> written = linesOf(out);
  const std::set<std::string> outLines(written.begin(), written.end());
  for (const std::string& l : lines)
    if (l.find('=') == std::string::npos)
      K21_FUZZ_CHECK(outLines.count(l) > 0 || outLines.count(k21::platform::fromCp1252(l).toStdString()) > 0);
  return 0;
}
