// The binder with real widgets on the offscreen platform: a probe window
// whose layout (layouts/frmProbe.ui) holds some of its controls, the rest
// built from the model.
#include "platform/binder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/form.h"
#include "platform/qt_environment.h"
#include "platform/qt_text.h"
#include "platform/rich_pane_view.h"
#include "tests/platform/qt_app.h"

namespace k21::platform {
namespace {

using forms::Kind;
using testing::processUntil;

// The client area is 300 x 200 pixels (4500 x 3000 twips at 15 per pixel);
// the model's frame adds 120 x 450 twips around it.
class frmProbe : public forms::Form {
 public:
  explicit frmProbe(forms::Environment& env) : Form(env, "frmProbe", "Probe") {
    setScaleSize(4500, 3000);
    // The outer size is the client area plus the frame: 4500 + 120 = 4620 and 3000 + 450 = 3450.
    // The place, 1500 by 750 twips, comes out as 100 by 50 pixels, which the geometry test reads
    // back.
    setGeometry({1500, 750, 4620, 3450});
    cmdGo.setGeometry({120, 120, 1200, 375});
    lstMissing.setGeometry({1500, 1800, 1500, 900});
    scrLines.setGeometry({3100, 1800, 255, 900});
    tabs.setGeometry({3400, 1800, 1000, 300});
    tbTools.setGeometry({0, 0, 0, 0});
    // Set in the constructor, so it already holds when SetUp loads the form. The tests then find a
    // QPlainTextEdit under this name, where the single-line txtName has a QLineEdit.
    txtMemo.multiLine = true;
    txtMemo.setGeometry({120, 2200, 1200, 600});
    brwView.setGeometry({3400, 2200, 1000, 700});
    cmdGo.onClick = [this] { ++clicks; };
    chkOn.onClick = [this] { ++checkClicks; };
    // Both options share one counter, so a choice that also ran the handler of the option being
    // cleared would show up as two.
    optA.onClick = [this] { ++optionClicks; };
    optB.onClick = [this] { ++optionClicks; };
    lblInfo.onClick = [this] { ++labelClicks; };
    lstMissing.onClick = [this] { ++listClicks; };
    mnuFileOpen.onClick = [this] { ++menuClicks; };
    scrLines.onChange = [this] { ++scrollChanges; };
    tabs.onClick = [this] { ++tabClicks; };
    tbTools.onButtonClick = [this](const std::string& key) { toolKeys.push_back(key); };
    brwView.onDownloadComplete = [this] { ++downloads; };
  }

  // The string given to each control is the key the tests pass to widget(), object() and action(),
  // and for layout widgets it is also the objectName. Renaming a control here means renaming it in
  // the layout too, or the binder will no longer find it there.
  forms::Button cmdGo{*this, "cmdGo", "&Go"};
  forms::CheckBox chkOn{*this, "chkOn", "On"};
  forms::TextBox txtName{*this, "txtName"};
  forms::Label lblInfo{*this, "lblInfo", "&Address:"};
  forms::Frame fraBox{*this, "fraBox", "Choice"};
  // The last argument names the containing frame. The tests expect the radio button's parent
  // widget to be that group box, and choosing one option to clear the other.
  forms::OptionButton optA{*this, "optA", "A", "fraBox"};
  forms::OptionButton optB{*this, "optB", "B", "fraBox"};
  forms::RichTextPane rtbLog{*this, "rtbLog"};
  forms::ComboBox cboPick{*this, "cboPick"};
  // Not in the layout: the binder builds them.
  forms::ListBox lstMissing{*this, "lstMissing"};
  // Two panels, numbered from 1 in the model. No geometry is set for this bar in the constructor,
  // which is the case the bottom-edge test needs.
  forms::StatusBar sbStatus{*this, "sbStatus", 2};
  forms::ScrollBar scrLines{*this, "scrLines", 1, 3};
  forms::TabStrip tabs{*this, "tabs"};
  forms::Toolbar tbTools{*this, "tbTools", {"Back", "Home"}};
  forms::TextBox txtMemo{*this, "txtMemo"};
  forms::Browser brwView{*this, "brwView"};
  // Present only so that a control with no widget is covered: looking it up must give null.
  forms::Timer tmrIdle{*this, "tmrIdle", 0, false};
  // A menu item that others name as their parent becomes a QMenu. The items naming it become
  // actions in declaration order, and the caption "-" becomes a separator.
  forms::MenuItem mnuFile{*this, "mnuFile", "&File"};
  forms::MenuItem mnuFileOpen{*this, "mnuFileOpen", "&Open", "mnuFile"};
  forms::MenuItem mnuFileSep{*this, "mnuFileSep", "-", "mnuFile"};
  forms::MenuItem mnuFileQuit{*this, "mnuFileQuit", "&Quit", "mnuFile"};

