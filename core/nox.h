// The main module: the program-wide state, start-up and shut-down, the
// input queue and capture loop, the filter dispatchers and selection, and
// the preferences' load and save.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/settings_store.h"
#include "core/windows.h"
#include "forms/ports.h"
#include "forms/text.h"
#include "line21/in_l21.h"

namespace k21::core {

constexpr int kQueueSize = 1024;
constexpr std::size_t kHistoryLimit = 30000;
// The longest a capture cycle waits for events while the board is polled:
// well inside one video frame, which carries one caption byte pair.
constexpr int kBoardPollMs = 2;
// While the capture loop cannot turn (a handler inside it waits in a modal
// window's loop), the board is still read this often, from a timer.
constexpr int kBoardWatchMs = 10;

// The six input filters, in the order the flags are tested.
enum class FilterKind { L21Serial, L21USB, Ascii, Key, TDS, Timed };

// The settings' InputFilterType of the timed captions (1 and 2 are the
// Line-21 windows, 3 the serial text window).
constexpr Integer kTimedFilterType = 6;

struct AppState {
  bool pauseElapsed = false;
  std::array<std::string, 4> StartupLines;  // 1..3 used
  Integer StartupLineCount = 0;
  Integer InputFilterType = 0;
  std::shared_ptr<MainWindow> frmNox;
  std::shared_ptr<L21Window> frmL21Serial;
  std::shared_ptr<L21UsbWindow> frmL21USB;
  std::shared_ptr<InputFilterWindow> frmInAscii;
  std::shared_ptr<InputFilterWindow> frmInKey;
  std::shared_ptr<InputFilterWindow> frmInTDS;
  std::shared_ptr<InputFilterWindow> frmInTimed;
  std::shared_ptr<OutputWindow> frmOutDW;
  bool bStopCapture = false;
  Long totChars = 0;
  std::array<std::uint8_t, kQueueSize + 1> inputQueue{};  // 1..1024
  Integer qWrite = 0;
  Integer qRead = 0;
  bool bOutRT = false, bOutDW = false, bOutQT = false, bOutWT = false;
  bool bIFL21Serial = false, bIFL21USB = false, bIFAscii = false, bIFKey = false, bIFTDS = false,
       bIFTimed = false;
  Integer l21Channel = 0;
  bool DoStartupBarker = false;
  std::string StartupBarker;
  Integer ExitDisplayTask = 0;
  bool BeepOnMessage = false;
  std::string NewLine;
  bool Obfuscate = false;
  Integer ObfuscateType = 0;
};

class Nox : public line21::DecoderHost {
 public:
  Nox(forms::Environment& env, SettingsStore& settings, WindowFactory& windows);
  ~Nox() override;

  AppState& state() { return st_; }
  const AppState& state() const { return st_; }
  forms::Environment& env() { return env_; }
  SettingsStore& settings() { return settings_; }
  WindowFactory& windows() { return windows_; }
  line21::InL21& l21() { return l21_; }

  // ---- start-up and shut-down ----
  void Main();
  // Runs the shutdown sequence and ends the process. A request that arrives
  // while the sequence runs (through the event processing of one of its
  // steps) is ignored and returns at once; callers that were asked to close
  // must therefore still cancel their own close.
  void shutDown();
  bool shuttingDown() const { return shuttingDown_; }
  // The same, asked for by the system (a signal, the session ending): no
  // operator may be there, so a save that fails at the end is told without
  // waiting for one.
  void shutDownUnattended();
  void doBeep();

  // ---- input queue and capture loop ----
  void queueInput(int b);
  // The bytes of one receive event, in order: each as queueInput queues it,
  // the counter box set once for all of them.
  void queueInputs(std::string_view bytes);
  std::string dequeueInput();
  // Empties the queue (both indices to 1), held bytes included.
  void emptyQueue();
  // Bytes waiting: those in the queue and those held behind it.
  std::size_t pendingBytes() const;
  // Bytes held behind a full queue (1023 pending); they move into the queue,
  // in order, as it drains.
  std::size_t heldBytes() const { return held_.size(); }
  void runCapture();
  void stopCapture();
  // One cycle: events, the board (while its filter is active), the drain.
  // With nothing queued it waits for the next event (at most kBoardPollMs
  // while a board is read), so a loop over it must be ended by something an
  // event does: a handler, a timer, a serial receive.
  void pumpInput();
  // One pass over the queue. A pass asked for while one runs (from events
  // processed inside it) returns at once: the running pass takes the bytes.
  void drainInput();
  // The roll-up flush of the active Line-21 filter (its window's flush
  // timer has fallen due): the bytes already queued are drained first, in
  // order; if none of them went on with the roll-up line, the decoder
  // finishes the line and the output side gets it as any finished line.
  void flushL21();
  void startPause(Integer ms);
  // The GeneralTimer's tick (wired by the main window).
  void GeneralTimer_Timer();
  // Nesting depth of running capture loops.
  int captureDepth() const { return captureDepth_; }

