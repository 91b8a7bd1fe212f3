/*
 * Runs the window that takes caption text from a serial line. Port events go to connection_, which
 * receives the data, while the capture loop started by the open button runs until it is stopped.
 * FilterAscii turns its input into page text, with page_ and cursor_ carrying the unfinished line
 * from one call to the next. The constructor wires the handlers, and the destructor unhooks those
 * of the port.
 */
#include "inputs/frmInAscii.h"

#include "serial/port_settings.h"

namespace k21::inputs {

namespace {
// The memory pane shows the page's 32 columns lined up.
const forms::Font kPaneFont{"MS Gothic", 9.75};
}  // namespace

// connection_ is handed *SerialPort, so the port must exist first. The declaration order in the
// class ensures that, not the order of this list.
frmInAscii::frmInAscii(core::Nox& nox, serial::SerialPortFactory& ports)
    : Form(nox.env(), "frmInAscii", "Input: Ascii (Serial)"),
      SerialPort(ports.create(1)),
      nox_(nox),
      connection_(nox, *SerialPort, serial::Link::Ascii,
                  serial::LinkHooks{[this] { showPortHint(false); }, [this] { showPortHint(true); }}) {
  keyPreview = true;
  setGeometry({0, 0, 5760, 5670});
  setScaleSize(5640, 5250);
  fraSerial.setGeometry({120, 60, 5400, 1395});
  Label9.setGeometry({600, 300, 3600, 255});
  Label7.setGeometry({240, 615, 360, 255});
  cmdPortSetup.setGeometry({600, 570, 1680, 345});
  cmdPortOpen.setGeometry({2400, 570, 975, 345});
  tbDial.setGeometry({600, 1005, 1680, 315});
  cmdPortDial.setGeometry({2400, 990, 615, 345});
  cmdPortHangup.setGeometry({3075, 990, 615, 345});
  lblOpenPortDummy.setGeometry({3450, 615, 1980, 255});
  lblOpenPortDummy.setForeColor(forms::kRed);
  lblOpenPortDummy.setVisible(false);
  Label1.setGeometry({120, 1575, 2400, 255});
  rtbDM.setGeometry({120, 1830, 5400, 3300});
  rtbDM.setFont(kPaneFont);

  // Created (initialised): the page is blank and the setup button shows the
  // control's settings.
  resetPage();
  cmdPortSetup.setCaption(serial::describePort(*SerialPort));

  onLoad = [this] { Form_Load(); };
  // The handler sets cancel, so a request to close does not unload the form; hideForm takes it off
  // the screen.
  onQueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
  onKeyDown = [this](int& k, int s) { Form_KeyDown(k, s); };
  cmdPortSetup.onClick = [this] { cmdPortSetup_Click(); };
  cmdPortOpen.onClick = [this] { cmdPortOpen_Click(); };
  cmdPortDial.onClick = [this] { cmdPortDial_Click(); };
  cmdPortHangup.onClick = [this] { cmdPortHangup_Click(); };
  // The control's events are delivered inside event processing; the form
  // is kept alive while one of its handlers runs.
  SerialPort->dataReceived = [this] { fire([this] { SerialPort_dataReceived(); }); };
  SerialPort->portStateChanged = [this](Long s) { fire([this, s] { SerialPort_portStateChanged(s); }); };
}

// Both handlers capture this, and SerialPort is destroyed after connection_ and page_. Clearing
// them first keeps a late event from reaching members already gone.
frmInAscii::~frmInAscii() {
  SerialPort->dataReceived = nullptr;
  SerialPort->portStateChanged = nullptr;
}

void frmInAscii::showForm() {
  nox_.recordInputFilter(3);
  std::shared_ptr<core::MainWindow> main = nox_.state().frmNox;
  forms::Form* owner = main ? &main->form() : nullptr;
  if (owner) move(owner->left(), owner->height());
  serial::loadPortSettings(nox_, serial::Link::Ascii, *SerialPort);
  // Loading may have changed the settings since the constructor set this caption.
  cmdPortSetup.setCaption(serial::describePort(*SerialPort));
  show(forms::ShowMode::Modeless, owner);
}

void frmInAscii::hideForm() {
  connection_.closeLink();
  serial::savePortSettings(nox_, serial::Link::Ascii, *SerialPort);
  hide();
}

void frmInAscii::resetPage() {
  cursor_ = LineCursor{};
  page_.clear();
}

void frmInAscii::Form_KeyDown(int& keyCode, int shift) {
  (void)shift;
  if (keyCode == forms::kKeyF1) {
    keyCode = 0;
    nox_.openHelp();
  }
}

void frmInAscii::SerialPort_portStateChanged(Long state) {
  cmdPortOpen.setCaption(serial::Connection::openButtonCaption(state));
}

// runCapture returns only when the loop ends, so the click that closes the port can arrive while
// the click that opened it is still inside runCapture. Setting bStopCapture lets that outer call
// finish.
void frmInAscii::cmdPortOpen_Click() {
  if (connection_.isLinkOpen()) {
    connection_.closeLink();
    nox_.state().bStopCapture = true;
    return;
  }
  connection_.openLink();
  // Opening can fail, so the loop starts only if the link is really open.
  if (connection_.isLinkOpen()) {
    nox_.emptyQueue();
    nox_.runCapture();
  }
}

core::CaptionStyle frmInAscii::FilterAscii(const std::string& inString, std::string& outString) {
  core::CaptionStyle style = filterLine(page_, cursor_, inString, outString, false);
  rtbDM.setText(page_.text());
  return style;
}

}  // namespace k21::inputs