  int clicks = 0, checkClicks = 0, optionClicks = 0, labelClicks = 0, listClicks = 0, menuClicks = 0;
  int scrollChanges = 0, tabClicks = 0, downloads = 0;
  std::vector<std::string> toolKeys;
};

// Builds a new environment, form and binding for each test, so counters and handlers changed by
// one test do not carry over to the next.
class BinderTest : public ::testing::Test {
 protected:
  // The order matters: the application object must exist before any widget, and the layout path
  // must be set before load() looks for the layout. A failed ASSERT here makes the test framework
  // skip the test body, so the tests may use binding without checking it.
  void SetUp() override {
    testing::qtApp();
    qt = std::make_unique<QtEnvironment>();
    qt->host.setLayoutPaths({QStringLiteral(":/test_layouts")});
    probe = forms::makeForm<frmProbe>(qt->env);
    probe->load();
    binding = qt->host.binding(*probe);
    ASSERT_NE(binding, nullptr);
    ASSERT_TRUE(binding->layoutLoaded());
  }
  // The form goes before the environment it was made from. Widgets given to deleteLater() are
  // destroyed only when their DeferredDelete event is delivered, so those events are sent
  // explicitly between the two resets. Tests that already dropped the form are fine, since
  // resetting an empty pointer does nothing.
  void TearDown() override {
    probe.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qt.reset();
  }
  template <class W>
  W* widget(const std::string& name) {
    // The cast gives null when the widget is of another class, so a test that uses the result
    // unchecked also relies on the binder having chosen that class.
    return qobject_cast<W*>(binding->widget(name));
  }
  QMainWindow* window() { return binding->window(); }

