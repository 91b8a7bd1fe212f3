// What the binder's source files share: a control's binding to its widget
// and the guard a handler runs under. Not for use outside the binder.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <vector>

#include "forms/controls.h"
#include "forms/form.h"
#include "platform/binder.h"
#include "platform/rich_pane_view.h"

namespace k21::platform {

struct FormBinding::Bound {
  forms::Control* control = nullptr;
  QPointer<QWidget> widget;
  QPointer<QAction> action;  // a menu item (for a menu, its own action)
  QPointer<QMenu> menu;      // a menu item that opens a menu
  bool fromLayout = false;
  // A built status bar or toolbar the model gave no place: kept along the
  // client area's bottom or top edge while the model keeps that place.
  bool docked = false;
  forms::Geometry dockedAt;
  QPointer<RichPaneView> pane;  // a child of the widget
  bool textPending = false;     // a locked text box's text waits for the frame
  std::vector<QPointer<QLabel>> panels;
  QUrl home;  // a browser's first page
  bool completionPending = false;
};

struct FormBinding::Entry {
  std::shared_ptr<forms::Form> keep;
  bool ok = false;
  explicit operator bool() const { return ok; }
};

}  // namespace k21::platform
