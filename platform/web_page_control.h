// The board's web page as the program runs it: one WebBoard made at start,
// which reads every frame the output window sends from then on whether or
// not the page is served, so that turning the page on mid-show shows the
// board as it is at once. Preferences turns the server on, off or onto
// another port through the display::WebPageControl port; the server runs
// on its thread of its own, and opening or closing a port only waits for
// that thread to bind or to close its sockets (the relay's thread never
// waits on a viewer).
#pragma once

#include <memory>
#include <string>

#include "core/nox.h"
#include "display/web_page.h"
#include "platform/web_board.h"

namespace k21::display {
class frmOutDW;
}

namespace k21::platform {

// The address to open the page at: on this PC (loopback only), or from
// another device (open to the network: the machine's first IPv4 address on
// an interface that is up, else its host name).
std::string webPageAddress(int port, bool network);

class QtWebPageControl : public display::WebPageControl {
 public:
  // `timed`: the board's status is sampled by a timer once a second.
  QtWebPageControl(core::Nox& nox, const display::WebPageCommandLine& commandLine, bool timed = true);

  display::WebPageCommandLine commandLine() const override { return commandLine_; }
  display::WebPageStatus serve(const display::WebPageSettings& stored) override;
  display::WebPageStatus status() const override;

  // The output window whose frames the page shows.
  void attach(const std::shared_ptr<display::frmOutDW>& out) { board_.attach(out); }
  WebBoard& board() { return board_; }

 private:
  display::WebPageCommandLine commandLine_;
  WebBoard board_;
  // Why the last port asked for is not served; empty when it is, or when
  // none was asked for.
  std::string problem_;
};

}  // namespace k21::platform
