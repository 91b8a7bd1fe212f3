// The layout files of the three text input windows hold a widget for every
// control the binder shows from a layout, of a kind it accepts, captioned
// as the model is; rulers and panes use the fixed-pitch font.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QUiLoader>
#include <memory>

#include "tests/inputs_text/rig.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::inputs {
namespace {

class Layouts : public testing::Rig {
 protected:
  static void SetUpTestSuite() { serial_pty::testApp(); }
  void check(forms::Form& model) {
    QFile file(
        QString::fromStdString(std::string(K21_SOURCE_DIR) + "/ui/layouts/" + model.layoutName() + ".ui"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << model.layoutName();
    QUiLoader loader;
    std::unique_ptr<QWidget> root(loader.load(&file));
    ASSERT_NE(root, nullptr) << loader.errorString().toStdString();
    EXPECT_EQ(root->objectName().toStdString(), model.name());
    EXPECT_EQ(root->windowTitle().toStdString(), model.caption());
    for (forms::Control* c : model.controls()) {
      QString name = QString::fromStdString(c->name());
      SCOPED_TRACE(c->name());
      switch (c->kind()) {
        case forms::Kind::Label: {
          auto* l = root->findChild<QLabel*>(name);
          ASSERT_NE(l, nullptr);
          EXPECT_EQ(l->text().toStdString(), static_cast<forms::Label*>(c)->caption());
          break;
        }
        case forms::Kind::Button: {
          auto* b = root->findChild<QAbstractButton*>(name);
          ASSERT_NE(b, nullptr);
          // The setup button shows the port's settings, set at run time.
          if (c->name() != "cmdPortSetup") {
            EXPECT_EQ(b->text().toStdString(), static_cast<forms::Button*>(c)->caption());
          }
          break;
        }
        case forms::Kind::Frame: {
          auto* g = root->findChild<QGroupBox*>(name);
          ASSERT_NE(g, nullptr);
          EXPECT_EQ(g->title().toStdString(), static_cast<forms::Frame*>(c)->caption());
          break;
        }
        case forms::Kind::TextBox:
          EXPECT_NE(root->findChild<QLineEdit*>(name), nullptr);
          break;
        case forms::Kind::RichTextPane: {
          auto* t = root->findChild<QTextEdit*>(name);
          ASSERT_NE(t, nullptr);
          EXPECT_TRUE(t->isReadOnly());
          EXPECT_EQ(t->lineWrapMode(), QTextEdit::NoWrap);
          break;
        }
        case forms::Kind::MenuItem:
        case forms::Kind::Timer:
          break;  // built by the binder from the model
        default:
          ADD_FAILURE() << "unexpected control kind";
      }
      if (!c->font().name.empty()) {
        auto* wgt = root->findChild<QWidget*>(name);
        ASSERT_NE(wgt, nullptr);
        EXPECT_EQ(wgt->font().family().toStdString(), c->font().name);
      }
    }
  }
};

TEST_F(Layouts, AsciiSerialWindow) {
  check(*forms::makeForm<frmInAscii>(nox, ports));
}
TEST_F(Layouts, KeyboardWindow) {
  check(*forms::makeForm<frmInKey>(nox));
}
TEST_F(Layouts, CaptionFileWindow) {
  check(*forms::makeForm<frmInTDS>(nox));
}

}  // namespace
}  // namespace k21::inputs
