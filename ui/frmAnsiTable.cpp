/*
 * Reads an RTF file from the current folder and shows it, colour run by colour run, in a pane that
 * fills the window. showTable puts the window up first and then calls loadFile, which passes the
 * bytes from readWholeFile to readRtf; a failure at either stage becomes a message in the pane.
 * Paths are held as UTF-8 and converted only at the edges, by nativePath for the file system and
 * by utf8ToCp1252 for the pane's text.
 */
#include "ui/frmAnsiTable.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ui/rtf_reader.h"

namespace k21::ui {

namespace {
constexpr int kClientWidth = 6600;
constexpr int kClientHeight = 7200;
constexpr int kFrameWidth = 120;
constexpr int kFrameHeight = 450;
// Larger files are no character table; they are not read into memory.
constexpr std::uintmax_t kMaxFileBytes = 4u << 20;

std::filesystem::path nativePath(const std::string& utf8) {
  // The char8_t string makes the constructor read the bytes as UTF-8; a plain std::string would be
  // taken in the native narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
#if defined(_WIN32)
  constexpr char kSep = '\\';
#else
  constexpr char kSep = '/';
#endif
  if (folder.empty()) return name;
  char last = folder.back();
  // '/' counts on Windows too, so a folder "C:/x/" gets no second separator.
  if (last == '/' || last == kSep) return folder + name;
  return folder + kSep + name;
}

bool readWholeFile(const std::string& utf8Path, std::string& out) {
  std::error_code ec;
  auto p = nativePath(utf8Path);
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  auto size = std::filesystem::file_size(p, ec);
  // Exactly 4194304 bytes still pass.
  if (ec || size > kMaxFileBytes) return false;
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

frmAnsiTable::frmAnsiTable(core::Nox& nox) : Form(nox.env(), "frmAnsiTable", "Ascii") {
  setScaleSize(kClientWidth, kClientHeight);
  setGeometry({1200, 600, kClientWidth + kFrameWidth, kClientHeight + kFrameHeight});
  rtbAnsi.setGeometry({0, 0, kClientWidth, kClientHeight});
  rtbAnsi.setFont({"Courier New", 10});
  onResize = [this] { Form_Resize(); };
  rtbAnsi.onClick = [this] { unload(); };
}

void frmAnsiTable::Form_Resize() {
  // The pane fills the client area: the outer size less the designed frame.
  rtbAnsi.setGeometry({0, 0, std::max(0, width() - kFrameWidth), std::max(0, height() - kFrameHeight)});
}

void frmAnsiTable::showTable() {
  // Must be read before show(), which changes the answer.
  bool wasShown = visible();
  show(forms::ShowMode::Modeless);
  if (wasShown) bringToFront();
  loadFile(joinPath(env().process.currentFolder(), kFileName));
}

void frmAnsiTable::loadFile(const std::string& path) {
  std::string bytes;
  if (!readWholeFile(path, bytes)) {
    rtbAnsi.setText("The character table could not be shown: there is no readable file " + utf8ToCp1252(path) +
                    ".");
    return;
  }
  RtfDocument doc = readRtf(bytes);
  if (!doc.ok) {
    rtbAnsi.setText("The character table could not be shown: " + utf8ToCp1252(path) +
                    " is not a rich text (RTF) file.");
    return;
  }
  rtbAnsi.setText({});
  rtbAnsi.caretToEnd();
  for (const RtfRun& r : doc.runs) {
    // The colour applies to text inserted after it, so it is set before each run.
    rtbAnsi.setInsertColor(r.color);
    rtbAnsi.insertAtCaret(doc.text.substr(r.start, r.length));
  }
  // Back to the top, since the insertions leave the caret at the end.
  rtbAnsi.setCaret(0);
  rtbAnsi.setInsertColor(forms::kBlack);
}

}  // namespace k21::ui
