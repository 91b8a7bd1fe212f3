#include "inputs/timed_scc.h"

#include <istream>

namespace k21::inputs {

// Not read yet: being built.
TimedReadResult readSccTimedCaptions(std::istream&) {
  TimedReadResult r;
  r.status = TimedStatus::NoReader;
  return r;
}

}  // namespace k21::inputs
