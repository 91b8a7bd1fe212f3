// The digital-cinema timed text (.xml): the subtitle files of a cinema
// package, read with Qt's XML reader into the timed captions' list.
#pragma once

#include <iosfwd>

#include "inputs/timed_captions.h"

namespace k21::platform {

inputs::TimedReadResult readCinemaTimedText(std::istream& in);

// Makes the timed captions' readers read .xml files with the reader above.
void installTimedTextReaders();

}  // namespace k21::platform
