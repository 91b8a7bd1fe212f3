#include "platform/binder.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUiLoader>
#include <algorithm>

#include "forms/text.h"
#include "platform/board_view_widget.h"
#include "platform/key_codes.h"
#include "platform/qt_text.h"
#include "platform/rich_pane_view.h"

namespace k21::platform {

using forms::Kind;
using forms::Prop;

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

namespace {

QColor qtColor(forms::Color c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A label shows "&Address:" as "Address:" ("&&" is one "&").
QString withoutMnemonics(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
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

QFont fontFor(const forms::Font& f, const QFont& base) {
  QFont font = base;
  if (!f.name.empty()) {
    QString family = fromCp1252(f.name);
    if (QFontDatabase::hasFamily(family))
      font.setFamily(family);
    else
      font = QFontDatabase::systemFont(QFontDatabase::FixedFont);  // columns still line up
  }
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
  for (int i = 0; i + 1 < pos && i + 1 < static_cast<int>(text.size()); ++i)
    if (text[static_cast<std::size_t>(i)] == '\r' && text[static_cast<std::size_t>(i) + 1] == '\n') --out;
  return out;
}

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

// A text set by the program shows from its start, as a long address should.
void setEditText(QComboBox* combo, const QString& text) {
  combo->setEditText(text);
  if (combo->lineEdit()) combo->lineEdit()->setCursorPosition(0);
}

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

QUrl browserUrl(const std::string& address) {
  QString s = decodeAddress(address).trimmed();
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (scheme.match(s).hasMatch()) {
    QUrl url(s);
    if (url.isLocalFile()) return QUrl::fromLocalFile(resolveIgnoringCase(url.toLocalFile()));
    return url;
  }
#ifndef _WIN32
  s.replace('\\', '/');
#endif
  if (s.isEmpty()) return {};
  return QUrl::fromLocalFile(resolveIgnoringCase(QDir::cleanPath(QFileInfo(s).absoluteFilePath())));
}

// ---------------------------------------------------------------------------

FormBinding::FormBinding(forms::Form& form, const forms::Screen& screen, const BinderSettings& settings)
    : form_(form), weak_(form.weak_from_this()), screen_(screen), settings_(settings) {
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
    byName_[c->name()] = b.get();
    bound_.push_back(std::move(b));
  }
  const forms::Geometry& g = form_.geometry();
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
      if (b->control->kind() == Kind::Browser) static_cast<forms::Browser*>(b->control)->engine = nullptr;
    }
    form_.view = nullptr;
  }
  delete context_;
  delete window_.data();
}

QMainWindow* FormBinding::window() const {
  return window_.data();
}

FormBinding::Entry FormBinding::enter() {
  if (released_) return {};
  auto keep = weak_.lock();
  if (shared_ && !keep) return {};
  return {std::move(keep), true};
}

FormBinding::Bound* FormBinding::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

FormBinding::Bound* FormBinding::boundFor(QObject* o) const {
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

// ---- building ----

void FormBinding::createWindow() {
  QWidget* root = nullptr;
  const QString layout = fromUtf8(form_.layoutName());
  if (!layout.isEmpty()) {
    for (const QString& folder : settings_.layoutPaths) {
      QFile file(folder + '/' + layout + QStringLiteral(".ui"));
      if (!file.exists() || !file.open(QIODevice::ReadOnly)) continue;
      QUiLoader loader;
      root = loader.load(&file);
      if (!root) qWarning("Layout %s: %s", qPrintable(file.fileName()), qPrintable(loader.errorString()));
      break;
    }
  }
  layoutLoaded_ = root != nullptr;
  if (auto* main = qobject_cast<QMainWindow*>(root)) {
    window_ = main;
    client_ = main->centralWidget();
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
    QSize design = root ? root->size() : QSize();
    window_->setCentralWidget(client_);
    if (design.isValid()) window_->resize(design);
  }
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  if (auto* dialog = qobject_cast<QDialog*>(client_.data())) dialog->setModal(false);
}

void FormBinding::findWidgets() {
  for (auto& b : bound_) {
    const QString name = fromUtf8(b->control->name());
    switch (b->control->kind()) {
      case Kind::Timer:
        break;
      case Kind::MenuItem:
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
        if (!layoutLoaded_) break;
        if (auto* w = window_->findChild<QWidget*>(name)) {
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
      if (!b->action) buildMenu(*b);
      continue;
    }
    if (!b->widget) b->widget = build(*b);
  }
}

QMenuBar* FormBinding::menuBar() {
  return window_->menuBar();
}

void FormBinding::buildMenu(Bound& b) {
  auto& item = static_cast<forms::MenuItem&>(*b.control);
  const QString name = fromUtf8(item.name());
  bool opensMenu = std::any_of(bound_.begin(), bound_.end(), [&](const auto& o) {
    return o->control->kind() == Kind::MenuItem &&
           static_cast<forms::MenuItem*>(o->control)->parent() == item.name();
  });
  QWidget* container = nullptr;
  if (!item.parent().empty()) {
    Bound* p = find(item.parent());
    if (p && p->control->kind() == Kind::MenuItem && p != &b) {
      if (!p->action) buildMenu(*p);
      if (!p->menu && p->action) {
        // An item of the layout that the model hangs items under.
        p->menu = new QMenu(window_);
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
  container->addAction(b.action);
}

QWidget* FormBinding::build(Bound& b) {
  forms::Control& c = *b.control;
  QWidget* w = nullptr;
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
      bar->setSizeGripEnabled(false);
      w = bar;
      b.docked = !sized;
      break;
    }
    case Kind::ScrollBar:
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
      return nullptr;
  }
  w->setObjectName(fromUtf8(c.name()));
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
  if (!w) return;
  byObject_[w] = &b;
  Bound* p = &b;
  switch (c.kind()) {
    case Kind::Label:
    case Kind::Frame:
      w->installEventFilter(this);
      break;
    case Kind::Button:
      if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (auto* push = qobject_cast<QPushButton*>(w)) push->setAutoDefault(false);
        connect(button, &QAbstractButton::clicked, context_, [this, p] {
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
          applyContent(*p, Prop::Value);
        });
      }
      break;
    case Kind::TextBox: {
      bool locked = static_cast<forms::TextBox&>(c).locked;
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setReadOnly(locked);
        connect(edit, &QLineEdit::textEdited, context_, [this, p] { pullText(*p); });
        connect(edit, &QLineEdit::cursorPositionChanged, context_, [this, p] { pullSelection(*p); });
        connect(edit, &QLineEdit::selectionChanged, context_, [this, p] { pullSelection(*p); });
      } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setReadOnly(locked);
        connect(plain, &QPlainTextEdit::textChanged, context_, [this, p] { pullText(*p); });
        connect(plain, &QPlainTextEdit::cursorPositionChanged, context_, [this, p] { pullSelection(*p); });
      } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
        rich->setReadOnly(locked);
        rich->setAcceptRichText(false);
        connect(rich, &QTextEdit::textChanged, context_, [this, p] { pullText(*p); });
        connect(rich, &QTextEdit::cursorPositionChanged, context_, [this, p] { pullSelection(*p); });
      }
      break;
    }
    case Kind::RichTextPane:
      if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) {
        b.pane = new RichPaneView(static_cast<forms::RichTextPane&>(c), w);
        QWidget* viewport = static_cast<QAbstractScrollArea*>(w)->viewport();
        viewport->installEventFilter(this);
        byObject_[viewport] = &b;
      }
      w->installEventFilter(this);
      break;
    case Kind::ListBox:
    case Kind::ComboBox:
      if (auto* list = qobject_cast<QListWidget*>(w)) {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        connect(list, &QListWidget::currentRowChanged, context_, [this, p](int row) {
          auto e = enter();
          if (!e) return;
          static_cast<forms::ListControl*>(p->control)->setListIndex(row);
          applyContent(*p, Prop::ListIndex);
        });
      } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        bool editable = c.kind() == Kind::ComboBox && !static_cast<forms::ComboBox&>(c).dropDownList();
        combo->setEditable(editable);
        combo->setInsertPolicy(QComboBox::NoInsert);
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
          applyContent(*p, Prop::Value);
        });
      }
      break;
    case Kind::TabStrip: {
      QTabBar* tabs = qobject_cast<QTabBar*>(w);
      if (auto* tw = qobject_cast<QTabWidget*>(w)) tabs = tw->tabBar();
      if (!tabs) break;
      connect(tabs, &QTabBar::currentChanged, context_, [this, p](int i) {
        auto e = enter();
        auto& strip = *static_cast<forms::TabStrip*>(p->control);
        if (e && i >= 0 && i != strip.selectedIndex()) strip.select(i);
      });
      // A click on the tab already selected is a click all the same.
      connect(tabs, &QTabBar::tabBarClicked, context_, [this, p](int i) {
        auto e = enter();
        auto& strip = *static_cast<forms::TabStrip*>(p->control);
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
  if (b.menu) {
    byObject_[b.menu] = &b;
    // Opening a menu is its click.
    connect(b.menu, &QMenu::aboutToShow, context_, [this, p] {
      if (auto e = enter()) static_cast<forms::MenuItem*>(p->control)->click();
    });
  } else if (b.action) {
    byObject_[b.action] = &b;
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
      a = bar->addAction(toolbarIcon(k), k);
      a->setObjectName(name + '_' + k);
      a->setToolTip(k);
      // Pictures alone while every button has one: all six fit a narrow window.
      if (!b.fromLayout && a->icon().isNull()) bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    connect(a, &QAction::triggered, context_, [this, p, key] {
      if (auto e = enter()) static_cast<forms::Toolbar*>(p->control)->clickButton(key);
    });
  }
}

void FormBinding::connectBrowser(Bound& b) {
  auto* view = qobject_cast<QTextBrowser*>(b.widget.data());
  if (!view) return;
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
      browserCompleteLater(b);
      break;
    case C::Stop:
      browser.setBusy(false);
      break;
    case C::Home:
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
  if (b.completionPending) return;
  b.completionPending = true;
  Bound* p = &b;
  QTimer::singleShot(0, context_, [this, p] {
    p->completionPending = false;
    auto e = enter();
    auto* view = qobject_cast<QTextBrowser*>(p->widget.data());
    if (!e || !view) return;
    auto& browser = static_cast<forms::Browser&>(*p->control);
    const QUrl source = view->source();
    QString name = view->documentTitle().trimmed();
    if (name.isEmpty())
      name = source.isLocalFile() ? QFileInfo(source.toLocalFile()).fileName() : source.toString();
    browser.setBusy(false);
    browser.setLocation(toCp1252(source.toString()), toCp1252(name));
    browser.downloadComplete();
  });
}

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
  std::string s = fromWidgetText(text, box.multiLine);
  if (s != box.text()) box.setText(s);
  if (!released_) pullSelection(b);
}

void FormBinding::pullSelection(Bound& b) {
  if (released_) return;
  auto& box = static_cast<forms::TextBox&>(*b.control);
  int start = 0, end = 0;
  if (auto* edit = qobject_cast<QLineEdit*>(b.widget.data())) {
    if (edit->hasSelectedText()) {
      start = edit->selectionStart();
      end = start + static_cast<int>(edit->selectedText().size());
    } else {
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
  int ms = toModelPos(box.text(), start, box.multiLine);
  int me = toModelPos(box.text(), end, box.multiLine);
  box.setSelection(ms, me - ms);
}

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

void FormBinding::applyAll(Bound& b) {
  static constexpr Prop kContent[] = {Prop::Caption, Prop::Text,  Prop::Items,     Prop::ListIndex,
                                      Prop::Value,   Prop::Range, Prop::Selection, Prop::Panels};
  for (Prop p : kContent)
    if (!(p == Prop::Text && b.pane)) applyContent(b, p);  // a pane has drawn itself
  apply(b, Prop::Enabled);
  apply(b, Prop::Visible);
  applyGeometry(b);
  if (b.control->foreColor() != forms::kBlack) applyColor(b);
  if (!b.control->font().name.empty() || b.control->font().points > 0) applyFont(b);
}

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
      if (c.kind() == Kind::TextBox && static_cast<forms::TextBox&>(c).locked && b.widget) {
        b.textPending = true;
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
    b->textPending = false;
    applyContent(*b, Prop::Text);
  }
}

void FormBinding::applyContent(Bound& b, Prop p) {
  if (released_) return;
  forms::Control& c = *b.control;
  QWidget* w = b.widget;
  QSignalBlocker blockWidget(w);
  switch (c.kind()) {
    case Kind::Label:
      if (p == Prop::Caption) {
        QString text = withoutMnemonics(fromCp1252(*captionOf(c)));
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
        int v = static_cast<forms::CheckBox&>(c).value();
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
          if (v == 2) box->setTristate(true);
          box->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        } else {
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
        bool set = false;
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
        int start = toWidgetPos(box.text(), box.selStart(), box.multiLine);
        int end = toWidgetPos(box.text(), box.selStart() + box.selLength(), box.multiLine);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
          int curStart = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
          int curEnd = curStart + static_cast<int>(edit->selectedText().size());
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
          if (list.listIndex() < 0) lw->clearSelection();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
          if (combo->currentIndex() != list.listIndex()) combo->setCurrentIndex(list.listIndex());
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
        if (p == Prop::Range)
          slider->setRange(std::min(bar.min(), bar.max()), std::max(bar.min(), bar.max()));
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
        int i = static_cast<forms::TabStrip&>(c).selectedIndex();
        if (tabs && i >= 0)
          tabs->setCurrentIndex(i);
        else if (tw && i >= 0)
          tw->setCurrentIndex(i);
      }
      break;
    case Kind::MenuItem:
      if (p == Prop::Caption && b.action) {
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
    case Kind::Timer:
    case Kind::Toolbar:
    case Kind::Browser:
      break;
  }
}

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
    combo->setCurrentIndex(list.listIndex());
    if (b.control->kind() == Kind::ComboBox && combo->isEditable())
      setEditText(combo, fromCp1252(static_cast<forms::ComboBox&>(list).text()));
  }
}

void FormBinding::applyPanels(Bound& b) {
  auto& bar = static_cast<forms::StatusBar&>(*b.control);
  if (auto* status = qobject_cast<QStatusBar*>(b.widget.data())) {
    while (static_cast<int>(b.panels.size()) < bar.panelCount()) {
      auto* label = new QLabel(status);
      label->setObjectName(fromUtf8(bar.name()) + QStringLiteral("_panel%1").arg(b.panels.size() + 1));
      status->addWidget(label, b.panels.empty() ? 1 : 0);
      b.panels.emplace_back(label);
    }
    for (int i = 0; i < bar.panelCount(); ++i)
      if (QLabel* label = b.panels[static_cast<std::size_t>(i)])
        label->setText(fromCp1252(bar.panelText(i + 1)));
  } else if (auto* label = qobject_cast<QLabel*>(b.widget.data())) {
    label->setText(fromCp1252(bar.panelText(1)));
  }
}

void FormBinding::applyTabs(Bound& b) {
  auto& strip = static_cast<forms::TabStrip&>(*b.control);
  auto set = [&](QTabBar* tabs, bool addRemove) {
    QSignalBlocker block(tabs);
    if (addRemove) {
      while (tabs->count() > strip.tabCount()) tabs->removeTab(tabs->count() - 1);
      while (tabs->count() < strip.tabCount()) tabs->addTab(QString());
    }
    for (int i = 0; i < std::min(tabs->count(), strip.tabCount()); ++i) {
      tabs->setTabText(i, fromCp1252(strip.tab(i).caption));
      tabs->setTabToolTip(i, fromCp1252(strip.tab(i).toolTip));
      tabs->setTabData(i, fromCp1252(strip.tab(i).key));
    }
    if (strip.selectedIndex() >= 0 && strip.selectedIndex() < tabs->count())
      tabs->setCurrentIndex(strip.selectedIndex());
  };
  if (auto* tabs = qobject_cast<QTabBar*>(b.widget.data()))
    set(tabs, true);
  else if (auto* tw = qobject_cast<QTabWidget*>(b.widget.data()))
    set(tw->tabBar(), false);
}

void FormBinding::applyGeometry(Bound& b) {
  if (released_ || !b.widget) return;
  const forms::Geometry& g = b.control->geometry();
  if (b.docked && g == b.dockedAt) return;
  b.docked = false;
  if (g.width <= 0 && g.height <= 0) return;
  b.widget->setGeometry(pxX(g.left), pxY(g.top), std::max(0, pxX(g.width)), std::max(0, pxY(g.height)));
}

void FormBinding::applyColor(Bound& b) {
  if (!b.widget || b.control->kind() == Kind::RichTextPane) return;
  QColor color = qtColor(b.control->foreColor());
  QPalette palette = b.widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::ButtonText, color);
  b.widget->setPalette(palette);
}

