// Control values both ways: the model's texts, values, lists, colours and
// fonts applied to the widgets with their signals blocked, and what the
// operator types read back into the model.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

#include "platform/binder_internal.h"
#include "platform/board_view_widget.h"
#include "platform/qt_text.h"
#include "platform/rich_pane_view.h"

namespace k21::platform {

using forms::Kind;
using forms::Prop;

namespace {

// The program's music-note character and the note a view may show for it.
constexpr QChar kBullet(0x2022);
constexpr QChar kMusicNote(0x266A);

// The model keeps red in the lowest byte, then green, then blue: 0x0000FF gives QColor(255, 0, 0).
QColor qtColor(forms::Color c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A label shows "&Address:" as "Address:" ("&&" is one "&").
QString withoutMnemonics(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      // The second "&" of a pair is skipped here, so "A&&B" gives "A&B". A single "&" is dropped,
      // also at the end of the text.
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out += '&';
        ++i;
      }
      continue;
    }
    out += s[i];
  }
  return out;
}

// Points at the control's own string, so use it at once and do not keep it. Kinds without a
// caption give null; applyContent dereferences the result unchecked, but only for kinds listed
// here.
const std::string* captionOf(forms::Control& c) {
  switch (c.kind()) {
    case Kind::Label:
      return &static_cast<forms::Label&>(c).caption();
    case Kind::Frame:
      return &static_cast<forms::Frame&>(c).caption();
    case Kind::Button:
      return &static_cast<forms::Button&>(c).caption();
    case Kind::CheckBox:
      return &static_cast<forms::CheckBox&>(c).caption();
    case Kind::OptionButton:
      return &static_cast<forms::OptionButton&>(c).caption();
    case Kind::MenuItem:
      return &static_cast<forms::MenuItem&>(c).caption();
    default:
      return nullptr;
  }
}

// Whatever the model leaves unset comes from base: an empty name keeps its family, and a size of 0
// or less sets no size.
QFont fontFor(const forms::Font& f, const QFont& base) {
  QFont font = base;
  if (!f.name.empty()) {
    QString family = fromCp1252(f.name);
    if (QFontDatabase::hasFamily(family))
      font.setFamily(family);
    else
      font = QFontDatabase::systemFont(QFontDatabase::FixedFont);  // columns still line up
  }
  // Set after the family, because the fixed-pitch fallback replaces the whole font and would lose
  // a size set earlier.
  if (f.points > 0) font.setPointSizeF(f.points);
  return font;
}

// Multi-line boxes hold CR LF line ends; the widgets hold one character.
QString toWidgetText(const std::string& text, bool multiLine) {
  QString s = fromCp1252(text);
  if (multiLine) s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

std::string fromWidgetText(QString s, bool multiLine) {
  if (multiLine) {
    // Existing CR LF pairs are reduced first; otherwise the next step would turn them into CR CR
    // LF.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  }
  return toCp1252(s);
}

// Positions between the two: every CR LF before a model position is one
// widget character.
int toWidgetPos(const std::string& text, int pos, bool multiLine) {
  if (!multiLine) return pos;
  int out = pos;
  // Only pairs wholly before pos count. In "ab\r\ncd" the model position 4, before "c", has one
  // pair ahead of it and becomes 3.
  for (int i = 0; i + 1 < pos && i + 1 < static_cast<int>(text.size()); ++i)
    if (text[static_cast<std::size_t>(i)] == '\r' && text[static_cast<std::size_t>(i) + 1] == '\n') --out;
  return out;
}

// Walks the model text one widget character at a time, stepping over CR LF as one. In "ab\r\ncd"
// the widget position 3 becomes 4. A position past the end stops at the text's size.
int toModelPos(const std::string& text, int widgetPos, bool multiLine) {
  if (!multiLine) return widgetPos;
  int w = 0;
  std::size_t i = 0;
  while (i < text.size() && w < widgetPos) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++i;
    ++w;
  }
  return static_cast<int>(i);
}

// A text set by the program shows from its start, as a long address should.
void setEditText(QComboBox* combo, const QString& text) {
  combo->setEditText(text);
  if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(0);
}

}  // namespace