  std::unique_ptr<QtEnvironment> qt;
  std::shared_ptr<frmProbe> probe;
  // Not owned by the fixture. It must not be used once probe has been reset.
  FormBinding* binding = nullptr;
};

TEST_F(BinderTest, LayoutWidgetsAreFoundByNameAndTheRestBuilt) {
  for (const char* name :
       {"cmdGo", "chkOn", "txtName", "lblInfo", "fraBox", "optA", "optB", "rtbLog", "cboPick"}) {
    EXPECT_TRUE(binding->fromLayout(name)) << name;
    ASSERT_NE(binding->widget(name), nullptr) << name;
    EXPECT_EQ(binding->widget(name)->objectName().toStdString(), name);
  }
  EXPECT_NE(widget<QTextEdit>("rtbLog"), nullptr);
  EXPECT_EQ(widget<QRadioButton>("optA")->parentWidget(), widget<QGroupBox>("fraBox"))
      << "layout nesting kept";

  struct Built {
    const char* name;
    const char* type;
  };
  for (Built b : {Built{"lstMissing", "QListWidget"}, Built{"sbStatus", "QStatusBar"},
                  Built{"scrLines", "QScrollBar"}, Built{"tabs", "QTabBar"}, Built{"tbTools", "QToolBar"},
                  Built{"txtMemo", "QPlainTextEdit"}, Built{"brwView", "QTextBrowser"}}) {
    EXPECT_FALSE(binding->fromLayout(b.name)) << b.name;
    QWidget* w = binding->widget(b.name);
    ASSERT_NE(w, nullptr) << b.name;
    // Compares the exact class name, so a subclass with its own meta-object would fail here
    // although widget<W>() would accept it.
    EXPECT_STREQ(w->metaObject()->className(), b.type);
    EXPECT_EQ(w->parentWidget(), binding->client()) << b.name;
  }
  EXPECT_EQ(binding->object("tmrIdle"), nullptr) << "a timer has no widget";
  // Built at the model's place: twips / 15.
  EXPECT_EQ(widget<QListWidget>("lstMissing")->geometry(), QRect(100, 120, 100, 60));
  EXPECT_EQ(widget<QPushButton>("cmdGo")->geometry(), QRect(8, 8, 80, 25));
}

TEST_F(BinderTest, TheModelWinsOverTheLayout) {
  EXPECT_EQ(window()->windowTitle(), QStringLiteral("Probe"));
  // A button keeps the ampersand because Qt turns it into the mnemonic underline.
  EXPECT_EQ(widget<QPushButton>("cmdGo")->text(), QStringLiteral("&Go"));
  EXPECT_EQ(widget<QLabel>("lblInfo")->text(), QStringLiteral("Address:"))
      << "a label shows no mnemonic mark";
  EXPECT_EQ(widget<QGroupBox>("fraBox")->title(), QStringLiteral("Choice"));
  // Editable is also what gives the combo box a lineEdit(), which the typing test sends its keys
  // to.
  EXPECT_EQ(widget<QComboBox>("cboPick")->isEditable(), true);
}

// Checks the direction from model to widget. The spies count signals that get out of the widgets:
// one that did would be taken for an operator's action and run the model's handler a second time.
TEST_F(BinderTest, ModelChangesReachTheWidgetsWithSignalsBlocked) {
  auto* check = widget<QCheckBox>("chkOn");
  auto* edit = widget<QLineEdit>("txtName");
  auto* list = widget<QListWidget>("lstMissing");
  QSignalSpy toggled(check, &QCheckBox::toggled);
  QSignalSpy textChanged(edit, &QLineEdit::textChanged);
  QSignalSpy rowChanged(list, &QListWidget::currentRowChanged);

  probe->chkOn.setValue(1);
  // A single byte, 0xE9, which must arrive as the one character é. Read as UTF-8 it would be an
  // incomplete sequence.
  probe->txtName.setText("caf\xE9");
  probe->lstMissing.addItem("one");
  probe->lstMissing.addItem("two");
  // Only this call runs onClick. Adding the two items runs nothing, which is why listClicks is 1
  // further down.
  probe->lstMissing.setListIndex(1);
  probe->cmdGo.setCaption("Stop");
  probe->optB.setValue(true);

  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(edit->text(), QStringLiteral("café"));
  EXPECT_EQ(edit->cursorPosition(), probe->txtName.selStart()) << "the caret where the model has it";
  EXPECT_EQ(list->count(), 2);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(widget<QPushButton>("cmdGo")->text(), QStringLiteral("Stop"));
  EXPECT_TRUE(widget<QRadioButton>("optB")->isChecked());
  EXPECT_EQ(toggled.count(), 0);
  EXPECT_EQ(textChanged.count(), 0);
  EXPECT_EQ(rowChanged.count(), 0);
  // Each handler ran once, from the model's own rule, not again from the widget.
  EXPECT_EQ(probe->checkClicks, 1);
  EXPECT_EQ(probe->listClicks, 1);
  EXPECT_EQ(probe->optionClicks, 1);

  // The model's third value, 2, is the grey state. It is set after the counter checks because
  // changing the value may run the handler again.
  probe->chkOn.setValue(2);
  EXPECT_EQ(check->checkState(), Qt::PartiallyChecked);
  probe->lstMissing.setVisible(false);
  EXPECT_TRUE(list->isHidden());
  probe->cmdGo.setEnabled(false);
  EXPECT_FALSE(widget<QPushButton>("cmdGo")->isEnabled());
  // 150 / 15 = 10 and 1500 / 15 = 100 pixels.
  probe->lstMissing.setGeometry({150, 150, 1500, 1500});
  EXPECT_EQ(list->geometry(), QRect(10, 10, 100, 100));
}

TEST_F(BinderTest, TheOperatorsClicksRunEachHandlerOnce) {
  QTest::mouseClick(widget<QPushButton>("cmdGo"), Qt::LeftButton);
  EXPECT_EQ(probe->clicks, 1);

  // On the box itself (the widget is wider than its caption).
  const QPoint box(6, 8);
  QTest::mouseClick(widget<QCheckBox>("chkOn"), Qt::LeftButton, {}, box);
  EXPECT_EQ(probe->chkOn.value(), 1);
  EXPECT_EQ(probe->checkClicks, 1);
  // The second click goes from 1 back to 0. A box left in Qt's tristate mode would pass through
  // the partial state when clicked, so this also shows that clicking offers two states only.
  QTest::mouseClick(widget<QCheckBox>("chkOn"), Qt::LeftButton, {}, box);
  EXPECT_EQ(probe->chkOn.value(), 0);
  EXPECT_EQ(probe->checkClicks, 2);

  auto* a = widget<QRadioButton>("optA");
  auto* b = widget<QRadioButton>("optB");
  QTest::mouseClick(a, Qt::LeftButton, {}, box);
  EXPECT_TRUE(probe->optA.value());
  EXPECT_EQ(probe->optionClicks, 1);
  QTest::mouseClick(b, Qt::LeftButton, {}, box);
  EXPECT_TRUE(probe->optB.value());
  // Choosing B clears A in the model and in the widget without running A's handler: the shared
  // counter goes from 1 to 2, not to 3.
  EXPECT_FALSE(probe->optA.value());
  EXPECT_FALSE(a->isChecked());
  EXPECT_EQ(probe->optionClicks, 2);
  // The chosen one clicked again stays chosen and runs nothing.
  QTest::mouseClick(b, Qt::LeftButton, {}, box);
  EXPECT_TRUE(b->isChecked());
  EXPECT_EQ(probe->optionClicks, 2);

  // QLabel has no clicked signal of its own, so the binder has to turn the mouse event itself into
  // the model's click.
  QTest::mouseClick(widget<QLabel>("lblInfo"), Qt::LeftButton);
  EXPECT_EQ(probe->labelClicks, 1);

  probe->cmdGo.setEnabled(false);
  QTest::mouseClick(widget<QPushButton>("cmdGo"), Qt::LeftButton);
  EXPECT_EQ(probe->clicks, 1) << "a disabled button does nothing";
}

TEST_F(BinderTest, ListsScrollBarsTabsToolbarsAndMenusReachTheModel) {
  probe->lstMissing.addItem("one");
  probe->lstMissing.addItem("two");
  // Changes the widget directly, with its signals live, as an operator's choice would. The count
  // of 1 also shows that adding items had not already made row 0 current, since Qt signals only a
  // real change of row.
  widget<QListWidget>("lstMissing")->setCurrentRow(0);
  EXPECT_EQ(probe->lstMissing.listIndex(), 0);
  EXPECT_EQ(probe->listClicks, 1);

  auto* bar = widget<QScrollBar>("scrLines");
  EXPECT_EQ(bar->orientation(), Qt::Vertical);
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 3);
  bar->setValue(3);
  EXPECT_EQ(probe->scrLines.value(), 3);
  EXPECT_EQ(probe->scrollChanges, 1);

