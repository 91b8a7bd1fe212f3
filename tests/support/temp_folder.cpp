/*
 * Ties a uniquely named folder's life to an object, whose destructor removes the whole tree, and
 * moves files in and out whole as raw bytes.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace k21::test_support {

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
}

TempFolder::~TempFolder() {
  // With an error_code, remove_all reports a failed removal there instead of throwing from the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace k21::test_support
