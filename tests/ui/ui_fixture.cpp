/*
 * Builds the fakes that the window tests run on. The factory hooks make stub forms and log each
 * name in made, so that tests can check what was created and in which order. When a form with a
 * browser is attached, the host gives that browser a fake engine, which stays busy after a
 * navigation until the test calls finish(). The fixture makes the main window on first use, and
 * switching on the LED output goes through that window.
 */
#include "tests/ui/ui_fixture.h"

#include <fstream>
#include <random>

namespace k21::ui::testing {

// The browser keeps a callback that captures this object, so the engine must stay at one address.
FakeBrowserEngine::FakeBrowserEngine(forms::Browser& b) : browser_(b) {
  b.engine = [this](forms::Browser::Command c, const std::string& arg) {
    commands.push_back({c, arg});
    switch (c) {
      case forms::Browser::Command::Navigate:
        pendingUrl = arg;
        browser_.setBusy(true);
        break;
      case forms::Browser::Command::Stop:
        browser_.setBusy(false);
        break;
      default:
        browser_.setBusy(true);
        break;
    }
  };
}

// Busy and location are set before downloadComplete(), so that its handlers see the finished
// state.
void FakeBrowserEngine::finish(const std::string& name) {
  browser_.setBusy(false);
  browser_.setLocation(pendingUrl, name);
  browser_.downloadComplete();
}

void EngineHost::attach(forms::Form& f) {
  FakeHost::attach(f);
  for (forms::Control* c : f.controls())
    if (c->kind() == forms::Kind::Browser)
      engines_.emplace_back(&f, std::make_unique<FakeBrowserEngine>(*static_cast<forms::Browser*>(c)));
}

// Gives null for a form without a browser.
FakeBrowserEngine* EngineHost::engineOf(const forms::Form& f) const {
  for (const auto& [form, engine] : engines_)
    if (form == &f) return engine.get();
  return nullptr;
}

UiFactory::UiFactory() {
  useInfoWindows(info);
  make.l21Serial = [this](core::Nox& nox) { return stub<StubL21>(nox, "frmL21Serial"); };
  make.l21USB = [this](core::Nox& nox) { return stub<StubL21>(nox, "frmL21USB"); };
  make.ascii = [this](core::Nox& nox) { return stub<StubInput>(nox, "frmInAscii"); };
  make.key = [this](core::Nox& nox) { return stub<StubInput>(nox, "frmInKey"); };
  make.tds = [this](core::Nox& nox) { return stub<StubInput>(nox, "frmInTDS"); };
  make.outDW = [this](core::Nox& nox) {
    made.push_back("frmOutDW");
    // The factory keeps only a weak pointer to the output form, so it does not prolong its life.
    return core::testing::remember(out, forms::makeForm<StubOutput>(nox));
  };
}

template <class Stub>
std::shared_ptr<Stub> UiFactory::stub(core::Nox& nox, const std::string& name) {
  made.push_back(name);
  return forms::makeForm<Stub>(nox, name);
}

TempDir::TempDir() {
  std::random_device rd;
  // Random numbers in the name keep test runs side by side out of each other's directory.
  path_ = std::filesystem::temp_directory_path() / ("k21_ui_" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The overload with an error code does not throw on a failed removal, which a destructor must
  // not do.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  auto p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  // Binary mode keeps line ends as given.
  std::ofstream(p, std::ios::binary) << bytes;
}

UiTest::UiTest() {
  fx.process.programDir = "/opt/kestrova21/bin";
  fx.process.currentDir = "/home/operator/shows";
}

UiTest::~UiTest() = default;

// Only the first call loads, places and shows the window; later calls, or a window made by Main(),
// get it unchanged.
frmNox& UiTest::mainWindow() {
  auto& st = nox.state();
  if (!st.frmNox) {
    st.frmNox = factory.makeMainWindow(nox);
    st.frmNox->form().load();
    st.frmNox->form().move(0, 0);
    st.frmNox->form().show();
  }
  return static_cast<frmNox&>(st.frmNox->form());
}

StubOutput& UiTest::ledOutputOn() {
  mainWindow().chkOutDW.setValue(1);
  auto out = factory.out.lock();
  // ASSERT_TRUE needs a function that returns void, hence EXPECT_TRUE.
  EXPECT_TRUE(out);
  return *out;
}

}  // namespace k21::ui::testing
