// Any text as readable notation (what the operator types or pastes): the
// conversion gives one byte per escape or character, and every byte string
// survives the way through the notation and back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/readable.h"
#include "fuzz/fuzz_check.h"

using k21::display::fromReadable;
using k21::display::kEscapeMark;
using k21::display::toReadable;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);

  const std::string bytes = fromReadable(in);
  K21_FUZZ_CHECK(bytes.size() <= in.size());
  std::size_t marks = 0;
  for (std::size_t i = 0; i < in.size();) {
    if (in[i] == kEscapeMark) {
      ++marks;
      i += 3;
    } else {
      ++i;
    }
  }
  K21_FUZZ_CHECK(bytes.size() + 2 * marks >= in.size());

  const std::string readable = toReadable(in);
  for (char c : readable) {
    auto b = static_cast<unsigned char>(c);
    K21_FUZZ_CHECK((b >= 0x20 && b <= 0x7E) || c == kEscapeMark);
  }
  K21_FUZZ_CHECK(fromReadable(readable) == in);
  K21_FUZZ_CHECK(toReadable(fromReadable(toReadable(bytes))) == toReadable(bytes));
  return 0;
}
