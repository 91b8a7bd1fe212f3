// What the tests of the timed captions window share: a folder of their own
// for caption files, the file dialog answered with one of them, the board's
// last page and the manual clock set to a moment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "inputs/frmInTimed.h"
#include "rig.h"
#include "tests/support/temp_folder.h"

namespace k21::inputs::testing {

class TimedWindowRig : public Rig {
 protected:
  // The timed captions chosen in the main window, the board on `output`
  // (the fixture's recording output window unless given).
  void openTimed(RecordingOutput* output = nullptr) {
    out = output ? output : &outputOn();
    main->timed.click();
    w = factory.timed.lock();
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_.path / name).string();
    test_support::writeFile(path, bytes);
    return path;
  }
  // Browse, answered with `path`.
  void choose(const std::string& path) {
    fx.files.answer = forms::ChosenFile{path, std::filesystem::path(path).filename().string()};
    w->cmdBrowse.click();
  }
  // What the board was last asked to show.
  std::string board() const { return out->calls.empty() ? "<nothing>" : out->calls.back().page(); }
  // Advances the manual clock to `clockMs`.
  void at(std::int64_t clockMs) { fx.clock.advance(clockMs - fx.clock.nowMs()); }

  test_support::TempFolder dir_{"k21_timed_win"};
  RecordingOutput* out = nullptr;
  std::shared_ptr<frmInTimed> w;
};

}  // namespace k21::inputs::testing
