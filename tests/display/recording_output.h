// A board output for tests: an open or closed link that records every
// write and every notice, in one order.
#pragma once

#include <string>
#include <vector>

#include "display/board_protocol.h"

namespace k21::display::testing {

class RecordingOutput : public BoardOutput {
 public:
  bool isLinkOpen() override { return open; }
  void writeText(const std::string& b) override {
    writes.push_back(b);
    events.push_back("write");
  }
  void showNotice(const std::string& text) override {
    notices.push_back(text);
    events.push_back("notice:" + text);
  }
  void clear() {
    writes.clear();
    notices.clear();
    events.clear();
  }
  std::string written() const {
    std::string all;
    for (const auto& w : writes) all += w;
    return all;
  }

  bool open = true;
  std::vector<std::string> writes;
  std::vector<std::string> notices;
  std::vector<std::string> events;
};

}  // namespace k21::display::testing