// Carries the widget's text and then its selection into the model. A widget that is none of the
// three edit kinds is left alone.
void FormBinding::pullText(Bound& b) {
  auto e = enter();
  if (!e) return;
  auto& box = static_cast<forms::TextBox&>(*b.control);
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(b.widget.data()))
    text = edit->text();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(b.widget.data()))
    text = plain->toPlainText();
  else if (auto* rich = qobject_cast<QTextEdit*>(b.widget.data()))
    text = rich->toPlainText();
  else
    return;
  // Must come before the conversion to cp1252, which has a bullet but no music note.
  if (box.showsMusicNote) text.replace(kMusicNote, kBullet);
  std::string s = fromWidgetText(text, box.multiLine);
  // An unchanged text is not set again, so the model sees only real edits. The binding may be
  // released during setText, hence the check that follows.
  if (s != box.text()) box.setText(s);
  if (!released_) pullSelection(b);
}

// Needs the model's text to match the widget's already, because positions are counted in
// box.text(); pullText therefore stores the text first.
void FormBinding::pullSelection(Bound& b) {
  if (released_) return;
  auto& box = static_cast<forms::TextBox&>(*b.control);
  int start = 0, end = 0;
  if (auto* edit = qobject_cast<QLineEdit*>(b.widget.data())) {
    if (edit->hasSelectedText()) {
      start = edit->selectionStart();
      end = start + static_cast<int>(edit->selectedText().size());
    } else {
      // With nothing selected, both ends are the caret and the model gets a selection of length 0.
      start = end = edit->cursorPosition();
    }
  } else {
    QTextCursor cursor;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(b.widget.data()))
      cursor = plain->textCursor();
    else if (auto* rich = qobject_cast<QTextEdit*>(b.widget.data()))
      cursor = rich->textCursor();
    else
      return;
    start = cursor.selectionStart();
    end = cursor.selectionEnd();
  }
  // Both ends are converted before the length is taken, since a line end is longer in the model.
  // Selecting just the line end of "ab\r\ncd" is 2 to 3 in the widget, but 2 to 4 in the model, a
  // length of 2.
  int ms = toModelPos(box.text(), start, box.multiLine);
  int me = toModelPos(box.text(), end, box.multiLine);
  box.setSelection(ms, me - ms);
}

// Brings a widget fully in line with its control.
void FormBinding::applyAll(Bound& b) {
  // The order matters: items must exist before one can be selected, and text must be there before
  // a selection in it. Value may come before Range because applying the range sets the value
  // again.
  static constexpr Prop kContent[] = {Prop::Caption, Prop::Text,  Prop::Items,     Prop::ListIndex,
                                      Prop::Value,   Prop::Range, Prop::Selection, Prop::Panels};
  for (Prop p : kContent)
    if (!(p == Prop::Text && b.pane)) applyContent(b, p);  // a pane has drawn itself
  apply(b, Prop::Enabled);
  apply(b, Prop::Visible);
  applyGeometry(b);
  // Black and an unset font count as the model's defaults, so the widget keeps its own palette and
  // font for them.
  if (b.control->foreColor() != forms::kBlack) applyColor(b);
  if (!b.control->font().name.empty() || b.control->font().points > 0) applyFont(b);
}

// Passes one changed property to the widget. A control without a widget, such as a menu item, has
// its visible and enabled state put on its action.
void FormBinding::apply(Bound& b, Prop p) {
  if (released_) return;
  forms::Control& c = *b.control;
  switch (p) {
    case Prop::Visible:
      if (b.widget)
        b.widget->setVisible(c.visible());
      else if (b.action)
        b.action->setVisible(c.visible());
      break;
    case Prop::Enabled:
      if (c.kind() == Kind::Timer) break;
      if (b.widget)
        b.widget->setEnabled(c.enabled());
      else if (b.action)
        b.action->setEnabled(c.enabled());
      break;
    case Prop::Geometry:
      applyGeometry(b);
      break;
    case Prop::ForeColor:
      applyColor(b);
      break;
    case Prop::Font:
      applyFont(b);
      break;
    case Prop::Text:
      // Texts of locked boxes are only marked here and drawn later by flushLockedTexts, so many
      // quick changes cost one redraw with the latest text.
      if (c.kind() == Kind::TextBox && static_cast<forms::TextBox&>(c).locked && b.widget) {
        b.textPending = true;
        // A running timer is not restarted, since a steady stream of changes would then keep
        // putting off the flush.
        if (!lockedTexts_->isActive()) lockedTexts_->start();
        break;
      }
      applyContent(b, p);
      break;
    default:
      applyContent(b, p);
      break;
  }
}

