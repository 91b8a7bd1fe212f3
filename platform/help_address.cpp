#include "platform/help_address.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "platform/binder.h"
#include "platform/qt_text.h"

namespace k21::platform {

std::string helpAddressRefusal(const std::string& address) {
  const QUrl url = browserUrl(address);
  if (!url.isLocalFile()) return {};
  const QFileInfo file(url.toLocalFile());
  if (!file.exists()) return {};
  // Quoted from a named string: prepending to a temporary makes g++ 12 at
  // -O3 warn about an overlapping copy in std::string::insert that cannot
  // happen.
  const std::string path = toCp1252(QDir::toNativeSeparators(file.absoluteFilePath()));
  const std::string name = "\"" + path + "\"";
  if (!file.isFile())
    return name + " is not opened: it is not a file but a folder, a device or a pipe. The help viewer opens "
                  "only help pages.";
  if (file.size() > kMaxHelpPageBytes)
    return name + " is not opened: at " + std::to_string(file.size() / (1024 * 1024)) +
           " MiB it is far larger than a help page (at most " + std::to_string(kMaxHelpPageBytes / (1024 * 1024)) +
           " MiB).";
  return {};
}

}  // namespace k21::platform
