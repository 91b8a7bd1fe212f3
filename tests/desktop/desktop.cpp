/*
 * Starts a private X server and window manager as child processes, then puts Qt on that display. A
 * separate xcb connection watches for the window manager and later measures window frames. start()
 * has to succeed before app() is called, because it sets the environment variables QApplication
 * reads when it is built. The children are stopped after a failed start or at normal exit.
 */
#include "tests/desktop/desktop.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace k21::desktop {
namespace {

// In start order; stopChildren goes through it backwards, so openbox ends before the server it
// draws on.
std::vector<pid_t> children;
xcb_connection_t* xcb = nullptr;
xcb_window_t root = 0;
bool started = false;
std::string failure;

void stopChildren() {
  if (xcb) xcb_disconnect(xcb);
  xcb = nullptr;
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    kill(*it, SIGTERM);
    waitpid(*it, nullptr, 0);
  }
  children.clear();
}

// Runs `argv` with `display` as its DISPLAY (when given); it ends with us.
// `keepFd` stays open in the child.
pid_t spawn(const std::vector<std::string>& argv, const std::string& display, int keepFd = -1) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  // Covers an end that skips the atexit handlers, such as _exit or a kill: the kernel then sends
  // the child SIGTERM. The setting survives execv.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  // Without this the child would inherit the parent's other descriptors, such as the pipe's read
  // end or the xcb connection.
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached only when execv fails. _exit leaves out the atexit handlers and stream buffers copied
  // from the parent.
  _exit(127);
}

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    usleep(20000);
  }
  return true;
}

xcb_atom_t atom(const char* name) {
  auto reply = xcb_intern_atom_reply(
      xcb, xcb_intern_atom(xcb, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : 0;
  std::free(reply);
  return a;
}

// A window manager sets this root property once it is up. It holds one window id, so 4 bytes mean
// it is there; a missing property gives length 0.
bool windowManagerRuns() {
  const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
  auto reply =
      xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  bool runs = reply && xcb_get_property_value_length(reply) >= 4;
  std::free(reply);
  return runs;
}

bool startDesktop(Screen screen) {
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
  if (xvfb.isEmpty() || openbox.isEmpty()) {
    failure = "needs Xvfb and openbox (Debian packages xvfb and openbox); missing:" +
              std::string(xvfb.isEmpty() ? " Xvfb" : "") + std::string(openbox.isEmpty() ? " openbox" : "");
    return false;
  }
  // The server picks a free display and writes its number to the pipe.
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    failure = "no pipe";
    return false;
  }
  const std::string size = std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24";
  children.push_back(spawn({xvfb.toStdString(), "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                            size, "-nolisten", "tcp", "-noreset"},
                           {}, pipeFds[1]));
  // The parent's copy of the write end must go, or the read below would never see the end of the
  // pipe if Xvfb died without writing.
  close(pipeFds[1]);
  std::string number;
  char c;
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (number.empty()) {
    failure = "Xvfb did not start";
    return false;
  }
  const std::string display = ":" + number;
  xcb = xcb_connect(display.c_str(), nullptr);
  // xcb_connect returns an object even when it fails, so the error has to be asked for.
  if (!xcb || xcb_connection_has_error(xcb)) {
    failure = "cannot reach Xvfb on " + display;
    return false;
  }
  root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
  children.push_back(spawn({openbox.toStdString(), "--sm-disable"}, display));
  if (!waitFor(windowManagerRuns, 15000)) {
    failure = "openbox did not start on " + display;
    return false;
  }
  std::atexit(stopChildren);
  qputenv("DISPLAY", QByteArray::fromStdString(display));
  qputenv("QT_QPA_PLATFORM", "xcb");
  return true;
}

}  // namespace

// The static runs the start once; later calls get the first result and reason, and their screen
// size is ignored.
bool start(std::string& why, Screen screen) {
  static const bool ok = [&] {
    started = true;
    bool s = startDesktop(screen);
    if (!s) stopChildren();
    return s;
  }();
  why = failure;
  return ok;
}

QApplication& app() {
  // QApplication keeps a reference to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "k21_desktop_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = [] {
    auto* made = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return made;
  }();
  return *a;
}

QRect frameOf(const QWidget* window) {
  if (!xcb || !window || !window->isVisible()) return {};
  xcb_window_t w = static_cast<xcb_window_t>(window->winId());
  auto attributes = xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, w), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  if (!viewable) return {};
  // Up to the child of the root: the window manager's frame.
  for (;;) {
    auto tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, w), nullptr);
    if (!tree) return {};
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    if (parent == root || parent == XCB_WINDOW_NONE) break;
    w = parent;
  }
  auto g = xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, w), nullptr);
  if (!g) return {};
  // X gives the size without the border, which lies on both sides: width 640 with border 1 makes
  // 642.
  QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
  std::free(g);
  return r;
}

bool processUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void screenshot(const QString& path) {
  if (QScreen* s = QGuiApplication::primaryScreen()) s->grabWindow(0).save(path);
}

}  // namespace k21::desktop