void FormBinding::flushLockedTexts() {
  if (released_) return;
  lockedTexts_->stop();
  for (auto& b : bound_) {
    if (!b->textPending) continue;
    // Cleared before the text is applied, so a change that arrives meanwhile can mark the box
    // again.
    b->textPending = false;
    applyContent(*b, Prop::Text);
  }
}

// Writes one property from the model into the widget. It may be called with a property the
// control's kind does not use; nothing happens then.
void FormBinding::applyContent(Bound& b, Prop p) {
  if (released_) return;
  forms::Control& c = *b.control;
  QWidget* w = b.widget;
  // Keeps the widget from reporting the program's change as if the operator had made it. It covers
  // this one object only, so actions and inner tab bars need blockers of their own. A null widget
  // is allowed.
  QSignalBlocker blockWidget(w);
  switch (c.kind()) {
    case Kind::Label:
      if (p == Prop::Caption) {
        QString text = withoutMnemonics(fromCp1252(*captionOf(c)));
        // A widget that is not a QLabel gets the text through its "text" property instead.
        if (auto* label = qobject_cast<QLabel*>(w))
          label->setText(text);
        else if (w)
          w->setProperty("text", text);
      }
      break;
    case Kind::Frame:
      if (p == Prop::Caption)
        if (auto* box = qobject_cast<QGroupBox*>(w)) box->setTitle(fromCp1252(*captionOf(c)));
      break;
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::OptionButton: {
      auto* button = qobject_cast<QAbstractButton*>(w);
      if (!button) break;
      if (p == Prop::Caption) button->setText(fromCp1252(*captionOf(c)));
      if (p != Prop::Value) break;
      if (c.kind() == Kind::CheckBox) {
        // 1 is checked, 2 is partly checked and other values are unchecked. The third state is
        // enabled only once a 2 arrives, so ordinary boxes keep two states.
        int v = static_cast<forms::CheckBox&>(c).value();
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
          if (v == 2) box->setTristate(true);
          box->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        } else {
          // A button that is no QCheckBox has just two states, so 2 shows as not checked.
          button->setChecked(v == 1);
        }
      } else if (c.kind() == Kind::OptionButton) {
        button->setChecked(static_cast<forms::OptionButton&>(c).value());
      }
      break;
    }
    case Kind::TextBox: {
      auto& box = static_cast<forms::TextBox&>(c);
      if (p == Prop::Text) {
        QString text = toWidgetText(box.text(), box.multiLine);
        if (box.showsMusicNote) text.replace(kBullet, kMusicNote);
        bool set = false;
        // Each branch sets the text only if it differs, because setting it again would disturb the
        // caret and the undo history for nothing. This also ends the round trip when the text has
        // just been read from the widget by pullText.
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
          if ((set = edit->text() != text)) edit->setText(text);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
          if ((set = plain->toPlainText() != text)) plain->setPlainText(text);
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
          if ((set = rich->toPlainText() != text)) rich->setPlainText(text);
        }
        // The caret where the model has it, not where the widget put it.
        if (set) applyContent(b, Prop::Selection);
      } else if (p == Prop::Selection) {
        // Start and end are converted one by one, since a line end inside the selection shrinks
        // it. In "ab\r\ncd" a start of 2 and a length of 2 become 2 to 3.
        int start = toWidgetPos(box.text(), box.selStart(), box.multiLine);
        int end = toWidgetPos(box.text(), box.selStart() + box.selLength(), box.multiLine);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
          int curStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
          int curEnd = curStart + static_cast<int>(edit->selectedText().size());
          // A selection already in place is left alone, so the caret is not moved needlessly.
          if (curStart == start && curEnd == end) break;
          if (end > start)
            edit->setSelection(start, end - start);
          else
            edit->setCursorPosition(start);
        } else {
          QTextEdit* rich = qobject_cast<QTextEdit*>(w);
          QPlainTextEdit* plain = qobject_cast<QPlainTextEdit*>(w);
          if (!rich && !plain) break;
          QTextCursor cursor = rich ? rich->textCursor() : plain->textCursor();
          if (cursor.selectionStart() == start && cursor.selectionEnd() == end) break;
          // The first call puts anchor and caret at the start, the second moves only the caret.
          // The cursor is a copy, so the widget changes only when it is handed back.
          cursor.setPosition(start);
          cursor.setPosition(end, QTextCursor::KeepAnchor);
          if (rich)
            rich->setTextCursor(cursor);
          else
            plain->setTextCursor(cursor);
        }
      }
      break;
    }
    case Kind::RichTextPane:
      // A pane is just told what changed. A plain widget in its place gets the whole text again,
      // even for an insertion.
      if (b.pane) {
        if (p == Prop::Text)
          b.pane->textChanged();
        else if (p == Prop::Inserted)
          b.pane->inserted();
      } else if (w && (p == Prop::Text || p == Prop::Inserted)) {
        w->setProperty("text", fromCp1252(static_cast<forms::RichTextPane&>(c).text()));
      }
      break;
    case Kind::ListBox:
    case Kind::ComboBox: {
      auto& list = static_cast<forms::ListControl&>(c);
      if (p == Prop::Items) {
        applyList(b);
      } else if (p == Prop::ListIndex) {
        if (auto* lw = qobject_cast<QListWidget*>(w)) {
          if (lw->currentRow() != list.listIndex()) lw->setCurrentRow(list.listIndex());
          // An index of -1 means no entry; the selection is cleared as well so that no row stays
          // highlighted.
          if (list.listIndex() < 0) lw->clearSelection();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
          if (combo->currentIndex() != list.listIndex()) combo->setCurrentIndex(list.listIndex());
          // Changing the index also changes the text in an editable combo box, so the model's text
          // is put back afterwards.
          if (c.kind() == Kind::ComboBox && combo->isEditable()) {
            QString text = fromCp1252(static_cast<forms::ComboBox&>(c).text());
            if (combo->currentText() != text) setEditText(combo, text);
          }
        }
      } else if (p == Prop::Text && c.kind() == Kind::ComboBox) {
        auto* combo = qobject_cast<QComboBox*>(w);
        if (combo && combo->isEditable()) {
          QString text = fromCp1252(static_cast<forms::ComboBox&>(c).text());
          if (combo->currentText() != text) setEditText(combo, text);
        }
      }
      break;
    }
    case Kind::StatusBar:
      if (p == Prop::Panels) applyPanels(b);
      break;
    case Kind::ScrollBar:
      if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        auto& bar = static_cast<forms::ScrollBar&>(c);
        // The model's min may be larger than its max, while the slider wants them in order: 100
        // and 0 become the range 0 to 100.
        if (p == Prop::Range)
          slider->setRange(std::min(bar.min(), bar.max()), std::max(bar.min(), bar.max()));
        // Also done after a range change, because the slider may have forced its old value into
        // the new limits.
        if (p == Prop::Value || p == Prop::Range) slider->setValue(bar.value());
      }
      break;
    case Kind::TabStrip:
      if (p == Prop::Items) {
        applyTabs(b);
      } else if (p == Prop::ListIndex) {
        QTabBar* tabs = qobject_cast<QTabBar*>(w);
        auto* tw = qobject_cast<QTabWidget*>(w);
        QSignalBlocker blockTabs(tw ? tw->tabBar() : nullptr);
        // A negative index means no tab is selected in the model; the widget then keeps its
        // current tab.
        int i = static_cast<forms::TabStrip&>(c).selectedIndex();
        if (tabs && i >= 0)
          tabs->setCurrentIndex(i);
        else if (tw && i >= 0)
          tw->setCurrentIndex(i);
      }
      break;
    case Kind::MenuItem:
      if (p == Prop::Caption && b.action) {
        // The action is an object apart from the widget blocked above. A separator gets no text,
        // and an item that opens a menu has the menu's title kept equal to its caption.
        QSignalBlocker blockAction(b.action);
        auto& item = static_cast<forms::MenuItem&>(c);
        b.action->setSeparator(item.isSeparator());
        if (!item.isSeparator()) b.action->setText(fromCp1252(item.caption()));
        if (b.menu) b.menu->setTitle(fromCp1252(item.caption()));
      }
      break;
    case Kind::BoardView:
      if (p == Prop::Text || p == Prop::Value)
        if (BoardViewWidget* view = BoardViewWidget::of(w)) view->setBoard(static_cast<forms::BoardView&>(c));
      break;
    // These kinds have no content to apply. They are listed instead of using a default, so a
    // compiler can warn when a new kind is not handled.
    case Kind::Timer:
    case Kind::Toolbar:
    case Kind::Browser:
      break;
  }
}

