// What the help viewer may open from its address box: a regular file of a
// help page's size, resolved as the browser resolves the address. A device,
// a pipe or a folder would block the program or never end; a file of many
// MiB would stall it while it is read.
#pragma once

#include <QtGlobal>
#include <string>

namespace k21::platform {

inline constexpr qint64 kMaxHelpPageBytes = 4 * 1024 * 1024;

// Why `address` is not opened, as a message for the operator (code page
// 1252); empty when it may be: a regular file within kMaxHelpPageBytes, an
// address that is not a local file (the browser answers it at once), or a
// file that does not exist (the browser shows that it is not found).
std::string helpAddressRefusal(const std::string& address);

}  // namespace k21::platform
