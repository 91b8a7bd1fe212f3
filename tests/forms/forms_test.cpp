/*
 * Checks the form toolkit's controls, timers, window lifetime, coloured text and modal display
 * against a fake environment with its own clock, so no test waits in real time. Each test builds a
 * fresh environment and a Probe window, acts on its controls, then compares what the handlers
 * recorded or what state is left.
 */
#include <gtest/gtest.h>

#include "forms/form.h"
#include "forms/testing/fake_environment.h"

namespace k21::forms {
namespace {

using testing::FakeEnvironment;

class Probe : public Form {
 public:
  explicit Probe(Environment& env) : Form(env, "frmProbe", "Probe") {
    chk.onClick = [this] { ++clicks; };
    // The constructor's parameter hides the form's env() here, hence the explicit this.
    tick.onTimer = [this] { ticks.push_back(this->env().timers.nowMs()); };
    a.onClick = [this] { log += "a"; };
    b.onClick = [this] { log += "b"; };
  }
  CheckBox chk{*this, "chk", "Check"};
  OptionButton a{*this, "a", "A", "g"};
  OptionButton b{*this, "b", "B", "g"};
  // Enabled from the start but with interval 0, so setInterval alone sets it going.
  Timer tick{*this, "tick", 0, true};
  RichTextPane pane{*this, "pane"};
  int clicks = 0;
  std::vector<std::int64_t> ticks;
  std::string log;
};

TEST(Controls, SettingTheValueInPlaceRunsNothingANewValueRunsTheHandler) {
  FakeEnvironment fx;
  auto p = makeForm<Probe>(fx.env);
  p->chk.setValue(0);
  EXPECT_EQ(p->clicks, 0);
  p->chk.setValue(1);
  p->chk.setValue(1);
  EXPECT_EQ(p->clicks, 1);
  p->chk.click();
  EXPECT_EQ(p->chk.value(), 0);
  EXPECT_EQ(p->clicks, 2);
}

TEST(Controls, SelectingAnOptionClearsTheOthersOfItsGroupWithoutTheirHandlers) {
  FakeEnvironment fx;
  auto p = makeForm<Probe>(fx.env);
  p->a.setValue(true);
  p->b.setValue(true);
  p->b.setValue(true);
  EXPECT_FALSE(p->a.value());
  EXPECT_TRUE(p->b.value());
  // A second "a" would mean that clearing the option had run its handler, a second "b" that
  // reselecting had.
  EXPECT_EQ(p->log, "ab");
}

TEST(Timers, FireOnlyWhileEnabledWithAPositiveIntervalAndSettingTheIntervalRestarts) {
  FakeEnvironment fx;
  auto p = makeForm<Probe>(fx.env);
  fx.clock.advance(1000);
  EXPECT_TRUE(p->ticks.empty());  // interval 0 never fires
  p->tick.setInterval(100);
  fx.clock.advance(250);
  EXPECT_EQ(p->ticks, (std::vector<std::int64_t>{1100, 1200}));
  // At 1250 this drops the tick due at 1300; the restart at 1300 moves it on to 1400, so 1399 is
  // still silent.
  p->tick.setInterval(100);  // restart: next tick 100 ms from now
  fx.clock.advance(50);
  p->tick.setInterval(100);
  fx.clock.advance(99);
  EXPECT_EQ(p->ticks.size(), 2u);
  fx.clock.advance(1);
  EXPECT_EQ(p->ticks.size(), 3u);
  p->tick.setTimerEnabled(false);
  fx.clock.advance(1000);
  EXPECT_EQ(p->ticks.size(), 3u);
}

TEST(Lifetime, AWindowDroppedInsideItsOwnHandlerLivesUntilTheHandlerReturns) {
  FakeEnvironment fx;
  std::shared_ptr<Probe> holder = makeForm<Probe>(fx.env);
  std::weak_ptr<Probe> watch = holder;
  bool aliveInside = false;
  // Arms the timer, so that the zero count at the end shows destruction disarmed it.
  holder->tick.setInterval(10);
  holder->chk.onClick = [&] {
    holder.reset();
    aliveInside = !watch.expired();
  };
  // The pointer from lock() is an owner too until this statement ends, after click() has returned.
  watch.lock()->chk.click();
  EXPECT_TRUE(aliveInside);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(fx.clock.armedCount(), 0u);  // its timer stopped with it
}

TEST(RichText, InsertionAtTheEndKeepsColourRuns) {
  FakeEnvironment fx;
  auto p = makeForm<Probe>(fx.env);
  p->pane.insertAtCaret("ab");
  p->pane.setInsertColor(kRed);
  p->pane.insertAtCaret("M");
  p->pane.insertAtCaret("J");
  p->pane.setInsertColor(kBlack);
  p->pane.insertAtCaret("c");
  // M and J, inserted separately in one colour, share a run: "ab", "MJ", "c".
  ASSERT_EQ(p->pane.runs().size(), 3u);
  EXPECT_EQ(p->pane.text(), "abMJc");
  EXPECT_EQ(p->pane.runs()[1].start, 2u);
  EXPECT_EQ(p->pane.runs()[1].length, 2u);
  EXPECT_EQ(p->pane.runs()[1].color, kRed);
}

TEST(Modal, ShowingModallyReturnsOnlyOnceTheWindowIsHidden) {
  FakeEnvironment fx;
  auto p = makeForm<Probe>(fx.env);
  p->tick.setInterval(5000);
  // Must be set before show(), which blocks until this handler hides the window.
  p->tick.onTimer = [&] { p->hide(); };
  p->show(ShowMode::Modal);
  EXPECT_FALSE(p->visible());
  EXPECT_EQ(fx.clock.nowMs(), 5000);
}

}  // namespace
}  // namespace k21::forms