void FormBinding::applyFont(Bound& b) {
  if (b.widget)
    b.widget->setFont(fontFor(b.control->font(), b.widget->font()));
  else if (b.action)
    b.action->setFont(fontFor(b.control->font(), b.action->font()));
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
    QPoint at(pxX(g.left), pxY(g.top));
    if (window_->pos() != at) window_->move(at);
  }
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
  if (window_->parentWidget() == owner && window_->windowModality() == modality) return;
  if (window_->isVisible()) window_->hide();
  if (window_->parentWidget() != owner) {
    QPoint at = window_->pos();
    window_->setParent(owner, window_->windowFlags() | Qt::Window);
    window_->move(at);
  }
  window_->setWindowModality(modality);
}

void FormBinding::flushPanes() {
  for (auto& b : bound_)
    if (b->pane) b->pane->flush();
  flushLockedTexts();
}

void FormBinding::release() {
  if (released_) return;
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
    window_->removeEventFilter(this);
    window_->hide();
    window_->deleteLater();
  }
}

bool FormBinding::keyPressed(QWidget* receiver, QKeyEvent* event) {
  if (substituting_) return false;
  auto e = enter();
  if (!e) return false;
  const int code = legacyKeyCode(event->key(), event->modifiers());
  const int shift = shiftBits(event->modifiers());
  if (code != 0 && form_.keyDown(code, shift)) return true;
  if (released_) return true;
  Bound* b = boundFor(receiver);
  if (b && code != 0) {
    std::function<void(int&, int)>* handler = nullptr;
    if (b->control->kind() == Kind::TextBox)
      handler = &static_cast<forms::TextBox*>(b->control)->onKeyDown;
    else if (b->control->kind() == Kind::ComboBox)
      handler = &static_cast<forms::ComboBox*>(b->control)->onKeyDown;
    if (handler && *handler) {
      int k = code;
      form_.fire([&] { (*handler)(k, shift); });
      if (released_ || k == 0) return true;
    }
  }
  if (b && b->control->kind() == Kind::TextBox && event->key() != Qt::Key_Tab &&
      event->key() != Qt::Key_Backtab) {
    const QString text = event->text();
    if (!text.isEmpty()) {
      const char32_t ch = text.toUcs4().value(0);
      const int c = unicodeToCp1252(ch);
      if (c < 0) return true;  // no such character in the program's text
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
    for (auto& b : bound_)
      if (b->docked && b->control->geometry() == b->dockedAt) dock(*b);
    return false;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* w = qobject_cast<QWidget*>(watched);
    Bound* b = boundFor(watched);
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
        return false;
      default:
        return false;
    }
  }
  return false;
}

}  // namespace k21::platform