  // The third field becomes the tool tip.
  probe->tabs.addTab({"General", "General", "Set General Preferences"});
  probe->tabs.addTab({"More", "More", ""});
  auto* tabBar = widget<QTabBar>("tabs");
  ASSERT_EQ(tabBar->count(), 2);
  EXPECT_EQ(tabBar->tabToolTip(0), QStringLiteral("Set General Preferences"));
  // Qt makes the first tab added current by itself. The count of 1 after this line shows that this
  // automatic selection did not reach the model as a click.
  tabBar->setCurrentIndex(1);
  EXPECT_EQ(probe->tabs.selectedIndex(), 1);
  EXPECT_EQ(probe->tabClicks, 1);

  auto* tools = widget<QToolBar>("tbTools");
  ASSERT_EQ(tools->actions().size(), 2);
  // Actions follow the order of the keys given to the toolbar, so index 1 is "Home", and the
  // handler receives the key.
  tools->actions()[1]->trigger();
  EXPECT_EQ(probe->toolKeys, std::vector<std::string>{"Home"});

  auto* open = binding->action("mnuFileOpen");
  auto* file = qobject_cast<QMenu*>(binding->object("mnuFile"));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(window()->menuBar()->actions().contains(file->menuAction()));
  ASSERT_EQ(file->actions().size(), 3);
  EXPECT_EQ(file->actions()[0], open);
  EXPECT_TRUE(file->actions()[1]->isSeparator());
  EXPECT_EQ(file->actions()[2]->text(), QStringLiteral("&Quit"));
  // Triggered while still enabled, because a disabled QAction ignores trigger().
  open->trigger();
  EXPECT_EQ(probe->menuClicks, 1);
  probe->mnuFileOpen.setEnabled(false);
  EXPECT_FALSE(open->isEnabled());
  probe->mnuFileOpen.setCaption("&Open...");
  EXPECT_EQ(open->text(), QStringLiteral("&Open..."));
}

TEST_F(BinderTest, ComboBoxTypingAndChoosing) {
  probe->cboPick.addItem("alpha");
  probe->cboPick.addItem("beta");
  int changes = 0, picks = 0;
  probe->cboPick.onChange = [&] { ++changes; };
  probe->cboPick.onClick = [&] { ++picks; };
  auto* combo = widget<QComboBox>("cboPick");
  QTest::keyClicks(combo->lineEdit(), "x");
  EXPECT_EQ(probe->cboPick.text(), "x");
  EXPECT_EQ(changes, 1);
  combo->setCurrentIndex(1);
  // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user, so
  // the test emits it to complete the imitation of a pick from the list.
  emit combo->activated(1);
  EXPECT_EQ(probe->cboPick.listIndex(), 1);
  EXPECT_EQ(probe->cboPick.text(), "beta");
  EXPECT_EQ(picks, 1);
}

TEST_F(BinderTest, TypedCharactersGoThroughTheTextBox) {
  // The handler gets the character code by reference and what it leaves there is what gets typed.
  // For "abxc", 'a' is 97 - 32 = 65, 'A'; 'x' becomes 0 and is dropped; the result is "ABC" with
  // three changes, not four.
  probe->txtName.onKeyPress = [](int& code) {
    if (code == 'x')
      code = 0;  // swallowed
    else if (code >= 'a' && code <= 'z')
      code -= 32;  // typed as upper case
  };
  int changes = 0;
  probe->txtName.onChange = [&] { ++changes; };
  auto* edit = widget<QLineEdit>("txtName");
  QTest::keyClicks(edit, "abxc");
  EXPECT_EQ(probe->txtName.text(), "ABC");
  EXPECT_EQ(edit->text(), QStringLiteral("ABC"));
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(probe->txtName.selStart(), 3);
}

TEST_F(BinderTest, MultiLineTextKeepsCrLfInTheModel) {
  auto* memo = widget<QPlainTextEdit>("txtMemo");
  probe->txtMemo.setText("one\r\ntwo");
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("one\ntwo"));
  // The caret is put at the end first, so that the typed keys extend the text whatever place
  // setText left it at.
  memo->moveCursor(QTextCursor::End);
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "3");
  EXPECT_EQ(probe->txtMemo.text(), "one\r\ntwo\r\n3");
  // Positions in the model count both characters of a line break: 3 + 2 + 3 + 2 + 1 = 11. The
  // widget counts a break as one, so its own caret is at 9, and the binder has to convert between
  // the two.
  EXPECT_EQ(probe->txtMemo.selStart(), 11);
}

