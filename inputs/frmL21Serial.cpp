/*
 * Runs the Line-21 decoder window that takes its data from a serial port. Showing the window loads
 * the stored port settings, opens the link and starts the capture; received data goes from the
 * port's event to link_. hideForm undoes this: it stops the capture, closes the link and stores
 * the settings. The decoder state belongs to nox_ and not to the window, so building or loading
 * the window resets it through initL21.
 */
#include "inputs/frmL21Serial.h"

#include <algorithm>

#include "line21/in_l21.h"
#include "serial/port_settings.h"

namespace k21::inputs {

namespace {

constexpr int kClientWidth = 8400;
// The frame around the client area, as designed.
constexpr int kFrameWidth = 120, kFrameHeight = 510;
constexpr int kStatusHeight = 300;
// The port the serial control starts with, before the stored settings.
constexpr Long kInitialPort = 1;

}  // namespace

// Members are initialised in the order the class declares them, whatever the order here, so port_
// must be declared before SerialPort, and SerialPort before link_. The two link hooks hide and
// show the port hint.
frmL21Serial::frmL21Serial(core::Nox& nox, serial::SerialPortFactory& ports)
    : L21DecoderForm(nox, "frmL21Serial", "Line-21 Decoder"),
      port_(ports.create(kInitialPort)),
      SerialPort(*port_),
      link_(nox, SerialPort, serial::Link::L21Serial,
            serial::LinkHooks{[this] { showPortHint(false); }, [this] { showPortHint(true); }}) {
  fraSerial.setGeometry({120, 60, 3540, 900});
  Label9.setGeometry({180, 300, 3360, 255});
  cmdPortSetup.setGeometry({240, 540, 1560, 375});
  cmdPortOpen.setGeometry({1920, 540, 1560, 375});
  tbDial.setGeometry({3840, 240, 1440, 285});
  cmdPortDial.setGeometry({5340, 210, 720, 345});
  cmdPortHangup.setGeometry({6120, 210, 720, 345});
  lblOpenPortDummy.setGeometry({3840, 600, 1800, 255});
  lblOpenPortDummy.setForeColor(forms::kRed);
  Label5.setGeometry({5880, 600, 840, 255});
  lbChannel.setGeometry({6720, 600, 960, 255});
  // These start hidden, although their click handlers are connected below like the others.
  for (forms::Control* c : std::initializer_list<forms::Control*>{&tbDial, &cmdPortDial, &cmdPortHangup,
                                                                  &lblOpenPortDummy, &Command1})
    c->setVisible(false);
  // The serial frame ends at 60 + 900 = 960, so 1020 leaves a gap of 60 below it. The returned
  // bottom edge sets the status bar's place and the window height.
  int bottom = placeMemoryControls(1020);
  Command1.setGeometry({cmdInit.left() + cmdInit.width() + 60, cmdInit.top(), 1200, cmdInit.height()});
  sbStatus.setGeometry({0, bottom + 120, kClientWidth, kStatusHeight});
  const int clientHeight = bottom + 120 + kStatusHeight;
  setScaleSize(kClientWidth, clientHeight);
  // The outer size adds the frame to the client area: 8400 + 120 = 8520 wide.
  setGeometry({0, 0, kClientWidth + kFrameWidth, clientHeight + kFrameHeight});

  cmdPortOpen.onClick = [this] { cmdPortOpen_Click(); };
  cmdPortSetup.onClick = [this] { cmdPortSetup_Click(); };
  cmdPortDial.onClick = [this] { cmdPortDial_Click(); };
  cmdPortHangup.onClick = [this] { cmdPortHangup_Click(); };
  Command1.onClick = [this] { Command1_Click(); };
  onLoad = [this] { Form_Load(); };

  // The serial control's events run with the window kept alive.
  SerialPort.dataReceived = [this] { fire([this] { SerialPort_DataReceived(); }); };
  SerialPort.portStateChanged = [this](Long state) {
    fire([this, state] { SerialPort_PortStateChanged(state); });
  };

  // The window is initialised: the Setup button shows the control's start-up
  // settings until showForm applies the stored ones.
  nox_.l21().initL21();
  cmdPortSetup.setCaption(serial::describePort(SerialPort));
}

// The handlers capture this. A destructor's body runs before the members are destroyed, so they
// are gone by the time port_ is.
frmL21Serial::~frmL21Serial() {
  // The control may still report while it goes; the window no longer listens.
  SerialPort.dataReceived = nullptr;
  SerialPort.portStateChanged = nullptr;
  SerialPort.carrierChanged = nullptr;
}

void frmL21Serial::Form_Load() {
  recordDesignedSize();
  nox_.l21().initL21();
}

void frmL21Serial::showForm() {
  core::AppState& st = nox_.state();
  nox_.recordInputFilter(1);
  std::shared_ptr<core::MainWindow> main = st.frmNox;
  if (main) move(main->form().left(), main->form().height());
  // Has to come before describePort, or the Setup button would show the settings from before the
  // load.
  serial::loadPortSettings(nox_, serial::Link::L21Serial, SerialPort);
  cmdPortSetup.setCaption(serial::describePort(SerialPort));
  selectDefaultChannel();
  show(forms::ShowMode::Modeless, main ? &main->form() : nullptr);
  // This call toggles, so it opens the port only if the link is closed on entry, as hideForm
  // leaves it. It can end in runCapture, and nothing placed after it runs until that returns.
  cmdPortOpen_Click();
}

void frmL21Serial::hideForm() {
  nox_.stopCapture();
  if (isLinkOpen()) closeLink();
  nox_.pumpEvents(1000);
  // Stores whatever the control holds now, which the next showForm loads again.
  serial::savePortSettings(nox_, serial::Link::L21Serial, SerialPort);
  // Set after the events are pumped, so it holds whatever their handlers did to the flag.
  nox_.state().bStopCapture = true;
  // A hidden window is a dropped one: its roll-up flush must not go on
  // feeding carriage returns into the filter that follows.
  TimerFlushTimer.setTimerEnabled(false);
  hide();
}

void frmL21Serial::cmdPortOpen_Click() {
  if (isLinkOpen()) {
    // The stop flag goes up before the link closes, so the capture is already told to end when its
    // source goes away.
    nox_.state().bStopCapture = true;
    closeLink();
    return;
  }
  openLink();
  refreshPanes();
  line21::InL21& l21 = nox_.l21();
  rtbNM.setText(l21.memoryText(l21.NM()));
  rtbDM.setText(l21.memoryText(l21.DM()));
  // Asked again because openLink may not have succeeded; the panes above are refilled either way.
  if (isLinkOpen()) {
    // Drops what was queued earlier, so the capture does not begin with old data.
    nox_.emptyQueue();
    nox_.runCapture();
  }
}

void frmL21Serial::cmdPortSetup_Click() {
  // setupDialogs_ holds the open dialogs; those no longer visible are dropped here, at the next
  // Setup click, before the new one is added.
  std::erase_if(setupDialogs_, [](const auto& d) { return !d->visible(); });
  setupDialogs_.push_back(
      serial::frmSerialConfig::open(nox_, SerialPort, cmdPortSetup, serial::Link::L21Serial, this));
}

void frmL21Serial::cmdPortDial_Click() {
  link_.dial(tbDial.text());
}

void frmL21Serial::cmdPortHangup_Click() {
  hangUp();
}

// Writes two fixed rows into the decoder's memory and does not refresh the panes.
void frmL21Serial::Command1_Click() {
  line21::InL21& l21 = nox_.l21();
  l21.setRow(l21.DM(), 1, "this is line 1");
  l21.setRow(l21.DM(), 2, "this is line 2");
}

void frmL21Serial::SerialPort_DataReceived() {
  link_.receive();
}

void frmL21Serial::SerialPort_PortStateChanged(Long state) {
  // The caption follows the state the port reports, not the click, so it does not matter what
  // caused the change.
  cmdPortOpen.setCaption(serial::Connection::openButtonCaption(state));
}

}  // namespace k21::inputs
