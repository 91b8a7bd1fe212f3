// The audio input as this machine has it. A machine without audio inputs
// (the usual build machine) says so when asked to listen; where there are
// inputs, one that is not there is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/qt_event_pump.h"
#include "platform/qt_timecode_source.h"
#include "tests/platform/qt_app.h"

namespace k21::platform {
namespace {

TEST(QtTimecodeSource, AnInputThatIsNotThereIsNamedAndNothingArrives) {
  testing::qtApp();
  QtEventPump pump;
  QtTimecodeSource source(pump);
  const std::vector<std::string> inputs = source.inputs();
  int frames = 0, stops = 0;
  std::string why;
  EXPECT_FALSE(source.start(
      "Projector LTC (not plugged in)", [&](const inputs::TimecodeFrame&) { ++frames; },
      [&](const std::string&) { ++stops; }, why));
  if (inputs.empty())
    EXPECT_EQ(why, "this machine has no audio input");
  else
    EXPECT_EQ(why, "there is no audio input \"Projector LTC (not plugged in)\" now");
  testing::processUntil([] { return false; }, 100);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(stops, 0);
  source.stop();  // nothing started: nothing to stop
}

TEST(QtTimecodeSource, ListedInputsHaveNames) {
  testing::qtApp();
  QtEventPump pump;
  QtTimecodeSource source(pump);
  const std::vector<std::string> inputs = source.inputs();
  if (inputs.empty()) GTEST_SKIP() << "this machine has no audio input";
  EXPECT_TRUE(std::none_of(inputs.begin(), inputs.end(), [](const std::string& n) { return n.empty(); }));
}

}  // namespace
}  // namespace k21::platform
