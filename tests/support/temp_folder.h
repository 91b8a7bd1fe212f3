// A fresh folder under the system's temporary folder, removed with
// everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace k21::test_support {

struct TempFolder {
  // Named `prefix` followed by "_" and a unique suffix, so that tests that
  // run at once never share one.
  explicit TempFolder(const std::string& prefix = "k21_test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path path;
};

// Writes `bytes` to `p` as they are (creating or replacing the file).
void writeFile(const std::filesystem::path& p, std::string_view bytes);
// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& p);

}  // namespace k21::test_support
