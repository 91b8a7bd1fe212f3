// The help viewer, "Lumaquill - Help": a small browser window over the help
// pages installed beside the program. A toolbar (Back, Forward, Stop,
// Refresh, Home, Search), an address box and the page view. While a page
// loads, a 5 ms timer polls the view and the title reads "Working...";
// once it is done the title is the page's name.
#pragma once

#include <functional>
#include <string>

#include "core/nox.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::ui {

class frmHelp : public forms::Form {
 public:
  static constexpr int kPollMs = 5;
  // Borders and title bar around the client area.
  static constexpr int kFrameWidth = 120;
  static constexpr int kFrameHeight = 450;

  explicit frmHelp(core::Nox& nox);

  // Outer position and size.
  void place(const forms::Geometry& outer);
  // The client area: the outer size less the frame the window is designed with.
  int innerWidth() const { return width() - kFrameWidth; }
  int innerHeight() const { return height() - kFrameHeight; }

  // Page opened when the window loads; set before it is shown.
  std::string StartingAddress;
  // Where Home and Search go: the start page and the index of topics.
  std::string homePage;
  std::string searchPage;
  // Called once the window has been closed (unloaded).
  std::function<void()> onClosed;
  // Why an address must not be opened (told to the operator, the page
  // stays as it is); empty when it may. Unset: every address is opened.
  std::function<std::string(const std::string& address)> refuseAddress;

  forms::Toolbar tbToolBar{*this, "tbToolBar", {"Back", "Forward", "Stop", "Refresh", "Home", "Search"}};
  forms::Frame picAddress{*this, "picAddress"};
  forms::Label lblAddress{*this, "lblAddress", "&Address:"};
  forms::ComboBox cboAddress{*this, "cboAddress"};
  forms::Browser brwWebBrowser{*this, "brwWebBrowser"};
  forms::Timer timTimer{*this, "timTimer", kPollMs, false};

 private:
  void Form_Load();
  void Form_Resize();
  void tbToolBar_ButtonClick(const std::string& key);
  void cboAddress_Click();
  void cboAddress_KeyDown(int& keyCode, int shift);
  void timTimer_Timer();
  void go(const std::string& address);
  // The browser to `address`, unless refuseAddress says why not.
  bool open(const std::string& address);
};

}  // namespace k21::ui
