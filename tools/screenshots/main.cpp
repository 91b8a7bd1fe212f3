// Makes the pictures of the help pages: each window built through the real
// binder on Qt's offscreen platform, grabbed and saved as JPEG, and the two
// drawn pictures (logo and equipment diagram).
//
//   k21_screenshots <output folder>
//
// scripts/screenshots builds and runs it into data/HelpFiles.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QThread>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <cstdio>
#include <memory>
#include <string>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "display/frmOutDW.h"
#include "display/web_page.h"
#include "inputs/board_simulated.h"
#include "inputs/frmL21Serial.h"
#include "inputs/frmL21USB.h"
#include "inputs/frmInTimed.h"
#include "inputs/timed_captions.h"
#include "platform/binder.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_services.h"
#include "platform/qt_window_host.h"
#include "serial/port_settings.h"
#include "serial/testing/fake_serial_port.h"
#include "ui/info_windows.h"
#include "tools/screenshots/drawings.h"
#ifdef K21_SCREENSHOT_FILM
#include "tests/support/film_captions.h"
#endif

namespace k21::screenshots {
namespace {

class Silent : public forms::Beeper {
 public:
  void beep(int, int) override {}
};

// Only what the pictures need; nothing here opens a port or runs a loop.
class ShotFactory : public core::testing::TestWindowFactory {
 public:
  ShotFactory() { useInfoWindows(info); }
  ui::InfoWindows info;
};

// A few seconds of a pop-on caption and a roll-up line as a decoder box sends
// them (channel 1, 7-bit bytes).
std::string sampleLine21() {
  std::string s;
  auto pair = [&](int a, int b) {
    s += static_cast<char>(a);
    s += static_cast<char>(b);
  };
  pair(0x14, 0x20);  // resume caption loading
  pair(0x14, 0x2E);  // erase non-displayed memory
  pair(0x11, 0x40);  // row 1
  s += "THE FEATURE WILL";
  pair(0x11, 0x60);  // row 2
  s += "START SHORTLY.";
  pair(0x14, 0x2F);  // end of caption: swap the memories
  pair(0x14, 0x20);
  pair(0x14, 0x2E);
  pair(0x12, 0x40);  // row 3
  s += "PLEASE ADJUST YOUR REFLECTOR.";
  return s;
}

// The board's web page as the picture of Preferences shows it: served on
// the usual port of the loopback address. Nothing is listened on.
class PictureWebPage : public display::WebPageControl {
 public:
  display::WebPageCommandLine commandLine() const override { return {}; }
  display::WebPageStatus serve(const display::WebPageSettings&) override { return status(); }
  display::WebPageStatus status() const override {
    return {true, display::kWebDefaultPort, false, "http://127.0.0.1:8021/", ""};
  }
};

// The caption file the timed captions window plays in its picture.
std::string filmSubRip() {
#ifdef K21_SCREENSHOT_FILM
  return test_support::filmAsSubRip();
#else
  return "1\n00:41:24,000 --> 00:41:26,000\n[THUNDER RUMBLING]\n\n"
         "2\n00:41:26,000 --> 00:41:28,000\n- Zo\xC3\xAB? Is that you?\n- Who else would it be?\n\n"
         "3\n00:41:28,000 --> 00:41:30,500\nNa\xC3\xAFve of me, I suppose.\n";
#endif
}

class Shooter {
 public:
  Shooter(QApplication& app, platform::QtWindowHost& host, QString folder) : app_(app), host_(host), folder_(std::move(folder)) {}

  bool save(forms::Form& f, const QString& name) {
    settle();
    platform::FormBinding* b = host_.binding(f);
    if (!b || !b->window()) {
      std::fprintf(stderr, "no window for %s\n", f.name().c_str());
      return false;
    }
    b->flushPanes();
    settle();
    // Panes from their first line and column, as a window looks when opened.
    for (QAbstractScrollArea* area : b->window()->findChildren<QAbstractScrollArea*>()) {
      area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
      area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
    }
    settle();
    QPixmap shot = b->window()->grab();
    QString path = QDir(folder_).filePath(name);
    bool ok = shot.save(path, "JPG", 90);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), shot.width(), shot.height());
    return ok;
  }
  bool save(const QImage& img, const QString& name) {
    QString path = QDir(folder_).filePath(name);
    bool ok = img.save(path, "JPG", 92);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), img.width(), img.height());
    return ok;
  }

 private:
  void settle() {
    for (int i = 0; i < 5; ++i) {
      app_.processEvents();
      QThread::msleep(20);
    }
  }
  QApplication& app_;
  platform::QtWindowHost& host_;
  QString folder_;
};

