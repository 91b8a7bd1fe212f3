/*
 * Shows one box in two roles: a modal splash that closes on a timer, and a modeless About window
 * that waits for the user. Both are filled by Form_Load, which also puts the timer at rest, so
 * showSplash has to arm it after loading. Keys, clicks and the timer all end in closeBox, which
 * unloads the form.
 */
#include "ui/frmSplash.h"

#include "core/settings_store.h"

#ifndef K21_VERSION_MAJOR
#error "the build names the program's version (K21_VERSION_MAJOR, _MINOR, _PATCH)"
#endif

namespace k21::ui {

ProgramVersion programVersion() { return {K21_VERSION_MAJOR, K21_VERSION_MINOR, K21_VERSION_PATCH}; }

std::string versionCaption(const ProgramVersion& v) {
  return "Version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

std::string platformName() {
#if defined(_WIN32)
  return "Windows";
#elif defined(__APPLE__)
  return "macOS";
#elif defined(__linux__)
  return "Linux";
#else
  // Reached on targets that define none of the three macros, such as FreeBSD.
  return "Unix";
#endif
}

namespace {
constexpr int kClientWidth = 5700;
constexpr int kClientHeight = 3300;
constexpr int kFrameWidth = 120;
constexpr int kFrameHeight = 450;
}  // namespace

frmSplash::frmSplash(core::Nox& nox) : Form(nox.env(), "frmSplash", "About Lumaquill") {
  setScaleSize(kClientWidth, kClientHeight);
  setGeometry({0, 0, kClientWidth + kFrameWidth, kClientHeight + kFrameHeight});
  keyPreview = true;
  resizable = false;

  Frame1.setGeometry({120, 60, 5460, 3120});
  // Inside Frame1.
  imgLogo.setGeometry({240, 300, 1215, 1215});
  imgLogo.setFont({"", 20});
  lblProductName.setGeometry({1680, 360, 3615, 480});
  lblProductName.setFont({"", 16});
  lblVersion.setGeometry({1680, 960, 3615, 255});
  lblPlatform.setGeometry({1680, 1260, 3615, 255});
  lblCredit1.setGeometry({240, 1800, 5040, 255});
  lblCredit2.setGeometry({240, 2160, 5040, 255});
  lblCredit3.setGeometry({240, 2520, 5040, 255});
  lblPlatform.setCaption(platformName());

  onLoad = [this] { Form_Load(); };
  onKeyDown = [this](int& keyCode, int /*shift*/) {
    // Any key closes the box; zero marks it as used before the form unloads.
    keyCode = 0;
    closeBox();
  };
  Frame1.onClick = [this] { closeBox(); };
  lblVersion.onClick = [this] { closeBox(); };
  lblPlatform.onClick = [this] { closeBox(); };
  lblCredit1.onClick = [this] { closeBox(); };
  lblCredit2.onClick = [this] { closeBox(); };
  timerSplashGoAway.onTimer = [this] {
    // The timer is put to rest first, so it cannot fire again while the box is closing.
    timerSplashGoAway.setInterval(0);
    timerSplashGoAway.setTimerEnabled(false);
    closeBox();
  };
}

void frmSplash::Form_Load() {
  // The designed state: the close timer at rest.
  timerSplashGoAway.setTimerEnabled(true);
  // Enabled with interval 0 does not tick; only a positive interval makes it run.
  timerSplashGoAway.setInterval(0);
  move((env().screen.widthTwips() - width()) / 2, (env().screen.heightTwips() - height()) / 2);
  lblVersion.setCaption(versionCaption(programVersion()));
  lblProductName.setCaption(core::kAppName);
}

void frmSplash::showSplash() {
  // Loads explicitly before arming: if show() did the loading, Form_Load would set the interval
  // back to 0 and the splash would not close by itself.
  load();
  timerSplashGoAway.setInterval(kSplashMs);
  timerSplashGoAway.setTimerEnabled(true);
  // The modal call returns only after closing, so the timer must already be running.
  show(forms::ShowMode::Modal);
}

void frmSplash::showAbout() {
  // A box that is already up is only raised, not loaded again.
  if (visible()) {
    bringToFront();
    return;
  }
  show(forms::ShowMode::Modeless);
}

void frmSplash::closeBox() { unload(); }

}  // namespace k21::ui
