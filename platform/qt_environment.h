// Every port of the window model on Qt, bundled as the program uses them.
// Needs the QApplication.
#pragma once

#include "forms/ports.h"
#include "platform/qt_beeper.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_services.h"
#include "platform/qt_window_host.h"

namespace k21::platform {

struct QtEnvironment {
  QtEventPump pump;
  QtTimerScheduler timers;
  QtScreen screen;
  QtWindowHost host{screen};
  QtMessageBoxes messages;
  QtFileDialogs files;
  QtClipboard clipboard;
  QtBeeper beeper;
  QtProcess process;
  forms::Environment env{pump, timers, host, screen, messages, files, clipboard, beeper, process};
};

}  // namespace k21::platform
