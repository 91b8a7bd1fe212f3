// A binding's life: built from the form's layout and model, looked up by
// control name, released when the form goes.
#include "platform/binder.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "forms/text.h"
#include "platform/binder_internal.h"
#include "platform/qt_text.h"
#include "platform/rich_pane_view.h"

namespace k21::platform {

using forms::Kind;
using forms::Prop;

// Joins one form to one window and keeps the lookup tables between them. The constructor makes a
// Bound for each control, finds or builds its widget, connects it, applies the model's state and
// only then installs the callbacks for later model changes. byName_ and byObject_ hold plain
// pointers into bound_, so the three are emptied together. enter() hands out an Entry that holds a
// shared form, and an empty one after release(). release() parts from a form that is going and
// leaves its controls untouched, while a destructor without it first clears the model's callbacks.
FormBinding::FormBinding(forms::Form& form, const forms::Screen& screen, const BinderSettings& settings)
    : form_(form), weak_(form.weak_from_this()), screen_(screen), settings_(settings) {
  // A form that no shared_ptr owns also leaves weak_ expired; the flag tells that case from a form
  // that has died.
  shared_ = !weak_.expired();
  tppX_ = std::max(1, screen_.twipsPerPixelX());
  tppY_ = std::max(1, screen_.twipsPerPixelY());
  context_ = new QObject(this);
  lockedTexts_ = new QTimer(context_);
  lockedTexts_->setSingleShot(true);
  lockedTexts_->setInterval(RichPaneView::kFrameMs);
  connect(lockedTexts_, &QTimer::timeout, context_, [this] { flushLockedTexts(); });
  for (forms::Control* c : form_.controls()) {
    auto b = std::make_unique<Bound>();
    b->control = c;
    // The Bound lives on the heap, so this pointer stays good while bound_ grows. Of two controls
    // with one name, the later is found.
    byName_[c->name()] = b.get();
    bound_.push_back(std::move(b));
  }
  const forms::Geometry& g = form_.geometry();
  // An outer width of 4800 twips over a client width of 4680 gives 120; a form without sizes keeps
  // 0.
  if (form_.scaleWidth() > 0 && g.width > 0) extraWidth_ = std::max(0, g.width - form_.scaleWidth());
  if (form_.scaleHeight() > 0 && g.height > 0) extraHeight_ = std::max(0, g.height - form_.scaleHeight());

  createWindow();
  findWidgets();
  buildMissing();
  for (auto& b : bound_) connectWidget(*b);
  window_->setWindowTitle(fromCp1252(form_.caption()));
  applyFormGeometry();
  for (auto& b : bound_) {
    adoptGeometry(*b);
    applyAll(*b);
  }
  applyFormGeometry();  // a model without sizes: now that the controls are placed
  window_->installEventFilter(this);
  client_->installEventFilter(this);
  // Installed last, so model changes during the setup do not call into a half-built binding.
  for (auto& b : bound_) {
    Bound* p = b.get();
    b->control->view = [this, p](forms::Control&, Prop prop) { apply(*p, prop); };
  }
  form_.view = [this](forms::Form&, Prop p) { applyFormProp(p); };
}

FormBinding::~FormBinding() {
  if (!released_) {
    // The host goes before the form: the model stops talking to us.
    for (auto& b : bound_) {
      b->control->view = nullptr;
      // The engine callback captures this binding and must not outlive it.
      if (b->control->kind() == Kind::Browser) static_cast<forms::Browser*>(b->control)->engine = nullptr;
    }
    form_.view = nullptr;
  }
  // Goes before the window, so signals sent while the widgets are destroyed reach no handler.
  delete context_;
  delete window_.data();
}

QMainWindow* FormBinding::window() const {
  return window_.data();
}

FormBinding::Entry FormBinding::enter() {
  if (released_) return {};
  auto keep = weak_.lock();
  // Only a form that was shared can be found dead here.
  if (shared_ && !keep) return {};
  return {std::move(keep), true};
}

FormBinding::Bound* FormBinding::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

FormBinding::Bound* FormBinding::boundFor(QObject* o) const {
  // Climbs from an inner part, such as a viewport, to the nearest bound ancestor, and looks no
  // higher than the window.
  for (; o; o = o->parent()) {
    auto it = byObject_.find(o);
    if (it != byObject_.end()) return it->second;
    if (o == window_) break;
  }
  return nullptr;
}

QObject* FormBinding::object(const std::string& name) const {
  Bound* b = find(name);
  if (!b) return nullptr;
  if (b->widget) return b->widget.data();
  if (b->menu) return b->menu.data();
  return b->action.data();
}

QWidget* FormBinding::widget(const std::string& name) const {
  Bound* b = find(name);
  if (!b) return nullptr;
  if (b->widget) return b->widget.data();
  return b->menu.data();
}

QAction* FormBinding::action(const std::string& name) const {
  Bound* b = find(name);
  return b ? b->action.data() : nullptr;
}

bool FormBinding::fromLayout(const std::string& name) const {
  Bound* b = find(name);
  return b && b->fromLayout;
}

RichPaneView* FormBinding::pane(const std::string& name) const {
  Bound* b = find(name);
  return b ? b->pane : nullptr;
}

void FormBinding::flushPanes() {
  for (auto& b : bound_)
    if (b->pane) b->pane->flush();
  flushLockedTexts();
}

void FormBinding::release() {
  if (released_) return;
  // Set first, so enter() refuses whatever the steps below set off.
  released_ = true;
  delete context_;
  context_ = nullptr;
  lockedTexts_ = nullptr;  // went with the context
  // A pane's pending frame would read a control that is gone.
  for (auto& b : bound_) delete b->pane.data();
  bound_.clear();
  byName_.clear();
  byObject_.clear();
  if (window_) {
    // Before hide(), whose events would otherwise still come to eventFilter().
    window_->removeEventFilter(this);
    window_->hide();
    // Deferred, because a handler of one of its widgets may still be running.
    window_->deleteLater();
  }
}

}  // namespace k21::platform