TEST_F(BinderTest, KeyPreviewSeesKeysFirstAndSwallowsWhatItConsumes) {
  std::vector<std::pair<int, int>> seen;
  probe->keyPreview = true;
  // Setting code to 0 consumes the key. Letters arrive as the upper-case key code whatever the
  // Shift state, so typing "q" is seen as 'Q'.
  probe->onKeyDown = [&](int& code, int shift) {
    if (code >= 16 && code <= 18) return;  // Shift, Ctrl and Alt come as keys of their own
    seen.emplace_back(code, shift);
    if (code == forms::kKeyF1 || code == 'Q') code = 0;
  };
  auto* edit = widget<QLineEdit>("txtName");
  QTest::keyClick(edit, Qt::Key_F1);
  QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier | Qt::ControlModifier);
  QTest::keyClicks(edit, "q");
  QTest::keyClicks(edit, "w");
  // Plain F1, F1 with Shift and Ctrl, Q and W. The consumed keys are still recorded, because the
  // handler notes them before clearing the code.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(112, 0));
  EXPECT_EQ(seen[1], std::make_pair(112, forms::kShiftMask | forms::kCtrlMask));
  EXPECT_EQ(seen[2].first, 'Q');
  EXPECT_EQ(edit->text(), QStringLiteral("w")) << "the consumed key never reached the box";

  // A key the focused widget ignores goes on to its parents: seen once all the same.
  seen.clear();
  QTest::keyClick(widget<QPushButton>("cmdGo"), Qt::Key_F2);
  EXPECT_EQ(seen.size(), 1u);

  struct Key {
    Qt::Key key;
    int code;
  };
  // Qt's numbers for these keys are not the model's codes, so each one has to be translated:
  // Qt::Key_Escape is 0x01000000 and must arrive as 27.
  for (Key k : {Key{Qt::Key_Return, 13}, Key{Qt::Key_Escape, 27}, Key{Qt::Key_PageUp, 33},
                Key{Qt::Key_PageDown, 34}, Key{Qt::Key_Tab, 9}}) {
    seen.clear();
    QTest::keyClick(edit, k.key);
    ASSERT_EQ(seen.size(), 1u) << k.code;
    EXPECT_EQ(seen[0].first, k.code);
  }
}

// Keys that come within one millisecond (a keyboard that types for the
// operator, a remote key sender) may reach Qt in events at one address with
// one time: each is a press of its own, previewed and typed.
TEST_F(BinderTest, PressesInOneMillisecondAreEachPreviewedAndTyped) {
  std::vector<int> seen;
  probe->keyPreview = true;
  probe->onKeyDown = [&](int& code, int) { seen.push_back(code); };
  struct Case {
    const char* receiver;
    Qt::Key key;
    const char* text;
    int code;
  };
  // Two ways through the window: a button ignores F7, so the event climbs to its parents, while
  // the text box accepts L and the event ends there. Both must give exactly three previews for
  // three presses, so repeats caused by climbing have to be told apart from new presses.
  for (Case c : {Case{"cmdGo", Qt::Key_F7, "", 118}, Case{"txtName", Qt::Key_L, "l", 'L'}}) {
    seen.clear();
    QWidget* to = widget<QWidget>(c.receiver);
    to->setFocus();
    // One event object is sent three times, so address and timestamp are identical at each
    // delivery. A filter that recognised repeats by those two alone would drop the second and
    // third press.
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
    press.setTimestamp(42);
    for (int i = 0; i < 3; ++i) {
      // The previous delivery may have left the event accepted, so the flag is cleared to give
      // each press the same start.
      press.setAccepted(false);
      QApplication::sendEvent(to, &press);
    }
    EXPECT_EQ(seen, std::vector<int>(3, c.code)) << c.receiver;
  }
  EXPECT_EQ(probe->txtName.text(), "lll");
}

TEST_F(BinderTest, ATextBoxKeyDownHandlerCanConsumeAKey) {
  int enters = 0;
  // This handler belongs to the text box, and the form's keyPreview is left alone, so the key
  // reaches the model by the control's own route.
  probe->txtName.onKeyDown = [&](int& code, int) {
    if (code == forms::kKeyReturn) {
      ++enters;
      code = 0;
    }
  };
  QTest::keyClick(widget<QLineEdit>("txtName"), Qt::Key_Return);
  EXPECT_EQ(enters, 1);
}

TEST_F(BinderTest, TheCloseBoxAsksTheModel) {
  int asked = 0, unloaded = 0;
  bool cancel = true;
  // The handler reads cancel through a reference, so the one handler refuses the first close and
  // permits the second.
  probe->onQueryUnload = [&](bool& c) {
    ++asked;
    c = cancel;
  };
  probe->onUnload = [&] { ++unloaded; };
  probe->show();
  ASSERT_TRUE(window()->isVisible());
  // close() returns false when the window's close event was ignored, which is how a refusal by the
  // model shows on the Qt side.
  EXPECT_FALSE(window()->close());
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(window()->isVisible()) << "cancelled: the window stays";
  EXPECT_TRUE(probe->visible());

  cancel = false;
  window()->close();
  EXPECT_EQ(asked, 2);
  // One unload after two requests: the refused close never got as far as onUnload.
  EXPECT_EQ(unloaded, 1);
  EXPECT_FALSE(probe->visible());
  EXPECT_FALSE(window()->isVisible()) << "the model hid it through the host";
}

TEST_F(BinderTest, ActivatingTheWindowTellsTheModel) {
  int activations = 0;
  probe->onActivate = [&] { ++activations; };
  auto other = forms::makeForm<forms::Form>(qt->env, "frmOther", "Other");
  probe->show();
  ASSERT_TRUE(processUntil([&] { return activations >= 1; }));
  other->show();
  // Waits until the other window really is active. Otherwise the count taken next might not be
  // settled, and bringing the probe to the front might change nothing.
  ASSERT_TRUE(processUntil([&] { return QApplication::activeWindow() == qt->host.window(*other); }));
  const int before = activations;
  probe->bringToFront();
  EXPECT_TRUE(processUntil([&] { return activations == before + 1; }));
}

