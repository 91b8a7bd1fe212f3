// The preferences of section "General": read at start-up, written at
// shut-down, by the preferences window and when an input filter is chosen,
// and the startup caption's split into board lines.
#include "core/nox.h"

#include <cstdio>

namespace k21::core {
namespace {

constexpr char kGeneral[] = "General";
constexpr char kBeepOnMessage[] = "BeepOnMessage";
constexpr char kDoStartupBarker[] = "DoStartupBarker";
constexpr char kStartupBarker[] = "StartupBarker";
constexpr char kExitDisplayTask[] = "ExitDisplayTask";
constexpr char kObfuscate[] = "Obfuscate";
constexpr char kObfuscateType[] = "ObfuscateType";
constexpr char kInputFilterType[] = "InputFilterType";

constexpr char kDefaultStartupBarker[] =
    "Welcome to Mirrorscape Captions.<br>Please adjust your reflector.<br>The feature will start shortly.";
constexpr char kLineBreak[] = "<br>";

}  // namespace

void Nox::loadSettings() {
  // A value that cannot be read as its type counts as missing.
  st_.BeepOnMessage = readBool(settings_, kGeneral, kBeepOnMessage, false);
  st_.DoStartupBarker = readBool(settings_, kGeneral, kDoStartupBarker, true);
  st_.StartupBarker = settings_.get(kGeneral, kStartupBarker, kDefaultStartupBarker);
  st_.ExitDisplayTask = readInteger(settings_, kGeneral, kExitDisplayTask, 1);
  st_.Obfuscate = readBool(settings_, kGeneral, kObfuscate, false);
  st_.ObfuscateType = readInteger(settings_, kGeneral, kObfuscateType, 0);
  st_.InputFilterType = readInteger(settings_, kGeneral, kInputFilterType, 1);
  splitStartupBarker();
  settingsLoaded_ = true;
}

void Nox::saveSettings(bool wait) {
  writeBool(settings_, kGeneral, kBeepOnMessage, st_.BeepOnMessage);
  writeBool(settings_, kGeneral, kDoStartupBarker, st_.DoStartupBarker);
  settings_.set(kGeneral, kStartupBarker, st_.StartupBarker);
  writeBool(settings_, kGeneral, kObfuscate, st_.Obfuscate);
  writeInteger(settings_, kGeneral, kObfuscateType, st_.ObfuscateType);
  writeInteger(settings_, kGeneral, kInputFilterType, st_.InputFilterType);
  writeInteger(settings_, kGeneral, kExitDisplayTask, st_.ExitDisplayTask);
  splitStartupBarker();
  commitSettings(wait);
}

void Nox::recordInputFilter(Integer type) {
  st_.InputFilterType = type;
  if (settings_.get(kGeneral, kInputFilterType, "") == std::to_string(type)) return;  // stored already
  writeInteger(settings_, kGeneral, kInputFilterType, type);
  commitSettings();
}

bool Nox::commitSettings(bool wait) {
  if (settings_.flush()) {
    saveFailureTold_.clear();
    return true;
  }
  const std::string why = settings_.saveFailure();
  std::fprintf(stderr, "%s: %s\n", kAppName, cp1252ToUtf8(why).c_str());
  if (!why.empty() && why != saveFailureTold_ && settingsToldAtStart_.find(why) == std::string::npos) {
    saveFailureTold_ = why;
    if (wait) env_.messages.message(why);
    else env_.messages.notify(why);
  }
  return false;
}

void Nox::splitStartupBarker() {
  // "<br>" breaks the caption into lines; blank pieces give no line. The
  // board has three lines: pieces after the third are left out.
  constexpr std::size_t kBreakLength = sizeof(kLineBreak) - 1;
  const std::string& text = st_.StartupBarker;
  for (std::string& line : st_.StartupLines) line.clear();
  st_.StartupLineCount = 0;
  Integer n = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = text.find(kLineBreak, start);
    const std::size_t stop = p == std::string::npos ? text.size() : p;
    std::string piece = trimSpaces(std::string_view(text).substr(start, stop - start));
    if (!piece.empty() && n < 3) {
      ++n;
      st_.StartupLines[static_cast<std::size_t>(n)] = std::move(piece);
      st_.StartupLineCount = n;
    }
    if (p == std::string::npos) return;
    start = p + kBreakLength;
  }
}

}  // namespace k21::core
