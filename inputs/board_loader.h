// The maker's board library, opened at run time when it is installed.
//
// The library's file name comes from the settings store, section "Board",
// key "Library" (default "AEC_NTTC.dll" on Windows; none elsewhere). A name
// without a folder is looked for beside the program. The seven functions are
// resolved by name; each takes every argument as a pointer and returns a
// 32-bit status, with the stdcall convention on 32-bit Windows.
//
// The key may also hold "simulated": a simulated PCI board at 0x300, played
// from the file named by the key "Feed" (raw 7-bit caption bytes, one pair a
// frame), for demonstrations on a machine without a board.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/settings_store.h"
#include "inputs/board_library.h"

namespace k21::inputs {

inline constexpr const char* kBoardSection = "Board";
inline constexpr const char* kBoardLibraryKey = "Library";
inline constexpr const char* kBoardFeedKey = "Feed";
inline constexpr const char* kSimulatedLibrary = "simulated";
// The library's default file name on this platform; empty where none is known.
std::string defaultBoardLibraryName();

// The seven functions as the library exports them.
#if defined(_WIN32) && !defined(_WIN64)
#define K21_BOARD_CALL __stdcall
#else
#define K21_BOARD_CALL
#endif
extern "C" {
typedef std::int32_t(K21_BOARD_CALL* BoardCheckFn)(std::uint16_t* address);
typedef std::int32_t(K21_BOARD_CALL* BoardDllInfoFn)(char* info);
typedef std::int32_t(K21_BOARD_CALL* BoardRead1Fn)(std::uint8_t* value, std::uint16_t* offset,
                                                   std::uint16_t* address);
typedef std::int32_t(K21_BOARD_CALL* BoardRead4Fn)(std::uint32_t* value, std::uint16_t* offset,
                                                   std::uint16_t* address);
typedef std::int32_t(K21_BOARD_CALL* BoardWrite1Fn)(std::uint8_t* value, std::uint16_t* offset,
                                                    std::uint16_t* address);
typedef std::int32_t(K21_BOARD_CALL* BoardWrite4Fn)(std::uint32_t* value, std::uint16_t* offset,
                                                    std::uint16_t* address);
typedef std::int32_t(K21_BOARD_CALL* BoardCommandFn)(std::uint8_t* command, std::uint8_t* second,
                                                     std::uint16_t* address);
}

// An opened library. Move-only; the library is closed when it goes.
//
// The library is outside code that writes into memory we hand it. No
// pointer into the program's own state ever reaches it: every argument is
// copied into a scratch area of its own, far larger than the value it
// stands for, and only what a call is described to return is taken back
// (the register value of a read, the three characters of the information
// call). Whatever else the library writes, however much, lands in scratch
// space; nothing it reports is taken as a size.
class LoadedBoardLibrary final : public BoardLibrary {
 public:
  // Opens `path` and resolves the seven functions. Empty, with `error` set
  // ("cannot open ...", "... has no function ..."), when that fails.
  static std::unique_ptr<LoadedBoardLibrary> open(const std::string& path, std::string& error);
  ~LoadedBoardLibrary() override;
  LoadedBoardLibrary(const LoadedBoardLibrary&) = delete;
  LoadedBoardLibrary& operator=(const LoadedBoardLibrary&) = delete;

  BoardStatus AEC_PCTC_CHECK_BOARD(BoardAddress& address) override;
  BoardStatus AEC_PCTC_GET_DLL_INFO(DllInfo& info) override;
  BoardStatus AEC_PCTC_READ_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                  BoardAddress& address) override;
  BoardStatus AEC_PCTC_READ_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                   BoardAddress& address) override;
  BoardStatus AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                   BoardAddress& address) override;
  BoardStatus AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                    BoardAddress& address) override;
  BoardStatus AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                    BoardAddress& address) override;
  std::string description() const override { return path_; }

  // The room each argument gets.
  static constexpr std::size_t kScratchBytes = 4096;

 private:
  LoadedBoardLibrary() = default;

  // One call's arguments, each in its own area.
  struct alignas(16) Scratch {
    unsigned char area[3][kScratchBytes];
  };
  // `value` at the start of area i; the area's address. take: the value
  // the library left there.
  template <class T>
  T* put(int i, const T& value);
  template <class T>
  T take(int i) const;

  std::unique_ptr<Scratch> scratch_ = std::make_unique<Scratch>();

  void* handle_ = nullptr;
  std::string path_;
  BoardCheckFn check_ = nullptr;
  BoardDllInfoFn dllInfo_ = nullptr;
  BoardRead1Fn read1_ = nullptr;
  BoardRead4Fn read4_ = nullptr;
  BoardWrite1Fn write1_ = nullptr;
  BoardWrite4Fn write4_ = nullptr;
  BoardCommandFn command_ = nullptr;
};

// The board library the program uses: the one named in the settings store
// when it can be opened, the simulated board when the store asks for it,
// otherwise the stand-in that finds no board. `report` (when given) says
// which, or why the named library could not be used; the stand-in's
// problem() says the latter as well. `nowMs` paces the simulated board's
// feed.
std::unique_ptr<BoardLibrary> openBoardLibrary(core::SettingsStore& settings,
                                               const std::string& programFolder,
                                               std::function<std::int64_t()> nowMs = {},
                                               std::string* report = nullptr);

// `name` as a path: unchanged when it names a folder, else beside the program.
std::string boardLibraryPath(const std::string& name, const std::string& programFolder);

}  // namespace k21::inputs
