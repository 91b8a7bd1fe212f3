#include "platform/ltc_feed.h"

#include <utility>

namespace k21::platform {

LtcFeed::LtcFeed(forms::EventPump& pump, PcmFormat format, inputs::TimecodeSource::FrameHandler onFrame)
    : pump_(pump), decoder_(format), onFrame_(std::move(onFrame)) {}

LtcFeed::~LtcFeed() { close(); }

void LtcFeed::write(const void* bytes, std::size_t size) {
  if (!*live_) return;
  decoder_.write(bytes, size);
  for (inputs::TimecodeFrame f : decoder_.take()) {
    // The window takes the moment it hears of the frame for the end of
    // what the input delivered, not for where in it the frame was found.
    f.heardSample = decoder_.samplesHeard();
    pump_.post([live = live_, handler = onFrame_, f] {
      if (*live && handler) handler(f);
    });
  }
}

void LtcFeed::close() { *live_ = false; }

}  // namespace k21::platform
