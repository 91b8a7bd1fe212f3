#include "platform/timed_text_xml.h"

#include <istream>

namespace k21::platform {

// Not read yet: being built.
inputs::TimedReadResult readCinemaTimedText(std::istream&) {
  inputs::TimedReadResult r;
  r.status = inputs::TimedStatus::NoReader;
  return r;
}

void installTimedTextReaders() {
  inputs::setTimedReader(inputs::TimedFormat::CinemaXml, &readCinemaTimedText);
}

}  // namespace k21::platform
