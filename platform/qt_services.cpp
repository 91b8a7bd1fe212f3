/*
 * Implements the form layer's interfaces for screen, messages, file choice, clipboard and process
 * with Qt calls. Message, title, filter and clipboard text is converted between code page 1252 and
 * Qt strings at this border, while file names and folders travel as UTF-8. The busy state of the
 * screen is the one thing remembered between calls; the rest asks Qt afresh each time.
 */
#include "platform/qt_services.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/qt_text.h"

namespace k21::platform {
namespace {

// Null while no screen is connected, hence the fallbacks in the callers: 96 dpi and a size of 0.
QScreen* primary() {
  return QGuiApplication::primaryScreen();
}

// There are 1440 twips to the inch: 96 dpi gives 15, 120 gives 12, and 110 gives 13.09, rounded to
// 13. The lower bound of 1 keeps very high densities from rounding to 0.
int twipsPerPixel(double dpi) {
  if (dpi <= 0) dpi = 96;
  return std::max(1, qRound(1440.0 / dpi));
}

std::string noTrailingSeparator(QString path) {
  path = QDir::toNativeSeparators(path);
  while (path.size() > 1 && (path.endsWith('/') || path.endsWith('\\'))) path.chop(1);
  return toUtf8(path);
}

}  // namespace

// Takes back a wait cursor still set, but only while the application object exists.
QtScreen::~QtScreen() {
  if (busy_ && qApp) QGuiApplication::restoreOverrideCursor();
}

int QtScreen::twipsPerPixelX() const {
  return twipsPerPixel(primary() ? primary()->logicalDotsPerInchX() : 96);
}
int QtScreen::twipsPerPixelY() const {
  return twipsPerPixel(primary() ? primary()->logicalDotsPerInchY() : 96);
}
int QtScreen::widthTwips() const {
  // Uses the rounded factor, so dividing by twipsPerPixelX() returns the exact pixels: 1920 at 96
  // dpi is 28800 twips.
  return primary() ? primary()->geometry().width() * twipsPerPixelX() : 0;
}
int QtScreen::heightTwips() const {
  return primary() ? primary()->geometry().height() * twipsPerPixelY() : 0;
}

void QtScreen::setMousePointer(forms::MousePointer p) {
  bool busy = p == forms::MousePointer::Busy;
  // Qt stacks override cursors. A second Busy would push another one, and a single Default would
  // then leave the wait cursor showing.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QGuiApplication::restoreOverrideCursor();
}

void QtMessageBoxes::message(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageTitle), fromCp1252(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  // Runs a nested event loop, so timers and other events are still handled before this returns.
  box.exec();
}

void QtMessageBoxes::notify(const std::string& text) {
  // On the heap because the box outlives this call; WA_DeleteOnClose frees it when it is closed.
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromLatin1(kMessageTitle), fromCp1252(text),
                              QMessageBox::Ok, QApplication::activeWindow());
  box->setObjectName(QStringLiteral("notice"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  // Nothing waits for it, so nothing else may cover it either (at start-up
  // the windows that follow would).
  box->setWindowFlag(Qt::WindowStaysOnTopHint);
  box->show();
  box->raise();
  std::cerr << kMessageTitle << ": " << toUtf8(fromCp1252(text)) << std::endl;
}

// Reads the parts in pairs, description then patterns. A last description without patterns gets
// "*", and an empty filter becomes "* (*)".
QString qtFileFilter(const std::string& filter) {
  QStringList parts = fromCp1252(filter).split('|');
  QStringList out;
  static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString desc = parts[i].trimmed();
    QString patterns = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
    QStringList pats;
    for (const QString& p : patterns.split(';', Qt::SkipEmptyParts))
      if (!p.trimmed().isEmpty()) pats << p.trimmed();
    if (pats.isEmpty()) pats << QStringLiteral("*");
    desc.remove(trailingGroup);
    // Tested after the group is removed, so a description that was just "(*.txt)" is named by its
    // patterns instead of staying blank.
    if (desc.isEmpty()) desc = pats.join(' ');
    out << QStringLiteral("%1 (%2)").arg(desc, pats.join(' '));
  }
  return out.join(QStringLiteral(";;"));
}

std::optional<forms::ChosenFile> QtFileDialogs::openFile(const forms::OpenFileRequest& request) {
  QString filter = qtFileFilter(request.filter);
  QStringList filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  QString selected;
  // The index counts from 1: with two filters, 2 picks the second, while 0 or 3 leaves the
  // preselection to the dialog.
  if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
    selected = filters[request.filterIndex - 1];
  QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), fromCp1252(request.title),
                                              fromUtf8(request.initialName), filter, &selected);
  // An empty path means the operator cancelled.
  if (path.isEmpty()) return std::nullopt;
  return forms::ChosenFile{toUtf8(QDir::toNativeSeparators(path)), toUtf8(QFileInfo(path).fileName())};
}

std::string QtClipboard::text() const {
  return toCp1252(QGuiApplication::clipboard()->text());
}
void QtClipboard::setText(const std::string& text) {
  QGuiApplication::clipboard()->setText(fromCp1252(text));
}

void QtProcess::exitNow(int code) {
  // _Exit() runs no exit handlers and need not flush anything, so buffered output is written by
  // hand, the C++ streams first because they may pass their text on to stdout and stderr.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

std::string QtProcess::programFolder() const {
  return noTrailingSeparator(QCoreApplication::applicationDirPath());
}
std::string QtProcess::currentFolder() const {
  return noTrailingSeparator(QDir::currentPath());
}

}  // namespace k21::platform
