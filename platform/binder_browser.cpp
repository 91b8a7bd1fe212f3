// The browser control: addresses as URLs, navigation commands, and the
// model told of each finished page.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <algorithm>

#include "platform/binder_internal.h"
#include "platform/qt_text.h"

namespace k21::platform {

using forms::Kind;
using forms::Prop;

namespace {

// Turns the model's addresses into URLs and drives a QTextBrowser with them. Navigation commands
// come in through the engine callback, mark the browser busy and move the view while navigating_
// is set; a link followed in the view comes in through sourceChanged, which skips moves made under
// that flag. Both end in one completion, run from the event loop, that reports place and title to
// the model. Local paths are matched folder by folder, first by exact name and then by the first
// entry that differs only in case; if a level has no match, the path comes back as given.
QString resolveIgnoringCase(const QString& path) {
  if (path.isEmpty() || QFileInfo::exists(path)) return path;
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QStringList parts = clean.split('/', Qt::SkipEmptyParts);
  QString at = clean.startsWith('/') ? QStringLiteral("/") : QString();
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    QString exact = at.isEmpty() ? part : QDir(at).filePath(part);
    if (QFileInfo::exists(exact)) {
      at = exact;
      continue;
    }
    if (at.isEmpty()) return path;
    QString found;
    for (const QString& entry :
         QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      if (entry.compare(part, Qt::CaseInsensitive) == 0) {
        found = entry;
        break;
      }
    if (found.isEmpty()) return path;
    at = QDir(at).filePath(found);
  }
  return at;
}

// The bytes C3 A9 are valid UTF-8 and give é; a lone E9 is not, yields a replacement character and
// is read as 1252, also é. Pure ASCII is the same in both.
QString decodeAddress(const std::string& address) {
  // The program folder is UTF-8 while the rest of an address is 1252 text:
  // an address that is valid UTF-8 beyond ASCII is taken as UTF-8.
  bool ascii = std::all_of(address.begin(), address.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) {
    QString u = QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()));
    if (!u.contains(QChar::ReplacementCharacter)) return u;
  }
  return fromCp1252(address);
}

}  // namespace

QUrl browserUrl(const std::string& address) {
  QString s = decodeAddress(address).trimmed();
  // Asks for at least two characters before the colon, so the drive in "C:\help" is not taken for
  // a scheme.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (scheme.match(s).hasMatch()) {
    QUrl url(s);
    if (url.isLocalFile()) return QUrl::fromLocalFile(resolveIgnoringCase(url.toLocalFile()));
    return url;
  }
#ifndef _WIN32
  s.replace('\\', '/');
#endif
  // Gives an empty URL, which Navigate ignores.
  if (s.isEmpty()) return {};
  return QUrl::fromLocalFile(resolveIgnoringCase(QDir::cleanPath(QFileInfo(s).absoluteFilePath())));
}

void FormBinding::connectBrowser(Bound& b) {
  auto* view = qobject_cast<QTextBrowser*>(b.widget.data());
  if (!view) return;
  // Web links open in the system's browser instead of this view.
  view->setOpenExternalLinks(true);
  Bound* p = &b;
  auto& browser = static_cast<forms::Browser&>(*b.control);
  browser.engine = [this, p](forms::Browser::Command c, const std::string& arg) {
    browserCommand(*p, c, arg);
  };
  // A link followed inside the view.
  connect(view, &QTextBrowser::sourceChanged, context_, [this, p](const QUrl&) {
    if (navigating_ || released_) return;
    static_cast<forms::Browser*>(p->control)->setBusy(true);
    browserCompleteLater(*p);
  });
}

void FormBinding::browserCommand(Bound& b, forms::Browser::Command c, const std::string& arg) {
  auto* view = qobject_cast<QTextBrowser*>(b.widget.data());
  if (!view || released_) return;
  auto& browser = static_cast<forms::Browser&>(*b.control);
  using C = forms::Browser::Command;
  switch (c) {
    case C::Navigate: {
      QUrl url = browserUrl(arg);
      if (url.isEmpty()) return;
      // The first address navigated to becomes Home and stays so.
      if (b.home.isEmpty()) b.home = url;
      browserGo(b, url);
      break;
    }
    case C::Back:
    case C::Forward:
    case C::Refresh:
      browser.setBusy(true);
      navigating_ = true;
      if (c == C::Back)
        view->backward();
      else if (c == C::Forward)
        view->forward();
      else
        view->reload();
      navigating_ = false;
      // Queued even if there was no page to go back or forward to, so the busy state set above
      // ends.
      browserCompleteLater(b);
      break;
    case C::Stop:
      // The view loads synchronously, so there is no load to break off; a completion already
      // queued still arrives.
      browser.setBusy(false);
      break;
    case C::Home:
      // Before the first Navigate there is no home, and the command does nothing.
      if (!b.home.isEmpty()) browserGo(b, b.home);
      break;
    case C::Search: {
      QUrl url =
          settings_.browserSearchPage.isEmpty() ? b.home : browserUrl(toUtf8(settings_.browserSearchPage));
      if (!url.isEmpty()) browserGo(b, url);
      break;
    }
  }
}

// The caller has checked that the widget is a QTextBrowser. navigating_ covers setSource() because
// sourceChanged is sent from inside it and would count as a followed link.
void FormBinding::browserGo(Bound& b, const QUrl& url) {
  auto* view = qobject_cast<QTextBrowser*>(b.widget.data());
  static_cast<forms::Browser&>(*b.control).setBusy(true);
  navigating_ = true;
  view->setSource(url);
  navigating_ = false;
  browserCompleteLater(b);
}

// The view loads synchronously; the model hears of it as a browser reports
// a finished download: afterwards, from the event loop.
void FormBinding::browserCompleteLater(Bound& b) {
  // Several moves before the event loop runs share one completion, which reads the view then and
  // so reports the last page.
  if (b.completionPending) return;
  b.completionPending = true;
  Bound* p = &b;
  // With context_ as receiver, deleting it also cancels the pending call, and p is not used after
  // its Bound is gone.
  QTimer::singleShot(0, context_, [this, p] {
    // Cleared first, so a navigation started by downloadComplete() can queue its own completion.
    p->completionPending = false;
    auto e = enter();
    auto* view = qobject_cast<QTextBrowser*>(p->widget.data());
    if (!e || !view) return;
    auto& browser = static_cast<forms::Browser&>(*p->control);
    const QUrl source = view->source();
    QString name = view->documentTitle().trimmed();
    // A page without a title is named by its file, as "index.htm", or by its whole address when it
    // is not local.
    if (name.isEmpty())
      name = source.isLocalFile() ? QFileInfo(source.toLocalFile()).fileName() : source.toString();
    // Busy state and location are settled before downloadComplete(), so its handler sees the
    // finished page.
    browser.setBusy(false);
    browser.setLocation(toCp1252(source.toString()), toCp1252(name));
    browser.downloadComplete();
  });
}

}  // namespace k21::platform
