// Building a window: its layout loaded, each control's widget found by name
// or built from the model, and the widgets' signals connected to the
// controls (widget -> model).
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolBar>
#include <QUiLoader>
#include <algorithm>

#include "platform/binder_internal.h"
#include "platform/board_view_widget.h"
#include "platform/qt_text.h"
#include "platform/rich_pane_view.h"

namespace k21::platform {

using forms::Kind;
using forms::Prop;

namespace {

// Gives each control something on screen and carries the operator's actions back to it.
// createWindow() loads the layout or makes a bare window, findWidgets() claims objects by name,
// buildMissing() makes what is still empty, and connectWidget() tests the real class of each
// widget, since a layout may use another than build() would. The handlers of check boxes, option
// buttons, lists and scroll bars call the control first and then apply its value to the widget, so
// the model has the last word. A toolbar key without a standard picture gets a null icon, which
// later decides the bar's button style.
QIcon toolbarIcon(const QString& key) {
  QStyle* s = QApplication::style();
  if (key == QLatin1String("Back")) return s->standardIcon(QStyle::SP_ArrowBack);
  if (key == QLatin1String("Forward")) return s->standardIcon(QStyle::SP_ArrowForward);
  if (key == QLatin1String("Stop")) return s->standardIcon(QStyle::SP_BrowserStop);
  if (key == QLatin1String("Refresh")) return s->standardIcon(QStyle::SP_BrowserReload);
  if (key == QLatin1String("Home")) return s->standardIcon(QStyle::SP_DirHomeIcon);
  if (key == QLatin1String("Search")) return s->standardIcon(QStyle::SP_FileDialogContentsView);
  return {};
}

}  // namespace

// ---- building ----

void FormBinding::createWindow() {
  QWidget* root = nullptr;
  const QString layout = fromUtf8(form_.layoutName());
  if (!layout.isEmpty()) {
    for (const QString& folder : settings_.layoutPaths) {
      QFile file(folder + '/' + layout + QStringLiteral(".ui"));
      // A folder without a readable file passes the turn to the next one.
      if (!file.exists() || !file.open(QIODevice::ReadOnly)) continue;
      QUiLoader loader;
      root = loader.load(&file);
      // The search ends here even when loading fails: later folders are not tried, and the window
      // is built from the model alone.
      if (!root) qWarning("Layout %s: %s", qPrintable(file.fileName()), qPrintable(loader.errorString()));
      break;
    }
  }
  layoutLoaded_ = root != nullptr;
  if (auto* main = qobject_cast<QMainWindow*>(root)) {
    window_ = main;
    client_ = main->centralWidget();
    // The client area must exist in any case, because missing controls are built as its children.
    if (!client_) {
      client_ = new QWidget(main);
      main->setCentralWidget(client_);
    }
  } else {
    window_ = new QMainWindow;
    window_->setObjectName(fromUtf8(form_.name()) + QStringLiteral("_window"));
    client_ = root ? root : new QWidget;
    if (client_->objectName().isEmpty())
      client_->setObjectName(fromUtf8(form_.name()) + QStringLiteral("_client"));
    // Read before the widget moves into the window, whose layout may resize it. Without a layout
    // the size is invalid and the window is not resized.
    QSize design = root ? root->size() : QSize();
    window_->setCentralWidget(client_);
    if (design.isValid()) window_->resize(design);
  }
  // Closing only hides the window; the binding deletes it, in release() or in its destructor.
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  // A dialog from the layout serves here as a plain client area; modality is a matter for the
  // window around it.
  if (auto* dialog = qobject_cast<QDialog*>(client_.data())) dialog->setModal(false);
}

void FormBinding::findWidgets() {
  for (auto& b : bound_) {
    const QString name = fromUtf8(b->control->name());
    switch (b->control->kind()) {
      case Kind::Timer:
        break;
      case Kind::MenuItem:
        // A menu is tried before an action and also yields its menuAction(). b->action is
        // therefore set in both cases, and buildMissing() need test nothing else.
        if (auto* m = window_->findChild<QMenu*>(name)) {
          b->menu = m;
          b->action = m->menuAction();
          b->fromLayout = true;
        } else if (auto* a = window_->findChild<QAction*>(name)) {
          b->action = a;
          b->fromLayout = true;
        }
        break;
      default:
        // Without a layout the window holds only the bare client area, so there is nothing to
        // claim.
        if (!layoutLoaded_) break;
        if (auto* w = window_->findChild<QWidget*>(name)) {
          // Taken by name alone, whatever its class; connectWidget() leaves a widget of an
          // unsuitable class without handlers.
          b->widget = w;
          b->fromLayout = true;
        }
        break;
    }
  }
}

void FormBinding::buildMissing() {
  for (auto& b : bound_) {
    Kind k = b->control->kind();
    if (k == Kind::Timer) continue;
    if (k == Kind::MenuItem) {
      // An item may already have been built as the parent of an earlier one, and is then passed
      // over.
      if (!b->action) buildMenu(*b);
      continue;
    }
    if (!b->widget) b->widget = build(*b);
  }
}

QMenuBar* FormBinding::menuBar() {
  // QMainWindow creates an empty menu bar at the first call, so this is asked for only when an
  // item needs it.
  return window_->menuBar();
}

// Builds the parent first, by calling itself, so an item may stand before its parent in the model.
// If Open comes before File, File is built during Open's turn and skipped in its own. Siblings
// appear in the order in which they are built.
void FormBinding::buildMenu(Bound& b) {
  auto& item = static_cast<forms::MenuItem&>(*b.control);
  const QString name = fromUtf8(item.name());
  // An item that another names as its parent must be a QMenu; one that nobody names becomes a
  // plain QAction.
  bool opensMenu = std::any_of(bound_.begin(), bound_.end(), [&](const auto& o) {
    return o->control->kind() == Kind::MenuItem &&
           static_cast<forms::MenuItem*>(o->control)->parent() == item.name();
  });
  QWidget* container = nullptr;
  if (!item.parent().empty()) {
    Bound* p = find(item.parent());
    // An item that names itself, an unknown control or something other than a menu item as its
    // parent falls through to the menu bar.
    if (p && p->control->kind() == Kind::MenuItem && p != &b) {
      if (!p->action) buildMenu(*p);
      if (!p->menu && p->action) {
        // An item of the layout that the model hangs items under.
        p->menu = new QMenu(window_);
        // QAction does not take ownership of the menu, hence the window as its parent. As p->menu
        // is now set, connectMenu() will listen to the menu opening and not to the action.
        p->action->setMenu(p->menu);
      }
      container = p->menu;
    }
  }
  if (!container) container = menuBar();
  if (opensMenu) {
    auto* m = new QMenu(container);
    m->setObjectName(name);
    b.menu = m;
    b.action = m->menuAction();
  } else {
    auto* a = new QAction(container);
    a->setObjectName(name);
    b.action = a;
  }
  // For a menu this is its menuAction(), which hangs the whole submenu into the container.
  container->addAction(b.action);
}

QWidget* FormBinding::build(Bound& b) {
  forms::Control& c = *b.control;
  QWidget* w = nullptr;
  // One positive dimension is enough to count as sized. Only a status bar or toolbar with neither
  // is marked as docked.
  const bool sized = c.width() > 0 || c.height() > 0;
  switch (c.kind()) {
    case Kind::Label:
      w = new QLabel(client_);
      break;
    case Kind::Frame:
      w = new QGroupBox(client_);
      break;
    case Kind::Button:
      w = new QPushButton(client_);
      break;
    case Kind::CheckBox:
      w = new QCheckBox(client_);
      break;
    case Kind::OptionButton:
      w = new QRadioButton(client_);
      break;
    case Kind::TextBox:
      if (static_cast<forms::TextBox&>(c).multiLine)
        w = new QPlainTextEdit(client_);
      else
        w = new QLineEdit(client_);
      break;
    case Kind::RichTextPane:
      w = new QPlainTextEdit(client_);
      break;
    case Kind::ListBox:
      w = new QListWidget(client_);
      break;
    case Kind::ComboBox:
      w = new QComboBox(client_);
      break;
    case Kind::StatusBar: {
      auto* bar = new QStatusBar(client_);
      // The bar sits inside the client area, where a grip for resizing the window has no place.
      bar->setSizeGripEnabled(false);
      w = bar;
      b.docked = !sized;
      break;
    }
    case Kind::ScrollBar:
      // The longer side gives the direction: 3000 by 255 is horizontal, 255 by 3000 vertical.
      // Equal sides, and so a bar without any size, give a horizontal one.
      w = new QScrollBar(c.width() >= c.height() ? Qt::Horizontal : Qt::Vertical, client_);
      break;
    case Kind::Browser:
      w = new QTextBrowser(client_);
      break;
    case Kind::TabStrip:
      w = new QTabBar(client_);
      break;
    case Kind::BoardView:
      w = new BoardViewWidget(client_);
      break;
    case Kind::Toolbar: {
      auto* bar = new QToolBar(client_);
      bar->setMovable(false);
      bar->setFloatable(false);
      bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
      bar->setIconSize(QSize(16, 16));
      w = bar;
      b.docked = !sized;
      break;
    }
    case Kind::Timer:
    case Kind::MenuItem:
      // These have no widget, and buildMissing() handles both before it gets here.
      return nullptr;
  }
  w->setObjectName(fromUtf8(c.name()));
  // Without a size in the model the widget takes its own preferred one, so it has a usable extent
  // when the model learns its place.
  if (!sized) w->adjustSize();
  return w;
}

// ---- widget -> model ----

void FormBinding::connectWidget(Bound& b) {
  forms::Control& c = *b.control;
  if (c.kind() == Kind::MenuItem) {
    connectMenu(b);
    return;
  }
  QWidget* w = b.widget;
  // A timer has no widget and ends here.
  if (!w) return;
  // Lets boundFor() lead from this widget, or from a child inside it, back to the control.
  byObject_[w] = &b;
  Bound* p = &b;
  switch (c.kind()) {
    case Kind::Label:
    case Kind::Frame:
      // No signal is connected for these; what happens on them is noticed only through the event
      // filter.
      w->installEventFilter(this);
      break;
    case Kind::Button:
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // Inside a layout's QDialog a push button is auto-default and would take the Enter key
        // while it has the focus.
        if (auto* push = qobject_cast<QPushButton*>(w)) push->setAutoDefault(false);
        connect(button, &QAbstractButton::clicked, context_, [this, p] {
          // The Entry lives until the end of the if statement, so a shared form cannot be
          // destroyed before click() returns.
          if (auto e = enter()) static_cast<forms::Button*>(p->control)->click();
        });
      }
      break;
    case Kind::CheckBox:
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        connect(button, &QAbstractButton::clicked, context_, [this, p] {
          auto e = enter();
          if (!e) return;
          static_cast<forms::CheckBox*>(p->control)->click();
          // Qt has already toggled the box when this signal comes. Applying the model's value
          // makes the box show what click() decided.
          applyContent(*p, Prop::Value);
        });
      }
      break;
    case Kind::OptionButton:
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        // The model keeps each group to one choice.
        button->setAutoExclusive(false);
        connect(button, &QAbstractButton::clicked, context_, [this, p] {
          auto e = enter();
          if (!e) return;
          static_cast<forms::OptionButton*>(p->control)->click();
          // With auto-exclusion off, Qt unchecks a chosen button that is clicked again; this
          // restores the state the model holds.
          applyContent(*p, Prop::Value);
        });
      }
      break;
    case Kind::TextBox: {
      bool locked = static_cast<forms::TextBox&>(c).locked;
      if (locked) {
        // A box only for showing (the byte counter) reads as plainly when
        // the model disables it: the greyed text would hardly show.
        QPalette palette = w->palette();
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::Base})
          palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
        w->setPalette(palette);
      }
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setReadOnly(locked);
        // textEdited is sent only for the operator's edits. The textChanged used for the two
        // multi-line classes below also follows changes by the program, so those must be applied
        // with signals blocked.
        connect(edit, &QLineEdit::textEdited, context_, [this, p] { pullText(*p); });
        connect(edit, &QLineEdit::cursorPositionChanged, context_, [this, p] { pullSelection(*p); });
        // A selection can be dropped without the cursor moving, and the cursor can move without a
        // selection, so both signals are needed.
        connect(edit, &QLineEdit::selectionChanged, context_, [this, p] { pullSelection(*p); });
      } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setReadOnly(locked);
        connect(plain, &QPlainTextEdit::textChanged, context_, [this, p] { pullText(*p); });
        connect(plain, &QPlainTextEdit::cursorPositionChanged, context_, [this, p] { pullSelection(*p); });
      } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        rich->setReadOnly(locked);
        // Text pasted from elsewhere arrives without its formatting.
        rich->setAcceptRichText(false);
        connect(rich, &QTextEdit::textChanged, context_, [this, p] { pullText(*p); });
        connect(rich, &QTextEdit::cursorPositionChanged, context_, [this, p] { pullSelection(*p); });
      }
      break;
    }
    case Kind::RichTextPane:
      if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
        b.pane = new RichPaneView(static_cast<forms::RichTextPane&>(c), w);
        // In a scroll area the mouse events go to the viewport and not to the widget itself, so it
        // needs its own filter and its own entry in byObject_. The cast holds because both classes
        // accepted above derive from QAbstractScrollArea.
        QWidget* viewport = static_cast<QAbstractScrollArea*>(w)->viewport();
        viewport->installEventFilter(this);
        byObject_[viewport] = &b;
      }
      w->installEventFilter(this);
      break;
    case Kind::ListBox:
    case Kind::ComboBox:
      // The widget's class decides here, not the control's kind: a ListBox drawn as a QComboBox
      // works too, but is never editable.
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // The row is -1 when the list has no current entry, and is passed on as such.
        connect(list, &QListWidget::currentRowChanged, context_, [this, p](int row) {
          auto e = enter();
          if (!e) return;
          static_cast<forms::ListControl*>(p->control)->setListIndex(row);
          applyContent(*p, Prop::ListIndex);
        });
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        bool editable = c.kind() == Kind::ComboBox && !static_cast<forms::ComboBox&>(c).dropDownList();
        combo->setEditable(editable);
        // Otherwise Enter in the edit field would add the typed text to the widget's list, which
        // would then differ from the model's.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // activated comes only from the operator's choice, even of the entry already shown, and
        // not from changes made by the program.
        connect(combo, &QComboBox::activated, context_, [this, p](int i) {
          auto e = enter();
          if (!e) return;
          static_cast<forms::ListControl*>(p->control)->setListIndex(i);
          applyContent(*p, Prop::ListIndex);
        });
        if (editable) {
          connect(combo, &QComboBox::editTextChanged, context_, [this, p](const QString& text) {
            auto e = enter();
            if (!e) return;
            static_cast<forms::ComboBox*>(p->control)->setText(toCp1252(text));
          });
        }
      }
      break;
    case Kind::StatusBar:
      break;
    case Kind::ScrollBar:
      if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        connect(slider, &QAbstractSlider::valueChanged, context_, [this, p](int v) {
          auto e = enter();
          if (!e) return;
          static_cast<forms::ScrollBar*>(p->control)->setValue(v);
          // If the control keeps another value than v, the slider moves to it.
          applyContent(*p, Prop::Value);
        });
      }
      break;
    case Kind::TabStrip: {
      QTabBar* tabs = qobject_cast<QTabBar*>(w);
      // A QTabWidget is driven through the tab bar it contains.
      if (auto* tw = qobject_cast<QTabWidget*>(w)) tabs = tw->tabBar();
      if (!tabs) break;
      connect(tabs, &QTabBar::currentChanged, context_, [this, p](int i) {
        auto e = enter();
        auto& strip = *static_cast<forms::TabStrip*>(p->control);
        // An index of -1 means that the bar has no current tab. The comparison also stops a change
        // that the model already knows from being selected twice.
        if (e && i >= 0 && i != strip.selectedIndex()) strip.select(i);
      });
      // A click on the tab already selected is a click all the same.
      connect(tabs, &QTabBar::tabBarClicked, context_, [this, p](int i) {
        auto e = enter();
        auto& strip = *static_cast<forms::TabStrip*>(p->control);
        // The opposite test to the one above splits the work. With tab 1 selected, a change to tab
        // 2 comes through currentChanged, while a click on tab 1 changes nothing in Qt and is
        // reported only here.
        if (e && i >= 0 && i == strip.selectedIndex()) strip.select(i);
      });
      break;
    }
    case Kind::Toolbar:
      connectToolbar(b);
      break;
    case Kind::Browser:
      connectBrowser(b);
      break;
    case Kind::BoardView:
      // A layout's placeholder gets the picture inside it.
      BoardViewWidget::attachTo(w);
      break;
    case Kind::Timer:
    case Kind::MenuItem:
      break;
  }
}

