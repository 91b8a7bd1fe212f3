/*
 * Runs a real decoder module on fake ports and a simulated board, and turns what it puts out into
 * short strings for tests to compare. Bytes enter through decode or a fake port; doInput copies
 * the displayed rows at the moment of the call, since later captions change them, and events
 * formats the records in order. The recorder in out is null until outputOn has run.
 */
#include "tests/inputs_l21/l21_fixture.h"

#include "forms/text.h"

namespace k21::inputs::testing {

void RecordingOutput::doInput(Integer theStyle, const std::string& theLine) {
  Input in{theStyle, theLine, {}};
  if (theStyle == core::stylePage) {
    for (Integer i = 1; i <= 15; ++i) {
      std::string row = nox_.getExternalText(i);
      // Blank rows leave no gap: HELLO on row 14 and WORLD on row 15 give "HELLO|WORLD", and a
      // blank page gives "".
      if (row.empty()) continue;
      if (!in.page.empty()) in.page += "|";
      in.page += row;
    }
  }
  inputs.push_back(in);
}

std::vector<std::string> RecordingOutput::events() const {
  std::vector<std::string> e;
  for (const Input& in : inputs) {
    if (in.style == core::styleLine) e.push_back("L:" + rtrimSpaces(in.line));
    if (in.style == core::stylePage) e.push_back("P:" + in.page);
  }
  return e;
}

Factory::Factory(serial::SerialPortFactory& ports, BoardLibrary& board) {
  using core::testing::remember;
  make.mainWindow = [](core::Nox& nox) { return forms::makeForm<TestMainWindow>(nox); };
  make.l21Serial = [this, &ports](core::Nox& nox) {
    return remember(serial, forms::makeForm<frmL21Serial>(nox, ports));
  };
  make.l21USB = [this, &board](core::Nox& nox) {
    return remember(usb, forms::makeForm<frmL21USB>(nox, board));
  };
  make.outDW = [](core::Nox& nox) { return forms::makeForm<RecordingOutput>(nox); };
}

L21Test::L21Test() {
  main = core::testing::openMainWindow<TestMainWindow>(nox);
}

L21Test::~L21Test() {
  // The windows go before the module they refer to.
  st.frmL21Serial.reset();
  st.frmL21USB.reset();
  st.frmOutDW.reset();
  st.frmNox.reset();
}

void L21Test::after(std::int64_t ms, std::function<void()> fn) {
  // The id is known only when start returns, after the callback is built, so the two share it.
  // Cancelling before fn keeps the call single even if fn runs a nested capture loop.
  auto id = std::make_shared<forms::TimerScheduler::Id>(0);
  *id = fx.clock.start(static_cast<int>(ms), [this, id, fn] {
    fx.clock.cancel(*id);
    fn();
  });
}

void L21Test::outputOn() {
  out = std::static_pointer_cast<RecordingOutput>(factory.makeOutDW(nox));
  st.frmOutDW = out;
  st.bOutDW = true;
}

void L21Test::decode(const std::string& bytes) {
  for (unsigned char c : bytes) nox.queueInput(c);
  nox.drainInput();
}

std::string L21Test::takeQueued() {
  std::string s;
  while (nox.pendingBytes() > 0) s += nox.dequeueInput();
  return s;
}

std::shared_ptr<frmL21Serial> L21Test::activeSerialWindow() {
  auto w = std::static_pointer_cast<frmL21Serial>(factory.makeL21Serial(nox));
  st.frmL21Serial = w;
  st.bIFL21Serial = true;
  w->load();
  return w;
}

namespace cc {

std::string pair(int a, int b) {
  return oneByte(a) + oneByte(b);
}

std::string ctrl(int a, int b) {
  return pair(a, b) + pair(a, b);
}

std::string PAC(int row) {
  // Entry 0 is padding, so row, which must be 1 to 15, indexes directly. Row 14 gives 0x14 0x40,
  // row 15 gives 0x14 0x60.
  static const int first[16] = {0,    0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16,
                                0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
  static const bool lower[16] = {false, false, true, false, true,  false, true,  false,
                                 true,  false, true, false, false, true,  false, true};
  return ctrl(first[row], lower[row] ? 0x60 : 0x40);
}

std::string text(const std::string& t) {
  return t;
}

std::string popOn(const std::vector<std::string>& rows) {
  std::string s = RCL() + ENM();
  // The caption ends on row 15: two rows start at 15 - 2 + 1 = 14.
  int row = 15 - static_cast<int>(rows.size()) + 1;
  for (const std::string& r : rows) s += PAC(row++) + text(r);
  return s + EOC();
}

}  // namespace cc

}  // namespace k21::inputs::testing
