// What the two Line-21 input windows share: the two caption memory panes
// with their rulers, the eight memory test buttons, the hidden channel list,
// the roll-up flush timer, F1 for help, the fixed designed size and the
// refused close. The serial window and the board window derive from this
// with their own interface (core::L21Window, core::L21UsbWindow).
//
// The memory panes are filled lazily. The decoder asks for both panes after
// every byte while its text gate is open; that only marks them stale, and
// they are filled from the memories on the next event round (a 1 ms
// one-shot timer), or at once when a handler of this window needs them
// current. A burst drained in one pass therefore costs one refill, and what
// the panes show is memoryText of both memories as the last byte left them.
#pragma once

#include <string>

#include "core/nox.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::inputs {

// The roll-up flush: 5 s after the stream last went on with a roll-up line
// and then paused, the line is finished (the decoder arms the timer).
inline constexpr int kFlushIntervalMs = 5000;
// How soon stale memory panes are filled.
inline constexpr int kPaneRefreshMs = 1;

// The design-time texts of the panes and rulers.
inline constexpr const char* kColumnRuler = "12345678901234567890123456789012";
inline constexpr const char* kRowRuler = "123456789012345";
std::string designMemoryText();

template <class Iface>
class L21DecoderForm : public forms::Form, public Iface {
 public:
  L21DecoderForm(core::Nox& nox, std::string name, std::string caption);

  forms::Form& form() override { return *this; }

  // ---- line21::DecoderWindow ----
  // rtbNM := memoryText(NM), then rtbDM := memoryText(DM): marks the panes
  // stale; they are filled on the next event round.
  void showMemoryPanes() override;
  void restartFlushTimer() override;
  void cmdShowDM_Click() override;
  void cmdShowNM_Click() override;

  void cmdENM_Click();
  void cmdEDM_Click();
  void cmdFillDM_Click();
  void cmdFillNM_Click();
  void cmdFlip_Click();
  void cmdInit_Click();
  void lbChannel_Click();
  void TimerFlushTimer_Timer();
  // List index 0 ("CC1"); its click handler sets l21Channel.
  void selectDefaultChannel();

  // Fills the panes now if they are stale (tests and the view use it to see
  // them current).
  void refreshPanes();
  bool panesStale() const { return panesStale_; }
  Long designedWidth() const { return designedWidth_; }
  Long designedHeight() const { return designedHeight_; }

  forms::Label Label5{*this, "Label5", "Channel:"};
  forms::ListBox lbChannel{*this, "lbChannel"};
  forms::Label Label1{*this, "Label1", "Displayed Memory:"};
  forms::Label Label2{*this, "Label2", "Non-Displayed Memory:"};
  forms::RichTextPane rtbDM{*this, "rtbDM"};
  forms::RichTextPane rtbNM{*this, "rtbNM"};
  forms::RichTextPane RichTextBox1{*this, "RichTextBox1", kRowRuler};
  forms::RichTextPane RichTextBox2{*this, "RichTextBox2", kColumnRuler};
  forms::RichTextPane RichTextBox3{*this, "RichTextBox3", kColumnRuler};
  forms::RichTextPane RichTextBox4{*this, "RichTextBox4", kRowRuler};
  forms::Label Label3{*this, "Label3", "Disp:"};
  forms::Label Label4{*this, "Label4", "NonDisp:"};
  forms::Button cmdEDM{*this, "cmdEDM", "Erase"};
  forms::Button cmdShowDM{*this, "cmdShowDM", "Show"};
  forms::Button cmdFillDM{*this, "cmdFillDM", "Fill"};
  forms::Button cmdENM{*this, "cmdENM", "Erase"};
  forms::Button cmdShowNM{*this, "cmdShowNM", "Show"};
  forms::Button cmdFillNM{*this, "cmdFillNM", "Fill"};
  forms::Button cmdFlip{*this, "cmdFlip", "FLIP"};
  forms::Button cmdInit{*this, "cmdInit", "INIT"};
  forms::Timer TimerFlushTimer{*this, "TimerFlushTimer", kFlushIntervalMs, false};
  forms::StatusBar sbStatus{*this, "sbStatus", 1};
  // Not a control of the design: fills stale panes on the next event round.
  forms::Timer timerPaneRefresh{*this, "timerPaneRefresh", kPaneRefreshMs, false};

 protected:
  // Records the size the window keeps (at load).
  void recordDesignedSize();
  // Places the memory panes, their rulers, headings and test buttons with
  // their top edge at `top` (twips); returns the bottom of the test rows.
  int placeMemoryControls(int top);

  core::Nox& nox_;
  Long designedWidth_ = 0;
  Long designedHeight_ = 0;

 private:
  bool panesStale_ = false;
  // Whether any window can be seen; without a display the memory panes are
  // filled only when a test button needs them.
  const bool shown_;
};

}  // namespace k21::inputs