void FormBinding::connectMenu(Bound& b) {
  Bound* p = &b;
  // Asked first because an item with a menu has an action as well, and only one of the two may be
  // connected.
  if (b.menu) {
    byObject_[b.menu] = &b;
    // Opening a menu is its click.
    connect(b.menu, &QMenu::aboutToShow, context_, [this, p] {
      // The signal comes just before the menu is shown, so the handler can still change its items.
      if (auto e = enter()) static_cast<forms::MenuItem*>(p->control)->click();
    });
  } else if (b.action) {
    byObject_[b.action] = &b;
    // Covers the mouse, the keyboard and a shortcut alike.
    connect(b.action, &QAction::triggered, context_, [this, p] {
      if (auto e = enter()) static_cast<forms::MenuItem*>(p->control)->click();
    });
  }
}

void FormBinding::connectToolbar(Bound& b) {
  auto* bar = qobject_cast<QToolBar*>(b.widget.data());
  if (!bar) return;
  auto& toolbar = static_cast<forms::Toolbar&>(*b.control);
  const QString name = fromUtf8(toolbar.name());
  Bound* p = &b;
  for (const std::string& key : toolbar.keys()) {
    const QString k = fromUtf8(key);
    QAction* a = nullptr;
    for (QAction* x : bar->actions())
      if (x->objectName() == k || x->objectName() == name + '_' + k) {
        a = x;
        break;
      }
    if (!a) {
      // The key serves as text and tooltip too, so a button without a picture can still be read.
      a = bar->addAction(toolbarIcon(k), k);
      a->setObjectName(name + '_' + k);
      a->setToolTip(k);
      // Pictures alone while every button has one: all six fit a narrow window.
      if (!b.fromLayout && a->icon().isNull()) bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    // The key is copied into the handler, which outlives this loop.
    connect(a, &QAction::triggered, context_, [this, p, key] {
      if (auto e = enter()) static_cast<forms::Toolbar*>(p->control)->clickButton(key);
    });
  }
}

}  // namespace k21::platform
