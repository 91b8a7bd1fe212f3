// Qt keys as the window logic knows them: the old key codes (F1 112,
// Return 13, Esc 27, Page Up 33, Page Down 34, Tab 9, letters as upper-case
// ASCII, digits as ASCII) and the shift bits of forms/form.h.
#pragma once

#include <Qt>

namespace k21::platform {

// 0 for keys the logic has no code for.
int legacyKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);
int shiftBits(Qt::KeyboardModifiers modifiers);

}  // namespace k21::platform
