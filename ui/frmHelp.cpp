/*
 * Wraps a browser control in a window with a toolbar, an address box and a title that reports
 * progress. Addresses from the box, the start page and the configured Home and Search pages all
 * pass through open(), which asks refuseAddress before it navigates. The timer runs only while
 * there may be something to wait for: an action starts it, and the first tick that finds the
 * browser idle stops it. StartingAddress must be set before the window loads, because Form_Load is
 * the only place that reads it.
 */
#include "ui/frmHelp.h"

#include <algorithm>

namespace k21::ui {

namespace {
constexpr int kClientWidth = 6795;
constexpr int kClientHeight = 5280;
}  // namespace

frmHelp::frmHelp(core::Nox& nox) : Form(nox.env(), "frmHelp", "Lumaquill - Help") {
  setScaleSize(kClientWidth, kClientHeight);
  setGeometry({0, 0, kClientWidth + kFrameWidth, kClientHeight + kFrameHeight});

  tbToolBar.setGeometry({0, 0, kClientWidth, 420});
  picAddress.setGeometry({0, 420, kClientWidth, 675});
  // Inside picAddress.
  lblAddress.setGeometry({60, 45, 3075, 240});
  cboAddress.setGeometry({50, 300, kClientWidth - 100, 315});
  // The bar above ends at 420 + 675 = 1095; the view starts 45 below that and is 5280 - 1095 - 100
  // = 4085 high.
  brwWebBrowser.setGeometry({50, 1140, kClientWidth - 100, kClientHeight - 1095 - 100});

  onLoad = [this] { Form_Load(); };
  onResize = [this] { Form_Resize(); };
  onUnload = [this] {
    // Stopped before onClosed runs, so the owner is told when polling has already ended.
    timTimer.setTimerEnabled(false);
    if (onClosed) onClosed();
  };
  tbToolBar.onButtonClick = [this](const std::string& key) { tbToolBar_ButtonClick(key); };
  cboAddress.onClick = [this] { cboAddress_Click(); };
  cboAddress.onKeyDown = [this](int& keyCode, int shift) { cboAddress_KeyDown(keyCode, shift); };
  timTimer.onTimer = [this] { timTimer_Timer(); };
  brwWebBrowser.onDownloadComplete = [this] { setCaption(brwWebBrowser.locationName()); };
}

void frmHelp::place(const forms::Geometry& outer) {
  setGeometry(outer);
  // An outer size smaller than the frame gives a client size of 0, not a negative one.
  setScaleSize(std::max(0, innerWidth()), std::max(0, innerHeight()));
}

void frmHelp::Form_Load() {
  Form_Resize();
  cboAddress.setLeft(50);
  cboAddress.setTop(lblAddress.top() + lblAddress.height() + 15);
  if (!StartingAddress.empty()) {
    cboAddress.setText(StartingAddress);
    cboAddress.addItem(StartingAddress);
    // A refused start page stays in the box, but no polling begins.
    if (open(StartingAddress)) timTimer.setTimerEnabled(true);
  }
}

void frmHelp::Form_Resize() {
  int inner = innerWidth();
  tbToolBar.setWidth(inner);
  picAddress.setWidth(inner);
  cboAddress.setWidth(inner - 100);
  brwWebBrowser.setWidth(inner - 100);
  brwWebBrowser.setHeight(std::max(0, innerHeight() - (picAddress.top() + picAddress.height()) - 100));
}

void frmHelp::tbToolBar_ButtonClick(const std::string& key) {
  // Started for any button; if the browser turns out to be idle, the first tick stops it again.
  timTimer.setTimerEnabled(true);
  if (key == "Back") {
    brwWebBrowser.goBack();
  } else if (key == "Forward") {
    brwWebBrowser.goForward();
  } else if (key == "Refresh") {
    brwWebBrowser.refresh();
  } else if (key == "Home") {
    if (homePage.empty()) brwWebBrowser.goHome();
    else open(homePage);
  } else if (key == "Search") {
    if (searchPage.empty()) brwWebBrowser.goSearch();
    else open(searchPage);
  } else if (key == "Stop") {
    // Undoes the start above, so that no later tick replaces the caption set here.
    timTimer.setTimerEnabled(false);
    brwWebBrowser.stop();
    setCaption(brwWebBrowser.locationName());
  }
}

bool frmHelp::open(const std::string& address) {
  if (refuseAddress) {
    // Answered at once: nothing is opened to find out; the box does not
    // hold the program.
    if (std::string why = refuseAddress(address); !why.empty()) {
      env().messages.notify(why);
      return false;
    }
  }
  // True means that navigation was requested, not that the page has loaded.
  brwWebBrowser.navigate(address);
  return true;
}

void frmHelp::go(const std::string& address) {
  timTimer.setTimerEnabled(true);
  // A refusal starts no navigation, so there is nothing to poll for.
  if (!open(address)) timTimer.setTimerEnabled(false);
}

void frmHelp::cboAddress_Click() {
  int i = cboAddress.listIndex();
  // With no entry chosen the index is negative, and the typed text is used as it stands.
  if (i >= 0) cboAddress.setText(cboAddress.item(i));
  go(cboAddress.text());
}

void frmHelp::cboAddress_KeyDown(int& keyCode, int /*shift*/) {
  if (keyCode == forms::kKeyReturn) go(cboAddress.text());
}

void frmHelp::timTimer_Timer() {
  if (brwWebBrowser.busy()) {
    setCaption("Working...");
  } else {
    timTimer.setTimerEnabled(false);
    setCaption(brwWebBrowser.locationName());
  }
}

}  // namespace k21::ui