TEST_F(BinderTest, GeometryIsTwipsInTheModelAndPixelsOnScreen) {
  // The menu bar's height depends on style and font, so it is measured. The Qt window holds menu
  // bar and client area together, while the model's scale size covers the client area alone.
  const int menu = window()->menuWidget()->sizeHint().height();
  EXPECT_EQ(window()->pos(), QPoint(100, 50));
  EXPECT_EQ(window()->size(), QSize(300, 200 + menu));

  probe->move(3000, 1500);
  EXPECT_EQ(window()->pos(), QPoint(200, 100));

  int resizes = 0;
  probe->onResize = [&] { ++resizes; };
  probe->show();
  EXPECT_EQ(binding->client()->geometry(), QRect(0, menu, 300, 200))
      << "the menu bar sits above the client area";
  window()->resize(400, 250 + menu);
  // 400 pixels are 6000 twips of client width, plus 120 for the frame. In height, 250 pixels give
  // 3750, plus 450. The menu bar's pixels are not part of the model's client height.
  ASSERT_TRUE(processUntil([&] { return probe->width() == 6000 + 120; }));
  EXPECT_EQ(probe->height(), 3750 + 450);
  EXPECT_EQ(probe->scaleWidth(), 6000);
  EXPECT_EQ(probe->scaleHeight(), 3750);
  // Installed before show(), the handler has counted the operator's resize and nothing for the
  // showing itself.
  EXPECT_EQ(resizes, 1);

  // The model puts it back (a window that keeps its size).
  probe->setGeometry({3000, 1500, 4620, 3450});
  // A condition that never holds makes this a plain run of the event loop, giving a late resize
  // event the chance to undo the size before it is checked.
  processUntil([] { return false; }, 50);
  EXPECT_EQ(window()->size(), QSize(300, 200 + menu));
  EXPECT_EQ(probe->scaleWidth(), 4500);
}

TEST_F(BinderTest, AStatusBarWithoutAPlaceKeepsToTheBottomEdge) {
  auto* bar = widget<QStatusBar>("sbStatus");
  const int h = bar->sizeHint().height();
  EXPECT_EQ(bar->geometry(), QRect(0, 200 - h, 300, h));
  // The model learnt where it is.
  EXPECT_EQ(probe->sbStatus.top(), (200 - h) * 15);
  EXPECT_EQ(probe->sbStatus.width(), 4500);
  probe->sbStatus.setPanelText(1, "Ready");
  probe->sbStatus.setPanelText(2, "COM1");
  auto labels = bar->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), QStringLiteral("Ready"));
  EXPECT_EQ(labels[1]->text(), QStringLiteral("COM1"));
}

// A page drawn again (a decoder memory, refreshed at every caption byte)
// stays where the operator scrolled it.
TEST_F(BinderTest, APaneDrawnAgainKeepsItsScrollPosition) {
  auto* edit = widget<QTextEdit>("rtbLog");
  ASSERT_NE(edit, nullptr);
  // Without wrapping, the 32-character rows can be wider than the pane, which gives the horizontal
  // scroll bar a range to test.
  edit->setLineWrapMode(QTextEdit::NoWrap);
  probe->show();
  // Fifteen rows of 32 equal characters, each row one letter further on: page('A') runs from A to
  // O. Successive pages differ in every row, so each setText replaces the whole content.
  auto page = [](char c) {
    std::string text;
    for (int row = 0; row < 15; ++row)
      text += (row ? "\r\n" : "") + std::string(32, static_cast<char>(c + row));
    return text;
  };
  probe->rtbLog.setText(page('A'));
  // The caret stays at the top while the view is scrolled down, so a redraw that brought the caret
  // into view would be caught.
  probe->rtbLog.setCaret(0);
  binding->flushPanes();
  QScrollBar* v = edit->verticalScrollBar();
  QScrollBar* h = edit->horizontalScrollBar();
  ASSERT_GT(v->maximum(), 0) << "the pane must be smaller than the page for this test";
  v->setValue(v->maximum());
  // Halfway across differs from both ends, so a jump to either side would be noticed, provided the
  // bar has a range.
  h->setValue(h->maximum() / 2);
  const int y = v->value(), x = h->value();
  for (char c : {'a', 'B', 'c'}) {
    probe->rtbLog.setText(page(c));
    binding->flushPanes();
    EXPECT_EQ(v->value(), y) << "not back to the top";
    EXPECT_EQ(h->value(), x);
  }
}

