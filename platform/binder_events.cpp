// The window's events: keys through the form's key preview and the text
// boxes' key handlers, closing, moves, activation, and clicks on labels,
// frames and panes.
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>

#include "forms/text.h"
#include "platform/binder_internal.h"
#include "platform/key_codes.h"
#include "platform/qt_text.h"

namespace k21::platform {

using forms::Kind;
using forms::Prop;

// Returns true when the key is used up and the widget must not see it. The stages run in order:
// the form's preview, the control's own onKeyDown, then the typed character of a text box.
bool FormBinding::keyPressed(QWidget* receiver, QKeyEvent* event) {
  // The replacement key sent further down comes back through here and must reach the widget
  // untouched, or it would run the handlers again.
  if (substituting_) return false;
  auto e = enter();
  if (!e) return false;
  const int code = legacyKeyCode(event->key(), event->modifiers());
  const int shift = shiftBits(event->modifiers());
  Bound* b = boundFor(receiver);
  if (code != 0 && form_.keyDown(code, shift, b ? b->control : nullptr)) return true;
  if (released_) return true;
  // Looked up again because the preview handler has run since, and the binding found before it may
  // no longer hold.
  b = boundFor(receiver);
  if (b && code != 0) {
    std::function<void(int&, int)>* handler = nullptr;
    if (b->control->kind() == Kind::TextBox)
      handler = &static_cast<forms::TextBox*>(b->control)->onKeyDown;
    else if (b->control->kind() == Kind::ComboBox)
      handler = &static_cast<forms::ComboBox*>(b->control)->onKeyDown;
    if (handler && *handler) {
      // The handler gets its own copy by reference and swallows the key by setting it to 0.
      // Another changed value has no effect here.
      int k = code;
      form_.fire([&] { (*handler)(k, shift); });
      if (released_ || k == 0) return true;
    }
  }
  // Tab carries a text of its own, so without this test it would be typed into the box as a
  // character.
  if (b && b->control->kind() == Kind::TextBox && event->key() != Qt::Key_Tab &&
      event->key() != Qt::Key_Backtab) {
    const QString text = event->text();
    if (!text.isEmpty()) {
      char32_t ch = text.toUcs4().value(0);
      // Where the box shows bullets as notes, a typed note goes to the model as the bullet, since
      // the note itself has no cp1252 code.
      if (ch == 0x266A && static_cast<forms::TextBox*>(b->control)->showsMusicNote) ch = 0x2022;
      const int c = unicodeToCp1252(ch);
      if (c < 0) return true;  // no such character in the program's text
      // The answer decides: 0 drops the character, the same code lets the widget insert it, and
      // another code is typed instead. If 97 ("a") comes back as 65 ("A"), an event with the text
      // "A" is sent and the original is consumed.
      const int r = static_cast<forms::TextBox*>(b->control)->typeChar(c);
      if (released_ || r == 0) return true;
      if (r != c) {
        // The handler typed another character instead.
        QKeyEvent instead(
            QEvent::KeyPress, r == 8 ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier,
            QString(QChar(static_cast<char16_t>(cp1252ToUnicode(static_cast<unsigned char>(r))))));
        substituting_ = true;
        QCoreApplication::sendEvent(receiver, &instead);
        substituting_ = false;
        return true;
      }
    }
  }
  // A dialog layout would close itself on Esc behind the model's back.
  if (event->key() == Qt::Key_Escape && qobject_cast<QDialog*>(client_.data())) return true;
  return false;
}

bool FormBinding::eventFilter(QObject* watched, QEvent* event) {
  if (released_) return false;
  if (watched == window_) {
    switch (event->type()) {
      case QEvent::Close: {
        // The model decides: it hides or unloads the window through the host.
        event->ignore();
        // The event is consumed even when the guard refuses entry, so Qt does not close the window
        // by itself.
        if (auto e = enter()) form_.closeRequested();
        return true;
      }
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
        reportGeometry();
        break;
      case QEvent::WindowActivate:
        if (auto e = enter()) form_.activated();
        break;
      default:
        break;
    }
    return false;
  }
  if (watched == client_ && event->type() == QEvent::Resize) {
    // Only bars still at the place dock() gave them follow the new size; one the model has moved
    // keeps its place.
    for (auto& b : bound_)
      if (b->docked && b->control->geometry() == b->dockedAt) dock(*b);
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    Bound* b = boundFor(watched);
    // A click counts only if the left button is released inside the widget, so dragging off before
    // letting go cancels it.
    if (!b || !w || mouse->button() != Qt::LeftButton || !w->rect().contains(mouse->position().toPoint()))
      return false;
    auto e = enter();
    if (!e) return false;
    switch (b->control->kind()) {
      case Kind::Label:
        static_cast<forms::Label*>(b->control)->click();
        return true;
      case Kind::Frame:
        static_cast<forms::Frame*>(b->control)->click();
        return true;
      case Kind::RichTextPane:
        static_cast<forms::RichTextPane*>(b->control)->click();
        // Unlike a label or frame, the pane still gets the release for its own mouse handling.
        return false;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace k21::platform
