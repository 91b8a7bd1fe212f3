// Keys pressed on a program that runs on the offscreen Qt platform, which
// has no keyboard of its own: Qt's evdev keyboard input (a generic plugin)
// reads key events from a named pipe as it would from a keyboard device,
// and hands them to the window that has the focus, as a keyboard would.
// The program is started with `plugin()` in QT_QPA_GENERIC_PLUGINS.
//
// The pipe lives under /dev/shm: the plugin takes only device names that
// begin with /dev/.
#pragma once

#include <string>

namespace k21::test_support {

// Linux input key codes of the keys the tests press.
inline constexpr int kLinuxKeyLeftShift = 42;
inline constexpr int kLinuxKeyF5 = 63;
inline constexpr int kLinuxKeyF6 = 64;
inline constexpr int kLinuxKeyF7 = 65;
inline constexpr int kLinuxKeyF8 = 66;
inline constexpr int kLinuxKeyPageUp = 104;
inline constexpr int kLinuxKeyPageDown = 109;

class KeyboardPipe {
 public:
  KeyboardPipe();
  ~KeyboardPipe();
  KeyboardPipe(const KeyboardPipe&) = delete;
  KeyboardPipe& operator=(const KeyboardPipe&) = delete;

  bool ok() const { return made_; }
  const std::string& path() const { return path_; }
  // The value for QT_QPA_GENERIC_PLUGINS.
  std::string plugin() const { return "evdevkeyboard:" + path_; }
  // Presses and releases `code` (with Shift held when asked). False when the
  // program has not opened the pipe within `waitMs`.
  bool press(int code, bool shift = false, int waitMs = 20000);

 private:
  bool openWriter(int waitMs);
  std::string path_;
  bool made_ = false;
  int fd_ = -1;
};

}  // namespace k21::test_support
