// The about box, "About Lumaquill": the program's title and version. It is
// both the start-up splash, which closes itself after five seconds, and the
// About window of the main window's Help menu. Any key, or a click on the
// frame or most of its labels, closes it; closing unloads it, so the next
// showing starts from the designed state again.
#pragma once

#include <string>

#include "core/nox.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::ui {

struct ProgramVersion {
  int major = 0, minor = 0, revision = 0;
};
// The version the program was built as.
ProgramVersion programVersion();
// "Version 1.0.1": the numbers in decimal, unpadded.
std::string versionCaption(const ProgramVersion& v);
// The system the program was built for, as the about box names it.
std::string platformName();

class frmSplash : public forms::Form {
 public:
  static constexpr int kSplashMs = 5000;

  explicit frmSplash(core::Nox& nox);

  // The start-up splash: arms the close timer and shows the box modally;
  // returns once it has closed (after five seconds at the latest).
  void showSplash();
  // The About window: modeless, the timer as designed (it never fires).
  void showAbout();

  forms::Frame Frame1{*this, "Frame1"};
  forms::Label imgLogo{*this, "imgLogo", "K21"};
  forms::Label lblProductName{*this, "lblProductName"};
  forms::Label lblVersion{*this, "lblVersion"};
  forms::Label lblPlatform{*this, "lblPlatform"};
  forms::Label lblCredit1{*this, "lblCredit1", "Line-21 captions in, the LED caption board out."};
  forms::Label lblCredit2{*this, "lblCredit2", "Written and kept by the Kestrova21 developers."};
  // The one credit line that does not close the box.
  forms::Label lblCredit3{*this, "lblCredit3", "For everyone who reads the film in a reflector."};
  forms::Timer timerSplashGoAway{*this, "timerSplashGoAway", 0, true};

 private:
  void Form_Load();
  void closeBox();
};

}  // namespace k21::ui
