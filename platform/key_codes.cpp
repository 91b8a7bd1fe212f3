/*
 * Turns a Qt key and its modifiers into the numeric code and the shift mask that the forms code
 * uses. Function keys, letters and digits are handled as ranges, the rest by a switch. Neither
 * function keeps state: the keypad modifier affects only the code, while Shift, Ctrl and Alt
 * affect only the mask.
 */
#include "platform/key_codes.h"

#include "forms/form.h"

namespace k21::platform {

int legacyKeyCode(int key, Qt::KeyboardModifiers modifiers) {
  // Qt numbers F1 to F24 without gaps, so the offset carries over: F5 gives 112 + 4 = 116.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 112 + (key - Qt::Key_F1);
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 'A'..'Z'
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // Keypad digits have the same Qt key as the main row; only the modifier tells them apart.
    // Keypad 7 gives 103, main-row 7 gives 55.
    if (modifiers & Qt::KeypadModifier) return 96 + (key - Qt::Key_0);
    return key;  // '0'..'9'
  }
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; the direction is left to the shift bit.
    case Qt::Key_Backtab:
      return forms::kKeyTab;
    case Qt::Key_Clear:
      return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return forms::kKeyReturn;
    case Qt::Key_Shift:
      return 16;
    case Qt::Key_Control:
      return 17;
    case Qt::Key_Alt:
      return 18;
    case Qt::Key_Pause:
      return 19;
    case Qt::Key_CapsLock:
      return 20;
    case Qt::Key_Escape:
      return forms::kKeyEscape;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return forms::kKeyPageUp;
    case Qt::Key_PageDown:
      return forms::kKeyPageDown;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Print:
      return 44;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    case Qt::Key_Help:
      return 47;
    case Qt::Key_Asterisk:
      return (modifiers & Qt::KeypadModifier) ? 106 : 0;
    case Qt::Key_Plus:
      // Off the keypad, plus shares 187 with Key_Equal.
      return (modifiers & Qt::KeypadModifier) ? 107 : 187;
    case Qt::Key_Minus:
      return (modifiers & Qt::KeypadModifier) ? 109 : 189;
    case Qt::Key_Period:
      return (modifiers & Qt::KeypadModifier) ? 110 : 190;
    case Qt::Key_Slash:
      return (modifiers & Qt::KeypadModifier) ? 111 : 191;
    case Qt::Key_NumLock:
      return 144;
    case Qt::Key_ScrollLock:
      return 145;
    case Qt::Key_Semicolon:
      return 186;
    case Qt::Key_Equal:
      return 187;
    case Qt::Key_Comma:
      return 188;
    case Qt::Key_QuoteLeft:
      return 192;
    case Qt::Key_BracketLeft:
      return 219;
    case Qt::Key_Backslash:
      return 220;
    case Qt::Key_BracketRight:
      return 221;
    case Qt::Key_Apostrophe:
      return 222;
    default:
      return 0;
  }
}

// Modifiers without a mask here, such as Meta, are dropped.
int shiftBits(Qt::KeyboardModifiers modifiers) {
  int bits = 0;
  if (modifiers & Qt::ShiftModifier) bits |= forms::kShiftMask;
  if (modifiers & Qt::ControlModifier) bits |= forms::kCtrlMask;
  if (modifiers & Qt::AltModifier) bits |= forms::kAltMask;
  return bits;
}

}  // namespace k21::platform
