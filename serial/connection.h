// The connection procedures of a port-owning window: open, close, the open
// test, dialling out through a modem and hanging it up. Written once; the
// three windows differ only where `Link` says:
//
//   step     Output                        Ascii                    L21Serial
//   open     openPort, check,              openPort, check,         openPort, 1000 rounds of
//            clearPortBuffers,             clearPortBuffers,        event pumping, check,
//            afterOpen (clear notice)      afterOpen (hide hint)    clearPortBuffers, lineControl 1,
//                                                                   afterOpen (hide hint)
//   close    wait while outputPending,     clearPortBuffers,        lineControl 0, clearPortBuffers,
//            closePort, check              closePort, check         closePort, check
//   dial, port closed: dialWhileClosed ("Open port first." notice / the window's hint)
//   hang-up  1.5 s silence, "+++", 1.5 s silence, "ATH\r"; input keeps flowing, and
//            what the window writes meanwhile is held and sent after it, in order
//
// A Connection refers to the window's Nox and serial control; the window
// owns all three and must create the control before the Connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "forms/controls.h"
#include "forms/text.h"
#include "serial/port_settings.h"
#include "serial/serial_port_control.h"

namespace k21::core {
class Nox;
}

namespace k21::serial {

inline constexpr const char* kCouldntOpenPort = "Couldn't open port.";
inline constexpr const char* kCouldntClosePort = "Couldn't close port.";
inline constexpr const char* kOpenPortFirst = "Open port first.";
// The modem's guard time around the escape sequence.
inline constexpr Integer kHangUpPauseMs = 1500;
// Rounds of event pumping the Line-21 link gives its port after openPort.
inline constexpr int kL21OpenPumpRounds = 1000;
// Closing the output link waits for written bytes to go out, but gives up
// when nothing more has gone out for this long (a stalled device must not
// hang the program); the port is then closed with the rest unsent.
inline constexpr std::int64_t kCloseDrainStallMs = 5000;

// How an open failure is told: in a box the operator closes, or in one that
// does not hold the program (start-up must go on).
enum class FailureShown { Box, Notice };

// Why a device did not open, as the system reports it.
enum class OpenFailure {
  NoSuchDevice,      // no device at that name (or no hardware behind it)
  PermissionDenied,  // the user may not open it
  Busy,              // another program holds it
  Other,             // anything else: the system's own text says what
};
// "/dev/ttyUSB0: permission denied — is this user in the dialout group?",
// "/dev/ttyS1: no such device — map the port in Setup"; `systemText` (the
// system's own words) is added where it says more.
std::string describeOpenFailure(const std::string& device, OpenFailure kind, const std::string& systemText);
// Which window and link a port belongs to, for messages:
// "Mirrorscape Display (LED board)".
std::string linkTitle(Link link);
// The text of the open failure's message box: "Couldn't open port.", then
// the link, its port and why ("Mirrorscape Display (LED board), COM2:
// /dev/ttyUSB0: permission denied — ...").
std::string openFailureMessage(Link link, const SerialPortControl& port);

// What the window does at the points where the three windows differ.
struct LinkHooks {
  // After a successful open. Output: clear the status notice. Inputs: hide
  // the open-the-port hint.
  std::function<void()> afterOpen;
  // "Dial" with the port closed. Output: the notice "Open port first." with
  // its beep. Inputs: show the open-the-port hint.
  std::function<void()> dialWhileClosed;
};

class Connection {
 public:
  Connection(core::Nox& nox, SerialPortControl& port, Link link, LinkHooks hooks = {});

  Link link() const { return link_; }
  SerialPortControl& port() const { return port_; }

  // portOpenState is 1 or more.
  bool isLinkOpen() const;
  // Opens with the control's current settings; "Couldn't open port." with
  // the link, the port and the reason (openFailureMessage) when the port
  // stays closed, told as `how` says. Nothing when already open.
  void openLink(FailureShown how = FailureShown::Box);
  // Closes; "Couldn't close port." when the port stays open. Nothing when
  // already closed.
  void closeLink();
  // Sends "atdt" + number + carriage return when open, else dialWhileClosed.
  void dial(const std::string& number);
  // The modem escape and hang-up; nothing when the port is closed or an
  // escape is already running. What was written before goes out first, so
  // each guard time is silence on the line. Returns early (sending nothing
  // more) if the port closes during a pause.
  void hangUp();
  // The window's own writes (board frames, dialling): straight to the port,
  // except while the escape runs, when they are held and go out after
  // "ATH\r", in order; held bytes are dropped if the port closes.
  void write(const std::string& bytes);
  bool escaping() const { return escaping_; }

  // The "Setup" button of the output and ASCII windows: the control's own
  // dialog, then the button's caption := describePort.
  void setupWithControlDialog(forms::Button& setupButton);
  // The receive event of the input windows: every waiting byte is read,
  // then the whole burst is queued in order of arrival.
  void receive();

  // The Open button's caption for a portStateChanged argument: "Open" below
  // 1, else "Close".
  static const char* openButtonCaption(Long state) { return state < 1 ? "Open" : "Close"; }

  LinkHooks hooks;
  // After an open failure has been told, with its text (a window may also
  // show it where the operator looks).
  std::function<void(const std::string& text)> openFailed;

 private:
  // startPause, then pumpInput until the pause has elapsed.
  void pause(Integer ms);
  void waitForOutput();

  core::Nox& nox_;
  SerialPortControl& port_;
  Link link_;
  bool escaping_ = false;
  std::string held_;
};

}  // namespace k21::serial