  // ---- filters ----
  std::string getExternalText(Integer i);
  std::string getExternalTextTrimmed(Integer i);
  // The option buttons' selection handlers.
  void selectInputFilter(FilterKind kind);
  // The output check boxes' handlers.
  void chkOutDW_Click();
  void chkOutQT_Click(bool ticked) { st_.bOutQT = ticked; }
  void chkOutRT_Click(bool ticked) { st_.bOutRT = ticked; }
  void chkOutWT_Click(bool ticked) { st_.bOutWT = ticked; }

  // ---- settings ----
  void loadSettings();
  // loadSettings has run: the preference fields hold what is to be saved.
  bool settingsLoaded() const { return settingsLoaded_; }
  // Writes the preferences to the store and the store to disk (a failure
  // told as commitSettings tells it).
  void saveSettings(bool wait = false);
  void splitStartupBarker();
  // The store to disk (only what changed is written). A save that fails is
  // told on standard error and to the operator, in a box the show goes on
  // behind (one that waits for the operator when `wait`: the program is
  // about to end); the same failure twice in a row, or a refusal the
  // start-up message gave, is told once.
  bool commitSettings(bool wait = false);
  // The input filter a window records as the one to restore at the next
  // start, saved at once.
  void recordInputFilter(Integer type);

  // ---- windows reached from everywhere ----
  void doStatus(const std::string& text);
  void showPrefs() { windows_.showPrefs(*this); }
  void openHelp() { windows_.openHelp(*this); }
  void showAbout() { windows_.showAbout(*this, false); }
  void showAnsiTable() { windows_.showAnsiTable(*this); }
  // Pumps window events n times in a row.
  void pumpEvents(int n);

  // ---- DecoderHost ----
  Integer l21Channel() const override { return st_.l21Channel; }
  line21::DecoderWindow* activeL21Window() override;

 private:
  forms::Environment& env_;
  SettingsStore& settings_;
  WindowFactory& windows_;
  AppState st_;
  line21::InL21 l21_;
  std::deque<std::uint8_t> held_;
  // The oldest pending byte out of the queue, the oldest held byte into the
  // slot it freed; false when nothing is pending.
  bool takeByte(std::uint8_t& b);

  // A running capture loop drains after every round of events, but a
  // handler inside that round may wait in a loop of its own (a modal
  // window, a message box, a dialog) for as long as the operator likes.
  // Meanwhile bytes are drained from a posted event, and the board is read
  // from a timer, in whichever loop runs.
  bool loopWouldDrain() const;
  void drainSoon();
  void readBoard(L21UsbWindow& usb);
  void watchBoard(bool on);
  void boardWatchTick();

  int captureDepth_ = 0;
  // Selections begun, so that one can tell another has begun inside it.
  std::uint64_t selections_ = 0;
  bool shuttingDown_ = false;
  bool draining_ = false;
  bool drainPosted_ = false;
  int boardReads_ = 0;  // read cycles running (a cycle runs events)
  std::int64_t lastBoardReadMs_ = 0;
  forms::TimerScheduler::Id boardWatch_ = 0;
  // Posted events hold this, not the module: one that runs after the
  // module has gone does nothing.
  std::shared_ptr<Nox*> self_ = std::make_shared<Nox*>(this);
  // What start-up told of the settings, and the last save failure told.
  bool settingsLoaded_ = false;
  std::string settingsToldAtStart_;
  std::string saveFailureTold_;
  bool attended_ = true;  // an operator ends the program, not the system
};

}  // namespace k21::core
