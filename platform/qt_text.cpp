/*
 * Converts text one character at a time between code page 1252 bytes and QString, using the
 * lookups in forms/text.h.
 */
#include "platform/qt_text.h"

#include <QList>

#include "forms/text.h"

namespace k21::platform {

QString fromCp1252(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out.append(QChar(static_cast<char16_t>(cp1252ToUnicode(byteAt(bytes, i)))));
  return out;
}

std::string toCp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  // toUcs4 joins surrogate pairs first, so an emoji held as two QChars gives one '?', not two.
  for (char32_t cp : text.toUcs4()) {
    int b = unicodeToCp1252(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(b)));
  }
  return out;
}

}  // namespace k21::platform
