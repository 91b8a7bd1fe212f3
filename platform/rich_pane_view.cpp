#include "platform/rich_pane_view.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

#include "platform/qt_text.h"

namespace k21::platform {
namespace {

QColor qtColor(forms::Color c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

RichPaneView::RichPaneView(forms::RichTextPane& model, QWidget* editor)
    : QObject(editor), model_(model), editor_(editor) {
  rich_ = qobject_cast<QTextEdit*>(editor);
  plain_ = qobject_cast<QPlainTextEdit*>(editor);
  if (rich_) {
    rich_->setReadOnly(true);
    rich_->setAcceptRichText(false);
    doc_ = rich_->document();
  } else if (plain_) {
    plain_->setReadOnly(true);
    doc_ = plain_->document();
  }
  // A history pane grows for hours: no undo steps kept.
  if (doc_) doc_->setUndoRedoEnabled(false);
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &RichPaneView::due);
  render(true);
}

void RichPaneView::textChanged() {
  full_ = true;
  schedule();
}

void RichPaneView::inserted() {
  if (model_.length() < shown_) full_ = true;
  schedule();
}

void RichPaneView::schedule() {
  // A replaced or shortened text counts as a burst.
  const std::size_t length = model_.length();
  const std::size_t grew = !full_ && length > lastLength_ ? length - lastLength_ : kSmallBatch;
  lastLength_ = length;
  if (!lastChange_.isValid() || lastChange_.elapsed() > kBatchGapMs) batch_ = 0;
  batch_ += grew;
  lastChange_.start();
  if (!firstChange_.isValid()) firstChange_.start();
  if (!timer_.isActive()) timer_.start(kQuietMs);
}

void RichPaneView::due() {
  const bool slow = lastRenderCostMs_ >= kSlowDrawingMs && batch_ < kSmallBatch;
  const qint64 quietNeeded = slow ? kSlowQuietMs : kQuietMs;
  const qint64 longest = slow ? kSlowLongestWaitMs : kLongestWaitMs;
  qint64 wait = 0;
  const qint64 quiet = lastChange_.elapsed();
  if (quiet < quietNeeded && firstChange_.elapsed() < longest) wait = quietNeeded - quiet;
  if (lastRender_.isValid()) {
    // A drawing that took long leaves the thread to the input for as long
    // again, also in a long burst.
    const qint64 gap = std::max<qint64>(kFrameMs, kDrawingGapFactor * lastRenderCostMs_);
    wait = std::max(wait, gap - lastRender_.elapsed());
  }
  if (wait > 0) {
    timer_.start(static_cast<int>(wait));
    return;
  }
  flush();
}

void RichPaneView::flush() {
  timer_.stop();
  firstChange_.invalidate();
  if (!doc_) return;
  if (full_ || model_.length() < shown_) {
    render(true);
  } else if (model_.length() > shown_) {
    render(false);
  }
}

void RichPaneView::render(bool whole) {
  if (!doc_) return;
  lastRender_.start();
  preferNoShaping();
  const std::size_t from = whole ? 0 : shown_;
  // A page drawn again stays where the operator scrolled it.
  auto* area = qobject_cast<QAbstractScrollArea*>(editor_);
  const int keptX = area ? area->horizontalScrollBar()->value() : 0;
  const int keptY = area ? area->verticalScrollBar()->value() : 0;
  QTextCursor cursor(doc_);
  cursor.beginEditBlock();
  if (whole) {
    doc_->clear();
    lastWasCR_ = false;
    ++fullRenders_;
  } else {
    ++appends_;
  }
  cursor.movePosition(QTextCursor::End);
  const std::string& text = model_.text();
  const auto& runs = model_.runs();
  std::size_t pos = from;
  const std::size_t end = text.size();
  // The run holding `pos`, found from the end: appends touch the last runs.
  std::size_t r = runs.size();
  while (r > 0 && runs[r - 1].start > pos) --r;
  while (pos < end) {
    // runs[r - 1] starts at or before pos (if r > 0); runs[r] after it.
    if (r > 0 && runs[r - 1].start + runs[r - 1].length > pos) {
      std::size_t to = std::min(end, runs[r - 1].start + runs[r - 1].length);
      insertSegment(cursor, pos, to, runs[r - 1].color);
      pos = to;
    } else {
      std::size_t to = r < runs.size() ? std::min(end, runs[r].start) : end;
      if (to <= pos) to = end;
      insertSegment(cursor, pos, to, forms::kBlack);
      pos = to;
    }
    while (r < runs.size() && runs[r].start <= pos) ++r;
  }
  cursor.endEditBlock();
  shown_ = end;
  full_ = false;
  if (whole && area) {
    area->horizontalScrollBar()->setValue(keptX);
    area->verticalScrollBar()->setValue(keptY);
  }
  followCaret();
  lastRenderCostMs_ = lastRender_.elapsed();
}

void RichPaneView::insertSegment(QTextCursor& cursor, std::size_t from, std::size_t to, forms::Color color) {
  if (from >= to) return;
  std::string_view bytes(model_.text().data() + from, to - from);
  // A CR LF pair is one line break, also when its halves came apart.
  if (lastWasCR_ && bytes.front() == '\n') bytes.remove_prefix(1);
  lastWasCR_ = model_.text()[to - 1] == '\r';
  if (bytes.empty()) return;
  QTextCharFormat format;
  format.setForeground(qtColor(color));
  cursor.insertText(fromCp1252(bytes), format);
}

void RichPaneView::followCaret() {
  if (model_.caret() != model_.length()) return;
  if (rich_ && rich_->isVisible()) {
    QTextCursor c = rich_->textCursor();
    c.movePosition(QTextCursor::End);
    rich_->setTextCursor(c);
    rich_->ensureCursorVisible();
  } else if (plain_ && plain_->isVisible()) {
    QTextCursor c = plain_->textCursor();
    c.movePosition(QTextCursor::End);
    plain_->setTextCursor(c);
    plain_->ensureCursorVisible();
  }
}

bool RichPaneView::fixedPitch() const {
  // QFontInfo::fixedPitch is not reliable for every font the system offers
  // (it denies it for Noto Sans Mono): the advances tell.
  QFontMetricsF m(editor_->font());
  const qreal w = m.horizontalAdvance(QLatin1Char('W'));
  return w > 0 && m.horizontalAdvance(QLatin1Char('i')) == w && m.horizontalAdvance(QLatin1Char('.')) == w;
}

void RichPaneView::preferNoShaping() {
  QFont f = doc_->defaultFont();
  if (f.styleStrategy() == QFont::PreferNoShaping || !fixedPitch()) return;
  f.setStyleStrategy(QFont::PreferNoShaping);
  doc_->setDefaultFont(f);
}

QString RichPaneView::plainTextOf(const forms::RichTextPane& model) {
  QString s = fromCp1252(model.text());
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace('\r', '\n');
  s.replace(QChar::Nbsp, ' ');  // as toPlainText gives it back
  return s;
}

}  // namespace k21::platform
