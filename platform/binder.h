// The one generic binder between a window of the model (forms::Form) and Qt
// widgets.
//
// Layout contract. A form's layout is the Qt Designer file
// "<layoutName>.ui", looked up in the binder's layout folders (by default
// the program's embedded ":/layouts"). Its top widget is the window's client
// area (a QMainWindow's central widget, when the top widget is a
// QMainWindow). Widgets whose objectName equals a control's name show that
// control; menu items are QActions (or QMenus, for items that open a menu)
// of the same name. Toolbar buttons are the toolbar's actions named after
// the button key, or "<toolbar>_<key>". Each kind accepts these widgets:
//   Label: QLabel           Frame: QGroupBox or any QWidget
//   Button, CheckBox, OptionButton: QAbstractButton (QPushButton, QCheckBox, QRadioButton)
//   TextBox: QLineEdit, QPlainTextEdit or QTextEdit
//   RichTextPane: QTextEdit or QPlainTextEdit
//   ListBox: QListWidget    ComboBox: QComboBox
//   StatusBar: QStatusBar (a QLabel per panel is added) or QLabel
//   ScrollBar: QAbstractSlider    TabStrip: QTabBar or QTabWidget
//   Toolbar: QToolBar       Browser: QTextBrowser
// Any control the layout lacks is built here from the model (kind, caption,
// geometry) in the client area, menus in a menu bar, so a window works
// before its layout is drawn; a status bar or toolbar without a size in the
// model is kept along the bottom or top edge. The model always wins: its
// texts, values, lists, visibility, enabled state and (when it gives a
// size) geometry are applied over the layout's. A control without a size
// in the model learns the place of its widget when the form loads.
//
// Both ways: model changes are applied with the widget's signals blocked,
// so no handler runs twice; the operator's actions go through the
// controls' setters and click(), which run the handlers. Geometry is in
// twips in the model, in pixels here (the screen's twips per pixel). The
// window's outer size in the model is its client area plus the frame the
// model designed around it (outer size minus client size when the form is
// attached), so the window manager's real frame does not feed back into
// the logic.
#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/ports.h"

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QTextBrowser;

namespace k21::platform {

class RichPaneView;

struct BinderSettings {
  // Folders searched, in order, for "<layoutName>.ui".
  QStringList layoutPaths{QStringLiteral(":/layouts")};
  // Where a browser's Search goes; empty: to its first page, as Home.
  QString browserSearchPage;
};

// A browser address as a URL: a URL with a scheme as it is; otherwise a
// local path ('\' taken as '/' off Windows). A local file that does not
// exist under its exact name is looked up without regard to letter case,
// folder by folder (the help pages were written for a system that ignores
// case).
QUrl browserUrl(const std::string& address);

class FormBinding : public QObject {
  Q_OBJECT

 public:
  FormBinding(forms::Form& form, const forms::Screen& screen, const BinderSettings& settings);
  ~FormBinding() override;

  QMainWindow* window() const;
  // The area the model's control geometry refers to.
  QWidget* client() const { return client_; }
  bool layoutLoaded() const { return layoutLoaded_; }
  // The widget or action that shows a control; null for a timer.
  QObject* object(const std::string& controlName) const;
  QWidget* widget(const std::string& controlName) const;
  QAction* action(const std::string& controlName) const;
  // True when the control's widget came from the layout, false when built.
  bool fromLayout(const std::string& controlName) const;
  RichPaneView* pane(const std::string& controlName) const;

  // Owner (a parent window, kept on top of it) and modality, before showing.
  void prepareShow(QWidget* owner, bool modal);
  // Every rich text pane, and every locked text box, up to date now.
  void flushPanes();
  // The form is going: everything is disconnected at once and the widgets
  // go with deferred deletion. The model is not touched any more (its
  // controls are already gone when this runs from the form's destructor).
  void release();
  bool released() const { return released_; }
  // A key pressed in a widget of this window; true when it is swallowed.
  bool keyPressed(QWidget* receiver, QKeyEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Bound;
  struct Entry;

  void createWindow();
  void findWidgets();
  void buildMissing();
  void buildMenu(Bound& b);
  QMenuBar* menuBar();
  QWidget* build(Bound& b);
  void connectWidget(Bound& b);
  void connectMenu(Bound& b);
  void connectToolbar(Bound& b);
  void connectBrowser(Bound& b);
  void adoptGeometry(Bound& b);
  void applyAll(Bound& b);
  void apply(Bound& b, forms::Prop p);
  void applyContent(Bound& b, forms::Prop p);
  void applyGeometry(Bound& b);
  void applyColor(Bound& b);
  void applyFont(Bound& b);
  void applyPanels(Bound& b);
  void applyList(Bound& b);
  void applyTabs(Bound& b);
  void dock(Bound& b);
  void pullText(Bound& b);
  void flushLockedTexts();
  void pullSelection(Bound& b);
  void browserCommand(Bound& b, forms::Browser::Command c, const std::string& arg);
  void browserGo(Bound& b, const QUrl& url);
  void browserCompleteLater(Bound& b);
  void applyFormGeometry();
  QMargins frameMargins() const;
  void keepBottomOnScreen();
  void applyFormProp(forms::Prop p);
  void reportGeometry();
  Bound* boundFor(QObject* o) const;
  Bound* find(const std::string& name) const;
  Entry enter();
  int menuBarHeight() const;

  int pxX(int twips) const;
  int pxY(int twips) const;
  int twX(int px, int modelTwips) const;
  int twY(int px, int modelTwips) const;

  forms::Form& form_;
  std::weak_ptr<forms::Form> weak_;
  bool shared_ = false;
  const forms::Screen& screen_;
  BinderSettings settings_;
  QPointer<QMainWindow> window_;
  QPointer<QWidget> client_;
  // Parent of every connection: deleting it disconnects them all at once.
  QObject* context_ = nullptr;
  // A locked text box (the operator cannot edit it; the received-byte count
  // changes with every byte) reaches its widget at most once a frame.
  QTimer* lockedTexts_ = nullptr;
  bool layoutLoaded_ = false;
  bool released_ = false;
  bool navigating_ = false;
  bool substituting_ = false;
  int extraWidth_ = 0, extraHeight_ = 0;  // twips: outer size minus client size
  int tppX_ = 15, tppY_ = 15;
  std::vector<std::unique_ptr<Bound>> bound_;
  std::map<std::string, Bound*> byName_;
  std::map<const QObject*, Bound*> byObject_;
};

}  // namespace k21::platform