TEST_F(BinderTest, RichTextAppendsWithoutRedrawingAndEndsExact) {
  RichPaneView* pane = binding->pane("rtbLog");
  ASSERT_NE(pane, nullptr);
  const int rendersBefore = pane->fullRenders();
  const int bytes = 3000;
  for (int i = 0; i < bytes; ++i) {
    // The colour changes every 100 inserts: 0 to 99 are black, 100 to 199 red, and so on.
    probe->rtbLog.setInsertColor((i / 100) % 2 ? forms::kRed : forms::kBlack);
    probe->rtbLog.caretToEnd();
    // Every 61st insert, at i = 60, 121 and so on, is a line break in place of a letter.
    probe->rtbLog.insertAtCaret(i % 61 == 60 ? "\r\n" : std::string(1, static_cast<char>('a' + i % 26)));
    // Events run after each byte, so a gathered update can fall due in the middle of the stream.
    // The limit below is 3000 / 4 = 750 appends for 3000 inserts.
    qt->pump.processPendingEvents();
  }
  binding->flushPanes();
  EXPECT_EQ(pane->fullRenders(), rendersBefore) << "an append never lays the pane out again";
  EXPECT_LT(pane->appends(), bytes / 4) << "updates are gathered per frame";
  EXPECT_EQ(pane->document()->toPlainText(), RichPaneView::plainTextOf(probe->rtbLog));

  // The colours of the runs.
  QTextCursor at(pane->document());
  // Each insert takes one position in the document, a line break included, and charFormat()
  // describes the character before the cursor. Position 151 therefore reads insert 150, and 150 /
  // 100 = 1 is odd, so red.
  at.setPosition(150 + 1);
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(255, 0, 0));
  at.setPosition(50 + 1);
  EXPECT_EQ(at.charFormat().foreground().color(), QColor(0, 0, 0));

  // A replaced text is drawn anew.
  probe->rtbLog.setText("fresh");
  binding->flushPanes();
  EXPECT_EQ(pane->fullRenders(), rendersBefore + 1);
  EXPECT_EQ(pane->document()->toPlainText(), QStringLiteral("fresh"));
}

TEST_F(BinderTest, ACrLfSplitBetweenFramesIsStillOneLineBreak) {
  RichPaneView* pane = binding->pane("rtbLog");
  // When this is drawn, the final carriage return may be a whole line break or the first half of
  // one. The next text decides.
  probe->rtbLog.insertAtCaret("a\r");
  pane->flush();
  // The colour change puts the two halves of the break in different runs as well as different
  // flushes, and they must still join into one break.
  probe->rtbLog.setInsertColor(forms::kRed);
  probe->rtbLog.insertAtCaret("\nb\r");
  pane->flush();
  // Here no line feed follows, so the waiting carriage return counts as a break by itself. The
  // text ends as three blocks: a, b and c.
  probe->rtbLog.insertAtCaret("c");
  pane->flush();
  EXPECT_EQ(pane->document()->toPlainText(), QStringLiteral("a\nb\nc"));
  EXPECT_EQ(pane->document()->toPlainText(), RichPaneView::plainTextOf(probe->rtbLog));
  EXPECT_EQ(pane->document()->blockCount(), 3);
}