// Rebuilds the whole list, which loses the current entry, so index and text are set again
// afterwards.
void FormBinding::applyList(Bound& b) {
  auto& list = static_cast<forms::ListControl&>(*b.control);
  QStringList items;
  for (const std::string& item : list.items()) items << fromCp1252(item);
  if (auto* lw = qobject_cast<QListWidget*>(b.widget.data())) {
    QSignalBlocker block(lw);
    lw->clear();
    lw->addItems(items);
    lw->setCurrentRow(list.listIndex());
    if (list.listIndex() < 0) lw->clearSelection();
  } else if (auto* combo = qobject_cast<QComboBox*>(b.widget.data())) {
    QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(items);
    // Needed even for -1: filling an empty combo box makes its first entry current by itself.
    combo->setCurrentIndex(list.listIndex());
    // Comes last because clearing, filling and setting the index all change the edit field; a
    // typed text that matches no entry would be lost otherwise.
    if (b.control->kind() == Kind::ComboBox && combo->isEditable())
      setEditText(combo, fromCp1252(static_cast<forms::ComboBox&>(list).text()));
  }
}

void FormBinding::applyPanels(Bound& b) {
  auto& bar = static_cast<forms::StatusBar&>(*b.control);
  if (auto* status = qobject_cast<QStatusBar*>(b.widget.data())) {
    // Labels are created on demand and kept in b.panels, so later calls only change their texts.
    while (static_cast<int>(b.panels.size()) < bar.panelCount()) {
      auto* label = new QLabel(status);
      label->setObjectName(fromUtf8(bar.name()) + QStringLiteral("_panel%1").arg(b.panels.size() + 1));
      // Only the first panel stretches; the others take the width they need.
      status->addWidget(label, b.panels.empty() ? 1 : 0);
      b.panels.emplace_back(label);
    }
    // Panels are numbered from 1 in the model and from 0 in the vector, so label 0 shows panel 1.
    // A label that has been deleted is skipped.
    for (int i = 0; i < bar.panelCount(); ++i)
      if (QLabel* label = b.panels[static_cast<std::size_t>(i)])
        label->setText(fromCp1252(bar.panelText(i + 1)));
  } else if (auto* label = qobject_cast<QLabel*>(b.widget.data())) {
    // A plain label standing in for the bar has room for the first panel only.
    label->setText(fromCp1252(bar.panelText(1)));
  }
}

