// The about box as the start-up splash and as the About window.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace k21::ui::testing {
namespace {

class SplashTest : public UiTest {
 protected:
  // Valid only once showAbout() has made the window, as it dereferences the factory's pointer.
  frmSplash& about() { return *factory.info.about(); }
};

TEST(Version, CaptionIsTheThreeNumbersUnpadded) {
  EXPECT_EQ(versionCaption({1, 0, 1}), "Version 1.0.1");
  EXPECT_EQ(versionCaption({2, 10, 0}), "Version 2.10.0");
  EXPECT_EQ(programVersion().major, K21_VERSION_MAJOR);
  EXPECT_EQ(programVersion().minor, K21_VERSION_MINOR);
  EXPECT_EQ(programVersion().revision, K21_VERSION_PATCH);
}

// For a modal splash showAbout() returns only after the window has closed, so the clock already
// reads 5000. The form is then unloaded, not just hidden, and its timer is off.
TEST_F(SplashTest, SplashIsModalAndClosesItselfAfterFiveSeconds) {
  factory.showAbout(nox, true);
  EXPECT_EQ(fx.clock.nowMs(), 5000);
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0].mode, forms::ShowMode::Modal);
  EXPECT_FALSE(about().visible());
  EXPECT_FALSE(about().loaded());
  EXPECT_EQ(about().timerSplashGoAway.interval(), 0);
  EXPECT_FALSE(about().timerSplashGoAway.timerEnabled());
}

TEST_F(SplashTest, ShowsTitleVersionAndPlatform) {
  factory.showAbout(nox, false);
  EXPECT_EQ(about().caption(), "About Lumaquill");
  EXPECT_EQ(about().lblProductName.caption(), "Kestrova21");
  EXPECT_EQ(about().lblVersion.caption(), versionCaption(programVersion()));
  EXPECT_EQ(about().lblPlatform.caption(), platformName());
  // Centred on the screen.
  EXPECT_EQ(about().left(), (fx.screen.width - about().width()) / 2);
  EXPECT_EQ(about().top(), (fx.screen.height - about().height()) / 2);
}

// A minute without input proves that the closing timer is not running for the About window. Any
// key closes it, but clicks on the third credit or the product name do not.
TEST_F(SplashTest, AboutWindowStaysUntilAKeyOrAClick) {
  factory.showAbout(nox, false);
  EXPECT_EQ(host.shown.back().mode, forms::ShowMode::Modeless);
  fx.clock.advance(60000);
  EXPECT_TRUE(about().visible());
  about().lblCredit3.click();  // the one credit line that does not react
  about().lblProductName.click();
  EXPECT_TRUE(about().visible());
  EXPECT_TRUE(about().keyDown('Q', 0));
  EXPECT_FALSE(about().visible());
}

TEST_F(SplashTest, ClicksOnTheFrameVersionPlatformAndTwoCreditsClose) {
  factory.showAbout(nox, false);
  frmSplash& a = about();
  // Each click closes the window, so it is shown again on every pass. The reference stays good
  // because the same form is reused.
  for (forms::Label* l : {&a.lblVersion, &a.lblPlatform, &a.lblCredit1, &a.lblCredit2}) {
    SCOPED_TRACE(l->name());
    factory.showAbout(nox, false);
    ASSERT_TRUE(a.visible());
    l->click();
    EXPECT_FALSE(a.visible());
  }
  factory.showAbout(nox, false);
  a.Frame1.click();
  EXPECT_FALSE(a.visible());
}

TEST_F(SplashTest, AKeyEndsTheSplashAtOnceAndTheNextAboutDoesNotCloseItself) {
  // Queued before the splash exists and run while its modal loop pumps events; about() is looked
  // up only then.
  fx.pump.post([&] { about().keyDown(' ', 0); });
  factory.showAbout(nox, true);
  EXPECT_LT(fx.clock.nowMs(), 5000);
  EXPECT_FALSE(about().visible());

  factory.showAbout(nox, false);
  // Twice the splash time: a timer left over from the splash would close this window.
  fx.clock.advance(10000);
  EXPECT_TRUE(about().visible());
}

// The second call attaches no new form to the host; it only raises the one already open.
TEST_F(SplashTest, OneInstanceShownAgainComesToTheFront) {
  factory.showAbout(nox, false);
  frmSplash* first = factory.info.about();
  factory.showAbout(nox, false);
  EXPECT_EQ(factory.info.about(), first);
  EXPECT_EQ(host.fronted, (std::vector<std::string>{"frmSplash"}));
  EXPECT_EQ(host.attached.size(), 1u);
}

}  // namespace
}  // namespace k21::ui::testing
