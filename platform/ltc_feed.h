// The audio of a timecode input on its way to the window: the samples are
// decoded as they come, and each frame found is posted through the event
// pump, so the window hears of it in its own event loop and never from
// inside the audio input's delivery. A frame is told as heard at the end of
// the piece of audio it came in: the window reads its clock when it hears
// of the frame, which is when that piece has arrived. Once closed, nothing
// more reaches the window, frames already posted included.
#pragma once

#include <cstddef>
#include <memory>

#include "forms/ports.h"
#include "inputs/timecode_source.h"
#include "platform/ltc_decoder.h"

namespace k21::platform {

class LtcFeed {
 public:
  LtcFeed(forms::EventPump& pump, PcmFormat format, inputs::TimecodeSource::FrameHandler onFrame);
  ~LtcFeed();
  LtcFeed(const LtcFeed&) = delete;
  LtcFeed& operator=(const LtcFeed&) = delete;

  void write(const void* bytes, std::size_t size);
  void close();
  bool open() const { return *live_; }
  const LtcDecoder& decoder() const { return decoder_; }

 private:
  forms::EventPump& pump_;
  LtcDecoder decoder_;
  inputs::TimecodeSource::FrameHandler onFrame_;
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

}  // namespace k21::platform
