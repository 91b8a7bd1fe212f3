// What the Line-21 decoder needs of the window of the active Line-21 filter,
// and of the program around it. Kept small so the decoder is tested without
// any window.
#pragma once

#include "forms/text.h"

namespace k21::line21 {

class DecoderWindow {
 public:
  virtual ~DecoderWindow() = default;
  // rtbNM := memoryText(NM), then rtbDM := memoryText(DM). The window may
  // produce the texts only when the panes are next drawn.
  virtual void showMemoryPanes() = 0;
  // The flush timer: disabled, interval 5000 ms, enabled again.
  virtual void restartFlushTimer() = 0;
  virtual void cmdShowDM_Click() = 0;
  virtual void cmdShowNM_Click() = 0;
};

class DecoderHost {
 public:
  virtual ~DecoderHost() = default;
  // The channel list's index (0 "CC1", 1 "CC2", ... 8 "XDS").
  virtual Integer l21Channel() const = 0;
  // The serial window while its filter is active, else the board window
  // while its filter is active, else none.
  virtual DecoderWindow* activeL21Window() = 0;
};

}  // namespace k21::line21
