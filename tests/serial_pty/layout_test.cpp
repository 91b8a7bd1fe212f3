// The setup dialog's layout file holds a widget for every control of the
// dialog, named, captioned and filled as the model is.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUiLoader>
#include <memory>

#include "core/settings_store.h"
#include "forms/testing/fake_environment.h"
#include "serial/frmSerialConfig.h"
#include "serial/testing/fake_serial_port.h"
#include "tests/serial/test_nox.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::serial_pty {
namespace {

TEST(SerialConfigLayout, MatchesTheModel) {
  testApp();
  forms::testing::FakeEnvironment fx;
  core::MemorySettingsStore store;
  serial::testing::TestNox t{fx.env, store};
  serial::testing::FakeSerialPort port;
  auto owner = forms::makeForm<forms::Form>(fx.env, "frmL21Serial", "Line-21 Decoder");
  forms::Button setup(*owner, "cmdPortSetup", "Setup");
  auto model = forms::makeForm<serial::frmSerialConfig>(t.nox, port, setup);

  QFile file(QStringLiteral(K21_SOURCE_DIR "/ui/layouts/frmSerialConfig.ui"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QUiLoader loader;
  std::unique_ptr<QWidget> root(loader.load(&file));
  ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
  EXPECT_EQ(root->objectName(), QStringLiteral("frmSerialConfig"));
  EXPECT_EQ(root->windowTitle().toStdString(), model->caption());

  for (forms::Control* c : model->controls()) {
    QString name = QString::fromStdString(c->name());
    SCOPED_TRACE(c->name());
    switch (c->kind()) {
      case forms::Kind::Label: {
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
        EXPECT_EQ(w->isEditable(), !box->dropDownList());
        ASSERT_EQ(w->count(), box->listCount());
        for (int i = 0; i < w->count(); ++i) EXPECT_EQ(w->itemText(i).toStdString(), box->item(i));
        break;
      }
      default:
        ADD_FAILURE() << "unexpected control";
    }
  }
}

}  // namespace
}  // namespace k21::serial_pty