int run(QApplication& app, const QString& folder) {
  platform::QtEventPump pump;
  platform::QtTimerScheduler timers;
  platform::QtScreen screen;
  platform::QtWindowHost host(screen);
  platform::QtMessageBoxes messages;
  platform::QtFileDialogs files;
  platform::QtClipboard clipboard;
  Silent beeper;
  platform::QtProcess process;
  forms::Environment env{pump, timers, host, screen, messages, files, clipboard, beeper, process};
  core::MemorySettingsStore store;
  ShotFactory factory;
  core::Nox nox{env, store, factory};
  nox.state().NewLine = "\r\n";
  nox.emptyQueue();
  nox.loadSettings();
  Shooter shooter(app, host, folder);
  bool ok = true;

  ok &= shooter.save(drawLogo(), "lq_logo.jpg");
  ok &= shooter.save(drawRig(), "lq_over_rig.jpg");

  // The main window, with some caption traffic received.
  auto mainWindow = factory.makeMainWindow(nox);
  nox.state().frmNox = mainWindow;
  auto& main = static_cast<ui::frmNox&>(mainWindow->form());
  main.load();
  main.move(0, 0);
  main.show();
  main.obIFL21Serial.onClick = nullptr;  // a picture: no window, no port
  main.obIFL21Serial.setValue(true);

  // The decoder box window, fed the same traffic through the real decoder.
  serial::testing::FakeSerialPortFactory ports;
  auto l21 = forms::makeForm<inputs::frmL21Serial>(nox, ports);
  l21->load();
  serial::loadPortSettings(nox, serial::Link::L21Serial, l21->SerialPort);
  l21->cmdPortSetup.setCaption(serial::describePort(l21->SerialPort));
  l21->move(0, main.height());
  l21->show();
  nox.state().frmL21Serial = l21;
  nox.state().bIFL21Serial = true;
  for (char c : sampleLine21()) nox.queueInput(static_cast<unsigned char>(c));
  while (nox.pendingBytes() > 0) nox.drainInput();
  l21->cmdShowDM_Click();
  l21->cmdShowNM_Click();
  ok &= shooter.save(main, "lq_screen_main.jpg");
  ok &= shooter.save(*l21, "lq_input_line21.jpg");

  nox.state().bIFL21Serial = false;
  nox.state().frmL21Serial.reset();
  l21->hide();

  // The capture board window over a simulated PCI board.
  inputs::SimulatedBoard board;
  board.addPciBoard(0x1000);
  auto usb = forms::makeForm<inputs::frmL21USB>(nox, board);
  usb->load();
  usb->onActivate = nullptr;  // its first activation would start the capture loop
  usb->show();
  ok &= shooter.save(*usb, "lq_input_line21usb.jpg");
  usb->hide();

  // The board console.
  auto out = forms::makeForm<display::frmOutDW>(nox, ports);
  out->load();
  out->show();
  ok &= shooter.save(*out, "lq_output_mzc.jpg");
  out->hide();

  PictureWebPage web;
  factory.info.webPage = &web;
  store.set(display::kWebSection, display::kWebPortKey, std::to_string(display::kWebDefaultPort));
  store.set(display::kWebSection, display::kWebRoomKey, "Auditorium 3");

  // The timed captions window with a film loaded, playing from a typed time.
  {
    auto timed = forms::makeForm<inputs::frmInTimed>(nox);
    timed->load();
    timed->loadCaptions(inputs::readTimedCaptions(filmSubRip(), inputs::TimedFormat::SubRip),
                        "/srv/show/the_harbour_lights.srt", true);
    timed->move(0, main.height());
    timed->show();
    timed->tbStartAt.setText("00:41:26.500");
    timed->start();
    QElapsedTimer played;
    played.start();
    while (played.elapsed() < 800) {
      app.processEvents();
      QThread::msleep(10);
    }
    ok &= shooter.save(*timed, "lq_input_timed.jpg");
    timed->hide();
  }

  factory.showPrefs(nox);
  ok &= shooter.save(*factory.info.prefs(), "lq_screen_prefs.jpg");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace k21::screenshots

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(folder);
  return k21::screenshots::run(app, folder);
}
