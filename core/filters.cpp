// The active input filter: the row dispatchers, the selection of a filter
// by the main window's option buttons, and the output check boxes.
#include "core/nox.h"

namespace k21::core {
namespace {

// What differs between the selection handlers.
struct Selection {
  bool stopsCapture;
  bool pumpsEvents;
  bool flagBeforeShow;
};

Selection selectionOf(FilterKind kind) {
  switch (kind) {
    case FilterKind::L21Serial:
      return {true, false, true};
    case FilterKind::L21USB:
      return {true, true, false};
    case FilterKind::Ascii:
      return {false, false, false};
    case FilterKind::Key:
      return {false, false, true};
    case FilterKind::TDS:
    case FilterKind::Timed:
      return {true, false, false};
  }
  return {false, false, false};
}

}  // namespace

std::string Nox::getExternalText(Integer i) {
  if (st_.bIFL21Serial || st_.bIFL21USB) return l21_.getExternalTextL21(i);
  std::shared_ptr<InputFilterWindow> w;
  if (st_.bIFAscii) w = st_.frmInAscii;
  else if (st_.bIFKey) w = st_.frmInKey;
  else if (st_.bIFTDS) w = st_.frmInTDS;
  else if (st_.bIFTimed) w = st_.frmInTimed;
  else return std::string();
  return w ? w->getExternalText(i) : std::string();
}

std::string Nox::getExternalTextTrimmed(Integer i) {
  if (st_.bIFL21Serial || st_.bIFL21USB) return l21_.getExternalTextTrimmedL21(i);
  std::shared_ptr<InputFilterWindow> w;
  if (st_.bIFAscii) w = st_.frmInAscii;
  else if (st_.bIFKey) w = st_.frmInKey;
  else if (st_.bIFTDS) w = st_.frmInTDS;
  else if (st_.bIFTimed) w = st_.frmInTimed;
  else return std::string();
  return w ? w->getExternalTextTrimmed(i) : std::string();
}

void Nox::selectInputFilter(FilterKind kind) {
  // The active filter's own option does nothing: its window stays.
  switch (kind) {
    case FilterKind::L21Serial:
      if (st_.frmL21Serial) return;
      break;
    case FilterKind::L21USB:
      if (st_.frmL21USB) return;
      break;
    case FilterKind::Ascii:
      if (st_.frmInAscii) return;
      break;
    case FilterKind::Key:
      if (st_.frmInKey) return;
      break;
    case FilterKind::TDS:
      if (st_.frmInTDS) return;
      break;
    case FilterKind::Timed:
      if (st_.frmInTimed) return;
      break;
  }

  // The events run below (the board option's pump, an old window's
  // hideForm) may bring the operator's next choice, whose handler runs
  // inside this one. The choice made last holds: once another selection has
  // begun, this one does nothing more, so it can neither hide the window
  // chosen after it nor bring its own back over it.
  const std::uint64_t mine = ++selections_;
  auto superseded = [&] { return selections_ != mine; };

  const Selection how = selectionOf(kind);
  if (how.stopsCapture) st_.bStopCapture = true;
  if (how.pumpsEvents) pumpEvents(10000);
  if (superseded()) return;

  // Every other active filter goes, in the flags' order. Each window is held
  // until its hideForm has returned, even though its reference is dropped.
  bool retired = false;
  auto retire = [&](FilterKind k, bool& flag, auto& ref) {
    if (k == kind || !flag || superseded()) return;
    auto w = ref;
    if (w) w->hideForm();
    flag = false;
    ref.reset();
    retired = true;
  };
  retire(FilterKind::L21Serial, st_.bIFL21Serial, st_.frmL21Serial);
  retire(FilterKind::L21USB, st_.bIFL21USB, st_.frmL21USB);
  retire(FilterKind::Ascii, st_.bIFAscii, st_.frmInAscii);
  retire(FilterKind::Key, st_.bIFKey, st_.frmInKey);
  retire(FilterKind::TDS, st_.bIFTDS, st_.frmInTDS);
  retire(FilterKind::Timed, st_.bIFTimed, st_.frmInTimed);
  // The port settings the windows that went have stored reach the disk
  // before the new window's capture loop runs.
  if (retired) commitSettings();
  if (superseded()) return;

  // A fresh window. Its showForm may run a capture loop in which this very
  // window is replaced and dropped; the local reference keeps it alive until
  // showForm has returned.
  auto bringUp = [&](bool& flag, auto& ref, auto made) {
    if (!made) return;
    ref = made;
    if (how.flagBeforeShow) flag = true;
    made->showForm();
    if (!how.flagBeforeShow) flag = true;
  };
  switch (kind) {
    case FilterKind::L21Serial:
      bringUp(st_.bIFL21Serial, st_.frmL21Serial, windows_.makeL21Serial(*this));
      break;
    case FilterKind::L21USB:
      bringUp(st_.bIFL21USB, st_.frmL21USB, windows_.makeL21USB(*this));
      break;
    case FilterKind::Ascii:
      bringUp(st_.bIFAscii, st_.frmInAscii, windows_.makeAscii(*this));
      break;
    case FilterKind::Key:
      bringUp(st_.bIFKey, st_.frmInKey, windows_.makeKey(*this));
      break;
    case FilterKind::TDS:
      bringUp(st_.bIFTDS, st_.frmInTDS, windows_.makeTDS(*this));
      break;
    case FilterKind::Timed:
      bringUp(st_.bIFTimed, st_.frmInTimed, windows_.makeTimed(*this));
      if (st_.bIFTimed && !superseded()) recordInputFilter(kTimedFilterType);
      break;
  }
}

void Nox::chkOutDW_Click() {
  std::shared_ptr<MainWindow> main = st_.frmNox;
  if (!main) return;
  if (main->chkOutDW().value() == 1) {
    std::shared_ptr<OutputWindow> out = windows_.makeOutDW(*this);
    st_.frmOutDW = out;
    out->showForm();
    st_.bOutDW = true;
  } else {
    // The output window's hideForm unticks the box first thing, so this can
    // run again from inside the call below; every step is harmless twice.
    st_.bOutDW = false;
    std::shared_ptr<OutputWindow> out = st_.frmOutDW;
    if (out) out->hideForm();
    st_.frmOutDW.reset();
  }
}

}  // namespace k21::core
