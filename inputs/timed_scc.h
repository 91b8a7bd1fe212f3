// A Scenarist caption file (.scc) as timed captions: its caption bytes are
// decoded at their timecodes, and each caption the decoder puts on screen
// becomes one caption of the list, from the frame it appears to the frame
// it goes. The timecodes are the show clock.
#pragma once

#include <iosfwd>

#include "inputs/timed_captions.h"

namespace k21::inputs {

TimedReadResult readSccTimedCaptions(std::istream& in);

}  // namespace k21::inputs
