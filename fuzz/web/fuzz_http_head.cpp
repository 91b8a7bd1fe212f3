// Any bytes on a connection to the board's web server: the first byte sets
// the size of the pieces they arrive in, the rest are read as requests one
// after another, as the server reads them. Whatever the pieces, the reader
// comes to the same end; it never takes more than it was given nor holds a
// head over its limit; every verdict is one the server can give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/http_head.h"

using k21::platform::HttpHeadReader;
using k21::platform::HttpLimits;
using k21::platform::HttpVerdict;
using State = HttpHeadReader::State;

namespace {

// Reads one request's head from `in` in pieces of `piece` bytes; the bytes taken.
std::size_t readOne(HttpHeadReader& r, std::string_view in, std::size_t piece) {
  std::size_t at = 0;
  while (at < in.size() && r.state() == State::Reading) {
    const std::size_t n = std::min(piece, in.size() - at);
    const std::size_t took = r.feed(in.substr(at, n));
    K21_FUZZ_CHECK(took <= n);
    at += took;
    if (took < n) K21_FUZZ_CHECK(r.state() != State::Reading);
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] ? data[0] : 1u << 20;
  const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
  const HttpLimits limits{512, 1024, 8};

  std::string_view rest = in;
  for (int requests = 0; requests < 16 && !rest.empty(); ++requests) {
    HttpHeadReader pieces(limits), whole(limits);
    const std::size_t took = readOne(pieces, rest, piece);
    const std::size_t tookWhole = readOne(whole, rest, rest.size());
    K21_FUZZ_CHECK(took <= rest.size());
    K21_FUZZ_CHECK(pieces.state() == whole.state());
    if (pieces.state() == State::Reading) {
      K21_FUZZ_CHECK(took == rest.size());
      K21_FUZZ_CHECK(pieces.taken() <= limits.maxHead);
      break;
    }
    if (pieces.state() == State::Failed) {
      const int s = pieces.status();
      K21_FUZZ_CHECK(s == whole.status());
      K21_FUZZ_CHECK(s == 400 || s == 414 || s == 431 || s == 505);
      K21_FUZZ_CHECK(!pieces.why().empty());
      break;  // the server closes the connection
    }
    // Done: the same head however it came, ending where the head ends.
    K21_FUZZ_CHECK(took == tookWhole);
    K21_FUZZ_CHECK(pieces.taken() == took && took <= limits.maxHead);
    const auto& h = pieces.head();
    K21_FUZZ_CHECK(h.method == whole.head().method && h.target == whole.head().target);
    K21_FUZZ_CHECK(h.fields == whole.head().fields);
    K21_FUZZ_CHECK(h.fields.size() <= limits.maxFields);
    K21_FUZZ_CHECK(!h.target.empty() && h.target[0] == '/');
    for (const auto& [name, value] : h.fields) {
      K21_FUZZ_CHECK(!name.empty() && name.size() < limits.maxLine);
      for (char c : name) K21_FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
      K21_FUZZ_CHECK(value.empty() || (value.front() != ' ' && value.back() != ' '));
      K21_FUZZ_CHECK(value.find('\r') == std::string::npos && value.find('\n') == std::string::npos);
    }
    const HttpVerdict v = k21::platform::judge(h);
    switch (v.kind) {
      case HttpVerdict::Kind::Page:
        K21_FUZZ_CHECK(h.method == "GET" && v.status == 200);
        break;
      case HttpVerdict::Kind::Feed:
        K21_FUZZ_CHECK(h.method == "GET" && h.target.rfind("/feed", 0) == 0 && v.status == 101);
        K21_FUZZ_CHECK(h.count("transfer-encoding") == 0);
        break;
      case HttpVerdict::Kind::Refuse:
        K21_FUZZ_CHECK(v.status == 400 || v.status == 403 || v.status == 404 || v.status == 405);
        K21_FUZZ_CHECK(!v.why.empty());
        break;
    }
    if (const std::string* origin = h.field("origin")) {
      K21_FUZZ_CHECK(!k21::platform::sameOrigin("null", *origin));
      if (const std::string* host = h.field("host"); host && k21::platform::sameOrigin(*origin, *host))
        K21_FUZZ_CHECK(origin->rfind("http://", 0) == 0 || origin->rfind("https://", 0) == 0);
    }
    rest.remove_prefix(took);  // the next request on the same connection
  }
  return 0;
}
