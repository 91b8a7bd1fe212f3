// Text at the Qt edge: the program's code page 1252 bytes to and from QString.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace k21::platform {

// Each 1252 byte becomes one character (see forms/text.h for the table).
QString fromCp1252(std::string_view bytes);
// Characters outside 1252 become '?'.
std::string toCp1252(const QString& text);

inline QString fromUtf8(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string toUtf8(const QString& s) {
  return s.toStdString();
}

}  // namespace k21::platform