void FormBinding::applyTabs(Bound& b) {
  auto& strip = static_cast<forms::TabStrip&>(*b.control);
  // With addRemove the number of tabs is made to match the model. A QTabWidget's tabs belong to
  // its pages, so they are not added or removed, only relabelled.
  auto set = [&](QTabBar* tabs, bool addRemove) {
    QSignalBlocker block(tabs);
    if (addRemove) {
      while (tabs->count() > strip.tabCount()) tabs->removeTab(tabs->count() - 1);
      while (tabs->count() < strip.tabCount()) tabs->addTab(QString());
    }
    // Runs to the smaller count, because a tab widget may have more or fewer pages than the model
    // has tabs.
    for (int i = 0; i < std::min(tabs->count(), strip.tabCount()); ++i) {
      tabs->setTabText(i, fromCp1252(strip.tab(i).caption));
      tabs->setTabToolTip(i, fromCp1252(strip.tab(i).toolTip));
      tabs->setTabData(i, fromCp1252(strip.tab(i).key));
    }
    // An index the widget has no tab for is ignored and the current tab stays.
    if (strip.selectedIndex() >= 0 && strip.selectedIndex() < tabs->count())
      tabs->setCurrentIndex(strip.selectedIndex());
  };
  if (auto* tabs = qobject_cast<QTabBar*>(b.widget.data()))
    set(tabs, true);
  else if (auto* tw = qobject_cast<QTabWidget*>(b.widget.data()))
    set(tw->tabBar(), false);
}

void FormBinding::applyColor(Bound& b) {
  if (!b.widget || b.control->kind() == Kind::RichTextPane) return;
  QColor color = qtColor(b.control->foreColor());
  // Starts from the widget's present palette so its other colours survive. Three roles are set
  // because labels, edit fields and buttons each draw their text with a different one.
  QPalette palette = b.widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::ButtonText, color);
  b.widget->setPalette(palette);
}

// The present font is the base, so a part the model leaves unset keeps what was applied last, not
// the widget's first font.
void FormBinding::applyFont(Bound& b) {
  if (b.widget)
    b.widget->setFont(fontFor(b.control->font(), b.widget->font()));
  else if (b.action)
    b.action->setFont(fontFor(b.control->font(), b.action->font()));
}

}  // namespace k21::platform
