// What the timed captions' end-to-end tests share: the film written in
// each of its forms into a folder, the forms this build can read, and the
// relay's board states for a file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inputs/timed_captions.h"
#include "platform/timed_text_xml.h"
#include "tests/support/film_captions.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timed_show.h"

namespace k21::timed_e2e {

inline const std::string kProgram = K21_PROGRAM_PATH;
inline const std::string kRelay = K21_RELAY_PATH;

struct FilmForm {
  const char* name;
  const char* file;
  std::string (*write)();
};

inline const FilmForm kForms[] = {
    {"SubRip", "the_harbour_lights.srt", test_support::filmAsSubRip},
    {"WebVTT", "the_harbour_lights.vtt", test_support::filmAsWebVtt},
    {"CinemaXml", "the_harbour_lights.xml", test_support::filmAsCinemaXml},
};

inline std::ostream& operator<<(std::ostream& o, const FilmForm& f) {
  return o << f.name;
}

inline std::filesystem::path writeFilm(const test_support::TempFolder& dir, const FilmForm& form) {
  std::filesystem::path p = dir.path / form.file;
  test_support::writeFile(p, form.write());
  return p;
}

// The file as this build reads it; a form without a reader in this build
// skips the test, naming what is missing.
#define K21_READ_OR_SKIP(result, path)                                                                        \
  platform::installTimedTextReaders();                                                                         \
  inputs::TimedReadResult result = inputs::readTimedCaptionFile((path).string());                             \
  if (result.status == inputs::TimedStatus::NoReader)                                                          \
    GTEST_SKIP() << (path).filename().string()                                                                 \
                 << ": this build has no reader of digital-cinema timed text yet (platform/timed_text_xml.cpp " \
                    "answers that it cannot read files of its kind)";

// The board states the relay writes for `film` played from `start`.
inline std::vector<std::vector<std::string>> relayStates(const test_support::TempFolder& dir,
                                                         const std::filesystem::path& film, const std::string& start,
                                                         std::string& err) {
  const std::string out = (dir.path / ("relay_" + start.substr(3, 2) + start.substr(6, 2) + ".bin")).string();
  test_support::Child relay({kRelay, "--in", film.string(), "--out", out, "--start", start, "--no-startup-caption"},
                            {{"KESTROVA21_SETTINGS", (dir.path / "relay.ini").string()}});
  test_support::Outcome o = relay.finish({}, 120000);
  err = o.err;
  if (o.status != 0) err += " (status " + std::to_string(o.status) + ")";
  return test_support::boardStatesOf(test_support::readFile(out));
}

}  // namespace k21::timed_e2e
