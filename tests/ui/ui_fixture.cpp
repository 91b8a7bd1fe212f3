#include "tests/ui/ui_fixture.h"

#include <fstream>
#include <random>

namespace k21::ui::testing {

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

FakeBrowserEngine* EngineHost::engineOf(const forms::Form& f) const {
  for (const auto& [form, engine] : engines_)
    if (form == &f) return engine.get();
  return nullptr;
}

std::shared_ptr<core::L21Window> UiFactory::makeL21Serial(core::Nox& nox) {
  made.push_back("frmL21Serial");
  return forms::makeForm<StubL21>(nox, "frmL21Serial");
}
std::shared_ptr<core::L21UsbWindow> UiFactory::makeL21USB(core::Nox& nox) {
  made.push_back("frmL21USB");
  return forms::makeForm<StubL21>(nox, "frmL21USB");
}
std::shared_ptr<core::InputFilterWindow> UiFactory::makeAscii(core::Nox& nox) {
  made.push_back("frmInAscii");
  return forms::makeForm<StubInput>(nox, "frmInAscii");
}
std::shared_ptr<core::InputFilterWindow> UiFactory::makeKey(core::Nox& nox) {
  made.push_back("frmInKey");
  return forms::makeForm<StubInput>(nox, "frmInKey");
}
std::shared_ptr<core::InputFilterWindow> UiFactory::makeTDS(core::Nox& nox) {
  made.push_back("frmInTDS");
  return forms::makeForm<StubInput>(nox, "frmInTDS");
}
std::shared_ptr<core::OutputWindow> UiFactory::makeOutDW(core::Nox& nox) {
  made.push_back("frmOutDW");
  auto w = forms::makeForm<StubOutput>(nox);
  out = w;
  return w;
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("k21_ui_" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  auto p = path_ / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

UiTest::UiTest() {
  fx.process.programDir = "/opt/kestrova21/bin";
  fx.process.currentDir = "/home/operator/shows";
}

UiTest::~UiTest() = default;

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
  EXPECT_TRUE(out);
  return *out;
}

}  // namespace k21::ui::testing