TEST_F(BinderTest, AFontTheMachineLacksFallsBackToTheFixedFont) {
  if (QFontDatabase::hasFamily(QStringLiteral("MS Gothic"))) GTEST_SKIP() << "this machine has MS Gothic";
  probe->rtbLog.setFont({"MS Gothic", 8.25});
  QFont f = widget<QTextEdit>("rtbLog")->font();
  EXPECT_EQ(f.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  // The fractional point size must survive the change of family.
  EXPECT_DOUBLE_EQ(f.pointSizeF(), 8.25);
}

TEST_F(BinderTest, ForeColourReachesTheWidget) {
  probe->lblInfo.setForeColor(forms::kRed);
  EXPECT_EQ(widget<QLabel>("lblInfo")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST_F(BinderTest, ModalShowingIsApplicationModalAndReturnsOnceHidden) {
  auto dialog = forms::makeForm<forms::Form>(qt->env, "frmDialog", "Dialog");
  // A modal show() does not return until the dialog is hidden, so something inside its event loop
  // has to hide it. The timer looks at the window first and then does so.
  forms::Timer closer{*dialog, "closer", 50, true};
  Qt::WindowModality seen = Qt::NonModal;
  bool visibleWhileModal = false;
  closer.onTimer = [&] {
    QWidget* w = qt->host.window(*dialog);
    seen = w->windowModality();
    visibleWhileModal = w->isVisible();
    dialog->hide();
  };
  probe->show();
  dialog->show(forms::ShowMode::Modal, probe.get());
  // seen began as NonModal, so this also proves that the timer ran during the modal loop.
  EXPECT_EQ(seen, Qt::ApplicationModal);
  EXPECT_TRUE(visibleWhileModal);
  QWidget* w = qt->host.window(*dialog);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->parentWidget(), window()) << "the owner's window is its parent";
  // With a parent, a QWidget becomes an embedded child unless it keeps its window flag, so both
  // facts are checked.
  EXPECT_TRUE(w->isWindow());
}

TEST_F(BinderTest, AWindowDroppedInsideItsOwnHandlerGoesOnlyAfterwards) {
  // A QPointer turns null when its object is destroyed, so it can be asked about widgets that may
  // already be gone.
  QPointer<QMainWindow> w = window();
  QPointer<QWidget> button = widget<QPushButton>("cmdGo");
  probe->show();
  probe->rtbLog.insertAtCaret("pending frame");  // a pane update still waiting
  std::weak_ptr<frmProbe> weak = probe;
  // Drops the form while its button's click is still being handled. Destroying the button at that
  // moment would leave Qt returning into a deleted object, so the widgets have to wait. TearDown
  // later finds probe already empty.
  probe->cmdGo.onClick = [this] { probe.reset(); };
  bool stillThereAfterClick = false;
  // As in the running program: the click arrives inside the event loop.
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    QTest::mouseClick(button, Qt::LeftButton);
    // Read straight after the click returns: the model has expired, so probe was its last owner,
    // yet the window is still there.
    stillThereAfterClick = weak.expired() && !w.isNull();
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (w.isNull()) loop.quit();
  });
  poll.start(5);
  // Ends the loop after two seconds if the window is never destroyed, so the test fails at the
  // check below and does not hang.
  QTimer::singleShot(2000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_TRUE(stillThereAfterClick) << "the form went at once, its widgets only later";
  EXPECT_TRUE(w.isNull());
  EXPECT_TRUE(button.isNull());
  processUntil([] { return false; }, 50);  // the pane's frame would have fallen due
}

TEST_F(BinderTest, AnOwnedWindowOutlivesItsOwnersWidgets) {
  auto child = forms::makeForm<forms::Form>(qt->env, "frmChild", "Child");
  child->show(forms::ShowMode::Modeless, probe.get());
  QPointer<QWidget> childWindow = qt->host.window(*child);
  ASSERT_EQ(childWindow->parentWidget(), window());
  // Qt destroys child widgets along with their parent, so the owned window has to be detached
  // before the owner's window goes.
  probe.reset();
  processUntil([] { return false; }, 30);
  ASSERT_FALSE(childWindow.isNull());
  EXPECT_EQ(childWindow->parentWidget(), nullptr);
  // A caption change still arrives, so the child's own binding works without its former owner.
  child->setCaption("still here");
  EXPECT_EQ(childWindow->windowTitle(), QStringLiteral("still here"));
}

TEST_F(BinderTest, BrowserLoadsLocalPagesWhateverTheCaseOfTheirNames) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("HelpFiles"));
  auto page = [&](const QString& name, const QString& title) {
    QFile f(dir.filePath(QStringLiteral("HelpFiles/") + name));
    // An ASSERT inside a lambda leaves only the lambda. If a file cannot be written, the failure
    // is recorded and the test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<html><head><title>%1</title></head><body>%1</body></html>").arg(title).toUtf8());
  };
  page(QStringLiteral("Index.htm"), QStringLiteral("Start Page"));
  page(QStringLiteral("topics.htm"), QStringLiteral("Topics"));
  qt->host.setBrowserSearchPage(toUtf8(dir.filePath(QStringLiteral("HelpFiles/topics.htm"))));
  // The search page applies to windows attached from now on.
  auto help = forms::makeForm<forms::Form>(qt->env, "frmHelpProbe", "Help");
  forms::Browser view{*help, "brwWeb"};
  int downloads = 0;
  view.onDownloadComplete = [&] { ++downloads; };
  help->load();

  // Two things differ from the file on disk: the backslashes, and "index.htm" for "Index.htm". On
  // a case-sensitive system the name has to be matched against the directory's entries.
  std::string address = toUtf8(QDir::toNativeSeparators(dir.path())) + "\\HelpFiles\\index.htm";
  view.navigate(address);
  // Busy is already set when navigate() returns, while the completion arrives later through the
  // event loop.
  EXPECT_TRUE(view.busy());
  ASSERT_TRUE(processUntil([&] { return downloads == 1; }));
  EXPECT_FALSE(view.busy());
  EXPECT_EQ(view.locationName(), "Start Page");
  EXPECT_NE(view.locationUrl().find("Index.htm"), std::string::npos);

  view.goSearch();
  ASSERT_TRUE(processUntil([&] { return downloads == 2; }));
  EXPECT_EQ(view.locationName(), "Topics");
  // No home page is set in this test. Home leads to the first page that was navigated to.
  view.goHome();
  ASSERT_TRUE(processUntil([&] { return downloads == 3; }));
  EXPECT_EQ(view.locationName(), "Start Page");
  // Going home was a step forward in the history: Start Page, Topics, Start Page. Back from the
  // third entry is therefore Topics.
  view.goBack();
  ASSERT_TRUE(processUntil([&] { return downloads == 4; }));
  EXPECT_EQ(view.locationName(), "Topics");
}

TEST(BrowserUrl, PathsAndUrls) {
  EXPECT_EQ(browserUrl("http://example.org/a.htm"), QUrl(QStringLiteral("http://example.org/a.htm")));
  EXPECT_TRUE(browserUrl("/no/such/place.htm").isLocalFile());
  // A path that matches no file is passed on unchanged.
  EXPECT_EQ(browserUrl("/no/such/place.htm").toLocalFile(), QStringLiteral("/no/such/place.htm"));
  EXPECT_TRUE(browserUrl("").isEmpty());
}

}  // namespace
}  // namespace k21::platform
