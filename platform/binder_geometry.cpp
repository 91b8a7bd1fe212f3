// Geometry: controls placed from the model in twips, docked bars kept
// along their edge, the window sized and placed, and the window's own moves
// and resizes reported back to the model.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/binder_internal.h"
#include "platform/qt_text.h"

namespace k21::platform {

using forms::Kind;
using forms::Prop;

// ---- model -> widget ----

void FormBinding::adoptGeometry(Bound& b) {
  if (!b.widget) return;
  forms::Control& c = *b.control;
  if (c.width() > 0 || c.height() > 0) return;
  if (b.docked) {
    dock(b);
    return;
  }
  QRect r = b.widget->geometry();
  c.setGeometry({twX(r.x(), c.left()), twY(r.y(), c.top()), r.width() * tppX_, r.height() * tppY_});
}

void FormBinding::dock(Bound& b) {
  if (!b.widget) return;
  int width = window_->width();
  int clientHeight = window_->height() - menuBarHeight();
  int h = std::max(1, b.widget->sizeHint().height());
  QRect r(0, b.control->kind() == Kind::StatusBar ? clientHeight - h : 0, width, h);
  b.widget->setGeometry(r);
  b.dockedAt = {r.x() * tppX_, r.y() * tppY_, r.width() * tppX_, r.height() * tppY_};
  b.control->setGeometry(b.dockedAt);
}

void FormBinding::applyGeometry(Bound& b) {
  if (released_ || !b.widget) return;
  const forms::Geometry& g = b.control->geometry();
  if (b.docked && g == b.dockedAt) return;
  b.docked = false;
  if (g.width <= 0 && g.height <= 0) return;
  b.widget->setGeometry(pxX(g.left), pxY(g.top), std::max(0, pxX(g.width)), std::max(0, pxY(g.height)));
}

// ---- the window ----

int FormBinding::pxX(int twips) const {
  return qRound(static_cast<double>(twips) / tppX_);
}
int FormBinding::pxY(int twips) const {
  return qRound(static_cast<double>(twips) / tppY_);
}
// Pixels back to twips; a model value that gives the same pixels stays.
int FormBinding::twX(int px, int modelTwips) const {
  return pxX(modelTwips) == px ? modelTwips : px * tppX_;
}
int FormBinding::twY(int px, int modelTwips) const {
  return pxY(modelTwips) == px ? modelTwips : px * tppY_;
}

int FormBinding::menuBarHeight() const {
  QWidget* bar = window_ ? window_->menuWidget() : nullptr;
  if (!bar || bar->isHidden()) return 0;
  if (auto* menus = qobject_cast<QMenuBar*>(bar); menus && menus->actions().isEmpty()) return 0;
  int h = bar->heightForWidth(std::max(1, window_->width()));
  return h > 0 ? h : bar->sizeHint().height();
}

void FormBinding::applyFormProp(Prop p) {
  if (released_) return;
  if (p == Prop::Caption)
    window_->setWindowTitle(fromCp1252(form_.caption()));
  else if (p == Prop::Geometry)
    applyFormGeometry();
}

void FormBinding::applyFormGeometry() {
  const forms::Geometry& g = form_.geometry();
  const bool sized = g.width > 0 && g.height > 0;
  QSize size;
  if (sized) {
    int cw = std::max(0, g.width - extraWidth_), ch = std::max(0, g.height - extraHeight_);
    form_.setScaleSize(cw, ch);
    size = QSize(std::max(1, pxX(cw)), std::max(1, pxY(ch)));
  } else if (form_.scaleWidth() > 0 && form_.scaleHeight() > 0) {
    size = QSize(pxX(form_.scaleWidth()), pxY(form_.scaleHeight()));
  } else {
    // Nothing in the model: the layout's size, or what the controls need.
    QSize client = window_->size();
    if (!layoutLoaded_) {
      QRect all;
      for (auto& b : bound_)
        if (b->widget) all = all.united(b->widget->geometry());
      client = QSize(std::max(200, all.right() + 12), std::max(100, all.bottom() + 12));
    } else {
      client.setHeight(client.height() - menuBarHeight());
    }
    form_.setScaleSize(client.width() * tppX_, client.height() * tppY_);
    size = client;
  }
  size.setHeight(size.height() + menuBarHeight());
  if (!form_.resizable)
    window_->setFixedSize(size);
  else if (window_->size() != size)
    window_->resize(size);
  if (sized || g.left != 0 || g.top != 0) {
    // A window not yet shown reports (0, 0) whether or not a place was
    // asked for: without the move the window manager picks the place.
    QPoint at(pxX(g.left), pxY(g.top));
    if (window_->pos() != at || !window_->testAttribute(Qt::WA_Moved)) window_->move(at);
  }
  keepBottomOnScreen();
}

// The window manager's frame around a window: this window's once it has
// been shown, else that of another window shown already.
QMargins FormBinding::frameMargins() const {
  auto margins = [](const QWidget* w) {
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
  };
  if (window_->isVisible() && window_->frameGeometry() != window_->geometry()) return margins(window_);
  for (const QWidget* w : QApplication::topLevelWidgets())
    if (w != window_ && w->isVisible() && w->frameGeometry() != w->geometry()) return margins(w);
  return {};
}

// A window that can be resized and that the model makes taller than the
// room below its top (the help window takes the screen's full height) ends
// at the bottom of the screen's usable area, frame included.
void FormBinding::keepBottomOnScreen() {
  if (!form_.resizable || !window_) return;
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = frameMargins();
  const int top = window_->pos().y();  // the frame's top
  if (top < area.top() || top >= area.bottom()) return;
  const int room = area.bottom() + 1 - top - frame.top() - frame.bottom();
  if (room > 0 && window_->height() > room) window_->resize(window_->width(), room);
}

void FormBinding::reportGeometry() {
  auto e = enter();
  if (!e || !window_) return;
  const forms::Geometry& m = form_.geometry();
  const QPoint pos = window_->pos();
  const QSize size = window_->size();
  int cw = twX(size.width(), m.width - extraWidth_);
  int ch = twY(size.height() - menuBarHeight(), m.height - extraHeight_);
  forms::Geometry g{twX(pos.x(), m.left), twY(pos.y(), m.top), cw + extraWidth_, ch + extraHeight_};
  forms::WindowState state = window_->isMinimized()   ? forms::WindowState::Minimized
                             : window_->isMaximized() ? forms::WindowState::Maximized
                                                      : forms::WindowState::Normal;
  if (state == forms::WindowState::Normal) form_.setScaleSize(cw, ch);
  form_.viewGeometryChanged(state == forms::WindowState::Normal ? g : m, state);
}

void FormBinding::prepareShow(QWidget* owner, bool modal) {
  if (released_) return;
  Qt::WindowModality modality = modal ? Qt::ApplicationModal : Qt::NonModal;
  keepBottomOnScreen();
  if (window_->parentWidget() == owner && window_->windowModality() == modality) return;
  if (window_->isVisible()) window_->hide();
  if (window_->parentWidget() != owner) {
    QPoint at = window_->pos();
    window_->setParent(owner, window_->windowFlags() | Qt::Window);
    // An owned window that the model leaves at the origin (a dialog) is
    // placed by the window manager, over its owner; any other goes where
    // the model puts it.
    const bool unplaced = owner && form_.left() == 0 && form_.top() == 0 && at == QPoint(0, 0);
    if (unplaced && !window_->testAttribute(Qt::WA_WState_Created))
      window_->setAttribute(Qt::WA_Moved, false);
    else
      window_->move(at);
  }
  window_->setWindowModality(modality);
}

}  // namespace k21::platform
