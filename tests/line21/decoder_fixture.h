// A decoder on a fake host and window that count what the decoder asks of them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "line21/in_l21.h"

namespace k21::line21::testing {

class FakeDecoderWindow : public DecoderWindow {
 public:
  void showMemoryPanes() override {
    ++panes;
    calls.push_back("panes");
  }
  void restartFlushTimer() override {
    ++flushRestarts;
    calls.push_back("flush");
  }
  void cmdShowDM_Click() override { calls.push_back("showDM"); }
  void cmdShowNM_Click() override { calls.push_back("showNM"); }
  int panes = 0;
  int flushRestarts = 0;
  std::vector<std::string> calls;
};

class FakeDecoderHost : public DecoderHost {
 public:
  Integer l21Channel() const override { return channel; }
  DecoderWindow* activeL21Window() override { return window; }
  Integer channel = 0;
  DecoderWindow* window = nullptr;
};

// One fed byte's result.
struct Step {
  Integer style;
  std::string line;
};

class DecoderTest : public ::testing::Test {
 protected:
  DecoderTest() { host.window = &window; }

  // Feeds bytes; returns the style and line of each.
  std::vector<Step> feed(std::initializer_list<int> bytes) { return feed(std::vector<int>(bytes)); }
  std::vector<Step> feed(const std::vector<int>& bytes) {
    std::vector<Step> steps;
    for (int b : bytes) {
      std::string out;
      const Integer style = l21.FilterL21(oneByte(b), out);
      steps.push_back({style, out});
    }
    return steps;
  }
  // Feeds the characters of a text as text bytes.
  std::vector<Step> text(std::string_view t) {
    std::vector<int> bytes;
    for (char c : t) bytes.push_back(static_cast<unsigned char>(c));
    return feed(bytes);
  }
  // Styles only, for compact expectations.
  static std::vector<int> styles(const std::vector<Step>& steps) {
    std::vector<int> s;
    for (const auto& st : steps) s.push_back(st.style);
    return s;
  }
  std::string dump() const { return l21.dumpMemories(true); }

  FakeDecoderHost host;
  FakeDecoderWindow window;
  InL21 l21{host};
};

}  // namespace k21::line21::testing
