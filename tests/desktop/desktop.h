// A desktop for the windows: Xvfb on a display it picks itself, openbox
// managing it, and a QApplication on it (the xcb platform). Frame places
// are read from the X server: the window manager's frame around a window,
// as the operator sees it.
#pragma once

#include <QApplication>
#include <QRect>
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace k21::desktop {

struct Screen {
  int width = 1366, height = 768;  // a small booth screen
};

// Starts the desktop once per process; false (with `why`) when it cannot
// be had here (no Xvfb or openbox installed).
bool start(std::string& why, Screen screen = {});
QApplication& app();

// The window manager's frame of a top-level widget, in screen pixels, read
// from the X server; empty while the window is not mapped.
QRect frameOf(const QWidget* window);

// Processes events until `done` holds or `ms` pass.
bool processUntil(const std::function<bool()>& done, int ms = 5000);

// Saves a picture of the whole screen (for a person to look at).
void screenshot(const QString& path);

}  // namespace k21::desktop
