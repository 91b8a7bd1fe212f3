/*
 * Keeps one binding per attached form in a map keyed by the form's address, and turns the model's
 * window calls into Qt calls on that binding's window. A form has to be attached before the other
 * calls have an effect: for an unknown form they do nothing. Key presses take the opposite path,
 * from the application-wide event filter through the widget's top-level window to the binding.
 */
#include "platform/qt_window_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QWidget>

#include "forms/form.h"
#include "platform/qt_text.h"

namespace k21::platform {

QtWindowHost::QtWindowHost(const forms::Screen& screen) : screen_(screen) {
  if (qApp) qApp->installEventFilter(this);
}

QtWindowHost::~QtWindowHost() {
  if (qApp) qApp->removeEventFilter(this);
  for (auto& [form, b] : bindings_) delete b;
}

void QtWindowHost::setLayoutPaths(const QStringList& folders) {
  settings_.layoutPaths = folders;
}
void QtWindowHost::setBrowserSearchPage(const std::string& page) {
  settings_.browserSearchPage = fromUtf8(page);
}

FormBinding* QtWindowHost::binding(const forms::Form& form) const {
  auto it = bindings_.find(&form);
  return it == bindings_.end() ? nullptr : it->second;
}

QWidget* QtWindowHost::window(const forms::Form& form) const {
  FormBinding* b = binding(form);
  return b ? b->window() : nullptr;
}

FormBinding* QtWindowHost::bindingOfWindow(const QWidget* w) const {
  for (const auto& [form, b] : bindings_)
    if (b->window() == w) return b;
  return nullptr;
}

void QtWindowHost::attach(forms::Form& form) {
  if (binding(form)) return;
  bindings_[&form] = new FormBinding(form, screen_, settings_);
}

void QtWindowHost::detach(forms::Form& form) {
  auto it = bindings_.find(&form);
  if (it == bindings_.end()) return;
  FormBinding* b = it->second;
  // Out of the map first, so the loop below meets only the other forms' bindings.
  bindings_.erase(it);
  // Windows it owns stay with their own forms.
  if (QWidget* w = b->window()) {
    for (const auto& [other, ob] : bindings_) {
      QWidget* ow = ob->window();
      if (ow && ow->parentWidget() == w) {
        // Visibility and position are read before setParent, which hides a widget and can move it.
        // Without the new parent these windows would be destroyed along with this one, as Qt
        // deletes children with their parent.
        bool visible = ow->isVisible();
        QPoint at = ow->pos();
        ow->setParent(nullptr, ow->windowFlags() | Qt::Window);
        ow->move(at);
        if (visible) ow->show();
      }
    }
  }
  b->release();
  // Deleted from the event loop, so a detach called from within one of the binding's own handlers
  // can still return through it.
  b->deleteLater();
}

void QtWindowHost::show(forms::Form& form, forms::ShowMode mode, forms::Form* owner) {
  FormBinding* b = binding(form);
  if (!b || !b->window()) return;
  // A form named as its own owner counts as having none.
  QWidget* ownerWindow = owner && owner != &form ? window(*owner) : nullptr;
  b->prepareShow(ownerWindow, mode == forms::ShowMode::Modal);
  QWidget* w = b->window();
  w->show();
  w->raise();
  w->activateWindow();
}

void QtWindowHost::hide(forms::Form& form) {
  if (QWidget* w = window(form)) w->hide();
}

void QtWindowHost::bringToFront(forms::Form& form) {
  if (QWidget* w = window(form)) {
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
  }
}

void QtWindowHost::setFocus(forms::Form& form, const std::string& controlName) {
  FormBinding* b = binding(form);
  if (!b) return;
  if (QWidget* w = b->widget(controlName)) w->setFocus(Qt::OtherFocusReason);
}

void QtWindowHost::flushPanes() {
  for (auto& [form, b] : bindings_) b->flushPanes();
}

bool QtWindowHost::eventFilter(QObject* watched, QEvent* event) {
  // Qt also sends key presses to QWindow objects, which the filter sees first; only widgets are
  // previewed.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  auto* w = static_cast<QWidget*>(watched);
  // For an edit inside a panel, the edit's press is previewed; the same event then reaching the
  // panel, an ancestor, is not.
  const bool handedUp = event == lastKey_ && key->timestamp() == lastKeyTime_ && key->key() == lastKeyCode_ &&
                        lastKeyAt_ && w != lastKeyAt_ && w->isAncestorOf(lastKeyAt_);
  if (handedUp) {
    lastKeyAt_ = w;
    return false;
  }
  FormBinding* b = bindingOfWindow(w->window());
  if (!b) return false;
  lastKey_ = event;
  lastKeyTime_ = key->timestamp();
  lastKeyCode_ = key->key();
  lastKeyAt_ = w;
  return b->keyPressed(w, key);
}

}  // namespace k21::platform
