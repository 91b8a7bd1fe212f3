// Loading the board library at run time. This file is the one place that
// talks to the system's dynamic loader: LoadLibrary / GetProcAddress on
// Windows, dlopen / dlsym elsewhere (the blocks marked PLATFORM below).
#include "inputs/board_loader.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "forms/text.h"
#include "inputs/board_simulated.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace k21::inputs {

namespace {

// ---- PLATFORM: open, resolve, close ----
#ifdef _WIN32

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

void* openLibrary(const std::string& path, std::string& error) {
  HMODULE h = LoadLibraryW(widen(path).c_str());
  if (!h) error = "cannot open " + path + " (error " + std::to_string(GetLastError()) + ")";
  return reinterpret_cast<void*>(h);
}

// The plain name first; then the stdcall-decorated one (_NAME@bytes), which a
// library built without a .def file exports on 32-bit Windows.
void* findSymbol(void* handle, const std::string& name, int argumentBytes) {
  auto h = reinterpret_cast<HMODULE>(handle);
  FARPROC p = GetProcAddress(h, name.c_str());
  if (!p) p = GetProcAddress(h, ("_" + name + "@" + std::to_string(argumentBytes)).c_str());
  return reinterpret_cast<void*>(p);
}

void closeLibrary(void* handle) {
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
}

constexpr char kSeparators[] = "\\/:";
constexpr char kPathSeparator = '\\';

#else

void* openLibrary(const std::string& path, std::string& error) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    error = "cannot open " + path + (why ? std::string(" (") + why + ")" : std::string());
  }
  return h;
}

void* findSymbol(void* handle, const std::string& name, int) {
  return dlsym(handle, name.c_str());
}

void closeLibrary(void* handle) {
  dlclose(handle);
}

constexpr char kSeparators[] = "/";
constexpr char kPathSeparator = '/';

#endif
// ---- end PLATFORM ----

template <class Fn>
bool resolve(void* handle, const char* name, int arguments, Fn& out, std::string& missing) {
  void* p = findSymbol(handle, name, arguments * static_cast<int>(sizeof(void*)));
  if (!p) {
    if (!missing.empty()) missing += ", ";
    missing += name;
    return false;
  }
  out = reinterpret_cast<Fn>(p);
  return true;
}

std::unique_ptr<BoardLibrary> simulatedFromSettings(core::SettingsStore& settings,
                                                    const std::string& programFolder,
                                                    std::function<std::int64_t()> nowMs,
                                                    std::string& report) {
  auto sim = std::make_unique<SimulatedBoard>();
  SimulatedBoard::Board& b = sim->addPciBoard(0x300);
  report = "simulated board at 300";
  std::string feed = cp1252ToUtf8(settings.get(kBoardSection, kBoardFeedKey, ""));
  if (!feed.empty()) {
    std::string path = boardLibraryPath(feed, programFolder);
    // Only a regular file: a device or a pipe could block the program at
    // the open or at a read, or never end. The file is streamed, never held.
    std::error_code ec;
    const std::filesystem::path fs(std::u8string(path.begin(), path.end()));
    auto in = std::make_shared<std::ifstream>();
    if (std::filesystem::exists(fs, ec) && !std::filesystem::is_regular_file(fs, ec)) {
      report += ", cannot play " + path + ": it is not a regular file (a device, a pipe or a folder)";
    } else if (in->open(fs, std::ios::binary); *in) {
      b.feedFrom([in](char* buffer, std::size_t max) {
        in->read(buffer, static_cast<std::streamsize>(max));
        return static_cast<std::size_t>(in->gcount());
      });
      report += ", playing " + path;
    } else {
      report += ", cannot read " + path;
    }
  }
  if (nowMs) sim->pacePerFrame(std::move(nowMs));
  return sim;
}

}  // namespace

std::string defaultBoardLibraryName() {
#ifdef _WIN32
  return "AEC_NTTC.dll";
#else
  return {};
#endif
}

std::string boardLibraryPath(const std::string& name, const std::string& programFolder) {
  if (name.find_first_of(kSeparators) != std::string::npos || programFolder.empty()) return name;
  return programFolder + kPathSeparator + name;
}

