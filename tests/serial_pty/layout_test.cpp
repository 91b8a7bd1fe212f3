// The setup dialog's layout file holds a widget for every control of the
// dialog, named, captioned and filled as the model is.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUiLoader>
#include <memory>

#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "platform/binder.h"
#include "platform/qt_environment.h"
#include "forms/testing/fake_environment.h"
#include "serial/frmSerialConfig.h"
#include "serial/testing/fake_serial_port.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::serial_pty {
namespace {

TEST(SerialConfigLayout, MatchesTheModel) {
  // Qt needs its application object before a widget is made, and the loader below makes widgets.
  testApp();
  forms::testing::FakeEnvironment fx;
  core::MemorySettingsStore store;
  core::testing::TestNox t{fx.env, store};
  serial::testing::FakeSerialPort port;
  auto owner = forms::makeForm<forms::Form>(fx.env, "frmL21Serial", "Line-21 Decoder");
  // The dialog model takes the button of the window that opens it, so a small owner form is built
  // to supply one.
  forms::Button setup(*owner, "cmdPortSetup", "Setup");
  auto model = forms::makeForm<serial::frmSerialConfig>(t.nox, port, setup);

  QFile file(QStringLiteral(K21_SOURCE_DIR "/ui/layouts/frmSerialConfig.ui"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QUiLoader loader;
  // The pointer owns the loaded window, and the widgets found below are its children and go with
  // it.
  std::unique_ptr<QWidget> root(loader.load(&file));
  ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
  EXPECT_EQ(root->objectName(), QStringLiteral("frmSerialConfig"));
  EXPECT_EQ(root->windowTitle().toStdString(), model->caption());

  // Goes from the model to the layout, so a control added to the dialog fails here until the
  // layout has a widget of the same name.
  for (forms::Control* c : model->controls()) {
    QString name = QString::fromStdString(c->name());
    // Adds the control's name to a failure message, which would otherwise not tell which pass of
    // the loop it came from.
    SCOPED_TRACE(c->name());
    switch (c->kind()) {
      case forms::Kind::Label: {
        // The search is by class and name together: a widget with the right name but another class
        // also gives null.
        auto* w = root->findChild<QLabel*>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->text().toStdString(), static_cast<forms::Label*>(c)->caption());
        break;
      }
      case forms::Kind::Button: {
        auto* w = root->findChild<QPushButton*>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->text().toStdString(), static_cast<forms::Button*>(c)->caption());
        break;
      }
      case forms::Kind::ComboBox: {
        auto* w = root->findChild<QComboBox*>(name);
        ASSERT_NE(w, nullptr);
        auto* box = static_cast<forms::ComboBox*>(c);
        // A drop-down list permits only its own entries, so the widget must be editable exactly
        // when the model's box is not such a list.
        EXPECT_EQ(w->isEditable(), !box->dropDownList());
        // A differing count ends the test before the loop, which reads both lists with the same
        // index.
        ASSERT_EQ(w->count(), box->listCount());
        for (int i = 0; i < w->count(); ++i) EXPECT_EQ(w->itemText(i).toStdString(), box->item(i));
        break;
      }
      // A control of another kind fails instead of going unchecked; a new kind in the dialog needs
      // its own case above.
      default:
        ADD_FAILURE() << "unexpected control";
    }
  }
}

// The dialog on real widgets through the binder: the operator's choices in
// the widgets reach the edited control and its window's Setup caption.
TEST(SerialConfigWidgets, OperatorsChoiceThroughTheWidgets) {
  testApp();
  platform::QtEnvironment qt;
  // Has to come before the dialog is opened, so that the layout can be found; layoutLoaded below
  // confirms that it was.
  qt.host.setLayoutPaths({QStringLiteral(K21_SOURCE_DIR "/ui/layouts")});
  core::MemorySettingsStore store;
  core::testing::TestNox t{qt.env, store};
  serial::testing::FakeSerialPort port;
  // The starting values differ from the choices made later in all five fields, so a field that is
  // not carried over shows up.
  serial::applySettings({1, 1200, serial::kParityOdd, 7, serial::kStopOne}, port, true);
  auto owner = forms::makeForm<forms::Form>(qt.env, "frmL21Serial", "Line-21 Decoder");
  forms::Button setup(*owner, "cmdPortSetup", serial::describePort(port));
  auto dialog = serial::frmSerialConfig::open(t.nox, port, setup, serial::Link::L21Serial, nullptr);

  platform::FormBinding* b = qt.host.binding(*dialog);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->layoutLoaded());
  // The cast gives null both for a missing widget and for one of another class; all six pointers
  // are checked together below, before use.
  auto* cmbPort = qobject_cast<QComboBox*>(b->widget("cmbPort"));
  auto* cmbBaud = qobject_cast<QComboBox*>(b->widget("cmbBaud"));
  auto* cmbParity = qobject_cast<QComboBox*>(b->widget("cmbParity"));
  auto* cmbDataBits = qobject_cast<QComboBox*>(b->widget("cmbDataBits"));
  auto* cmbStopBits = qobject_cast<QComboBox*>(b->widget("cmbStopBits"));
  auto* ok = qobject_cast<QPushButton*>(b->widget("cmdOK"));
  ASSERT_TRUE(cmbPort && cmbBaud && cmbParity && cmbDataBits && cmbStopBits && ok);
  QWidget* window = qt.host.window(*dialog);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Serial Port Setup"));

  // What the control holds is what the widgets show.
  EXPECT_EQ(cmbPort->currentText(), QStringLiteral("COM1:"));
  EXPECT_EQ(cmbBaud->currentText(), QStringLiteral("1200"));
  EXPECT_EQ(cmbParity->currentText(), QStringLiteral("Odd"));
  EXPECT_EQ(cmbDataBits->currentText(), QStringLiteral(" 7"));
  EXPECT_EQ(cmbStopBits->currentText(), QStringLiteral(" 1"));

  // A choice as the operator makes it: the list's entry activated.
  auto choose = [](QComboBox* box, int i) {
    box->setCurrentIndex(i);
    emit box->activated(i);
  };
  choose(cmbPort, 3);
  // The baud is typed rather than chosen, and lineEdit exists only because this box is editable.
  cmbBaud->lineEdit()->setText(QStringLiteral("4800"));
  // Positions count from 0: parity 2 is even, data bits 3 is the fourth entry of 5, 6, 7, 8, and
  // stop bits 2 is two. Port position 3 above is COM4 in the same way.
  choose(cmbParity, 2);
  choose(cmbDataBits, 3);
  choose(cmbStopBits, 2);
  ok->click();
  // Gives events posted by the click a chance to run before the results are compared.
  QCoreApplication::processEvents();

  EXPECT_EQ(serial::settingsOf(port), (serial::SerialSettings{4, 4800, serial::kParityEven, 8, serial::kStopTwo}));
  EXPECT_EQ(setup.caption(), "4:4800,e,8,2");
  // The model and the real window are checked separately, since the binder has to carry the hiding
  // from one to the other.
  EXPECT_FALSE(dialog->visible());
  EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace k21::serial_pty
