// Any bytes as the character table's file: the reader never fails, keeps to
// its input's size, and describes its text with runs that cover it exactly,
// in order, each neighbour differing in colour or weight.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "ui/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const k21::ui::RtfDocument doc = k21::ui::readRtf(in);

  std::size_t lead = 0;
  while (lead < in.size() && (in[lead] == ' ' || (in[lead] >= '\t' && in[lead] <= '\r'))) ++lead;
  K21_FUZZ_CHECK(doc.ok == (in.substr(lead, 5) == "{\\rtf"));
  if (!doc.ok) K21_FUZZ_CHECK(doc.text.empty() && doc.runs.empty());
  // Every character of the text costs at least one byte of input.
  K21_FUZZ_CHECK(doc.text.size() <= in.size());

  std::size_t at = 0;
  for (std::size_t i = 0; i < doc.runs.size(); ++i) {
    const k21::ui::RtfRun& r = doc.runs[i];
    K21_FUZZ_CHECK(r.start == at);
    K21_FUZZ_CHECK(r.length > 0);
    if (i > 0) {
      const k21::ui::RtfRun& p = doc.runs[i - 1];
      K21_FUZZ_CHECK(p.color != r.color || p.bold != r.bold);
    }
    at += r.length;
  }
  K21_FUZZ_CHECK(at == doc.text.size());

  // The same input reads the same.
  const k21::ui::RtfDocument again = k21::ui::readRtf(in);
  K21_FUZZ_CHECK(again.ok == doc.ok && again.text == doc.text && again.runs == doc.runs);
  return 0;
}