std::unique_ptr<LoadedBoardLibrary> LoadedBoardLibrary::open(const std::string& path, std::string& error) {
  error.clear();
  void* handle = openLibrary(path, error);
  if (!handle) return nullptr;
  std::unique_ptr<LoadedBoardLibrary> lib(new LoadedBoardLibrary());
  lib->handle_ = handle;
  lib->path_ = path;
  std::string missing;
  resolve(handle, "AEC_PCTC_CHECK_BOARD", 1, lib->check_, missing);
  resolve(handle, "AEC_PCTC_GET_DLL_INFO", 1, lib->dllInfo_, missing);
  resolve(handle, "AEC_PCTC_READ_1BYTE", 3, lib->read1_, missing);
  resolve(handle, "AEC_PCTC_READ_4BYTES", 3, lib->read4_, missing);
  resolve(handle, "AEC_PCTC_WRITE_1BYTE", 3, lib->write1_, missing);
  resolve(handle, "AEC_PCTC_WRITE_4BYTES", 3, lib->write4_, missing);
  resolve(handle, "AEC_PCTC_SEND_COMMAND", 3, lib->command_, missing);
  if (!missing.empty()) {
    error = path + " has no function " + missing;
    return nullptr;  // the destructor closes the library
  }
  return lib;
}

LoadedBoardLibrary::~LoadedBoardLibrary() {
  if (handle_) closeLibrary(handle_);
}

template <class T>
T* LoadedBoardLibrary::put(int i, const T& value) {
  unsigned char* area = scratch_->area[i];
  // The first bytes cleared, so a library that reads more than the value
  // finds nothing of an earlier call.
  std::memset(area, 0, 64);
  std::memcpy(area, &value, sizeof(T));
  return reinterpret_cast<T*>(area);
}

template <class T>
T LoadedBoardLibrary::take(int i) const {
  T value{};
  std::memcpy(&value, scratch_->area[i], sizeof(T));
  return value;
}

// The address and the register offset go in and are never taken back: the
// library is not asked to change them, and a library that does changes
// nothing of ours.
BoardStatus LoadedBoardLibrary::AEC_PCTC_CHECK_BOARD(BoardAddress& address) {
  return check_(put(0, address));
}

BoardStatus LoadedBoardLibrary::AEC_PCTC_GET_DLL_INFO(DllInfo& info) {
  // The text may come as three characters, as a C string with its
  // terminator, or longer still: the area is cleared whole, and the first
  // three characters are all that is taken.
  std::memset(scratch_->area[0], 0, kScratchBytes);
  const BoardStatus status = dllInfo_(reinterpret_cast<char*>(scratch_->area[0]));
  std::memcpy(info.data(), scratch_->area[0], info.size());
  return status;
}

BoardStatus LoadedBoardLibrary::AEC_PCTC_READ_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                                    BoardAddress& address) {
  const BoardStatus status = read1_(put(0, value), put(1, offset), put(2, address));
  value = take<std::uint8_t>(0);
  return status;
}

BoardStatus LoadedBoardLibrary::AEC_PCTC_READ_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                                     BoardAddress& address) {
  const BoardStatus status = read4_(put(0, value), put(1, offset), put(2, address));
  value = take<std::uint32_t>(0);
  return status;
}

BoardStatus LoadedBoardLibrary::AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                                     BoardAddress& address) {
  return write1_(put(0, value), put(1, offset), put(2, address));
}

BoardStatus LoadedBoardLibrary::AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                                      BoardAddress& address) {
  return write4_(put(0, value), put(1, offset), put(2, address));
}

BoardStatus LoadedBoardLibrary::AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                                      BoardAddress& address) {
  return command_(put(0, command), put(1, second), put(2, address));
}

std::unique_ptr<BoardLibrary> openBoardLibrary(core::SettingsStore& settings,
                                               const std::string& programFolder,
                                               std::function<std::int64_t()> nowMs, std::string* report) {
  std::string said;
  std::unique_ptr<BoardLibrary> result;
  // Paths are UTF-8 on the outside; the store holds code page 1252.
  std::string name = cp1252ToUtf8(settings.get(kBoardSection, kBoardLibraryKey, defaultBoardLibraryName()));
  if (name == kSimulatedLibrary) {
    result = simulatedFromSettings(settings, programFolder, std::move(nowMs), said);
  } else if (name.empty()) {
    said = "no board library configured";
  } else {
    std::string path = boardLibraryPath(name, programFolder);
    std::string error;
    if (auto lib = LoadedBoardLibrary::open(path, error)) {
      said = "board library " + path;
      result = std::move(lib);
    } else {
      said = error;
    }
  }
  // A library asked for and not usable is a problem to tell; none asked
  // for is not.
  if (!result) result = std::make_unique<NoBoardLibrary>(name.empty() ? std::string() : said);
  if (report) *report = said;
  return result;
}

}  // namespace k21::inputs
