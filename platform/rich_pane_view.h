// Shows a RichTextPane in a QTextEdit or QPlainTextEdit.
//
// Text appended at the end (the history panes get a byte per event) is
// added to the document as it stands, never laid out again from the start,
// and the widget is brought up to date at most once per screen frame: when
// the changes have paused for 2 ms, or when they have gone on for 50 ms
// without a pause. A Line-21 decoder box sends a pair of bytes a frame, so
// its pane is drawn just after each pair and done before the next arrives;
// in a long burst the input keeps most of the thread.
//
// Qt lays a paragraph out whole each time it grows, and Line-21 history is
// one paragraph of up to 30000 characters: drawn at that length the pane
// takes longer than a decoder box frame. Once a drawing has taken 5 ms or
// more, small additions (a pair of bytes a frame) wait for a pause of 40 ms
// in the stream, which comes between captions, or for a second without
// one; drawn in the middle of a caption the pane would hold up its next
// pair and the board's repaint behind it. A burst (64 characters or more
// within 5 ms of each other) is still drawn 2 ms after it ends. And from
// the start of one drawing to the next at least twice its cost passes: in
// a long burst the slow panes, each taking its turn at every chance, would
// otherwise keep the thread from the input and the board between them.
//
// A replaced text is drawn anew the same way. What the pane shows once the
// timer has run is always the model's whole text, in the runs' colours (a
// CR LF pair, a lone CR and a lone LF each end a line, wherever the pair
// was split between updates).
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QTimer>
#include <cstddef>

#include "forms/controls.h"

class QTextCursor;
class QTextDocument;
class QTextEdit;
class QPlainTextEdit;
class QWidget;

namespace k21::platform {

class RichPaneView : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFrameMs = 16;
  static constexpr int kQuietMs = 2;
  static constexpr int kLongestWaitMs = 50;
  static constexpr int kSlowDrawingMs = 5;
  static constexpr int kSlowQuietMs = 40;
  static constexpr int kSlowLongestWaitMs = 1000;
  static constexpr int kBatchGapMs = 5;
  static constexpr std::size_t kSmallBatch = 64;
  // From the start of one drawing to the next: at least this many times
  // what the drawing cost.
  static constexpr qint64 kDrawingGapFactor = 2;

  // `editor` is a QTextEdit or a QPlainTextEdit; it is made read-only.
  RichPaneView(forms::RichTextPane& model, QWidget* editor);

  // The model's text was replaced or changed inside: draw it all again.
  void textChanged();
  // The model's text grew at its end.
  void inserted();
  // Brings the widget up to date now.
  void flush();
  bool pending() const { return timer_.isActive(); }

  // What was done so far (tests and benchmarks look at these).
  int fullRenders() const { return fullRenders_; }
  int appends() const { return appends_; }
  std::size_t shownLength() const { return shown_; }
  QTextDocument* document() const { return doc_; }

  // The model's text as the pane shows it in plain text: line breaks as
  // '\n' (what QTextDocument::toPlainText gives back).
  static QString plainTextOf(const forms::RichTextPane& model);

 private:
  void schedule();
  // The timer ran: draw now, or wait for a pause or for the frame's end.
  void due();
  // The whole text again, or what was added since the last time.
  void render(bool whole);
  void insertSegment(QTextCursor& cursor, std::size_t from, std::size_t to, forms::Color color);
  void followCaret();
  // Fixed-pitch text has no kerning or ligatures: the document is laid out
  // without shaping, which looks the same (pixel for pixel) and costs about
  // half. The widget's font changes reset the document's font; the next
  // drawing sets this again.
  bool fixedPitch() const;
  void preferNoShaping();

  forms::RichTextPane& model_;
  QWidget* editor_;
  QPointer<QTextEdit> rich_;
  QPointer<QPlainTextEdit> plain_;
  QTextDocument* doc_ = nullptr;
  QTimer timer_;
  QElapsedTimer lastChange_;   // the latest change not yet drawn
  QElapsedTimer firstChange_;  // the oldest change not yet drawn
  QElapsedTimer lastRender_;   // the start of the last drawing
  qint64 lastRenderCostMs_ = 0;
  std::size_t lastLength_ = 0;  // the model's length at the latest change
  std::size_t batch_ = 0;       // characters added by changes close together
  std::size_t shown_ = 0;
  bool full_ = true;
  bool lastWasCR_ = false;
  int fullRenders_ = 0;
  int appends_ = 0;
};

}  // namespace k21::platform
