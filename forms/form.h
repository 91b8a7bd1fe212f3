// A window of the model: title, position and size in twips, shown / hidden /
// modal, owner, key preview, and its controls. Window classes derive from
// Form, hold their controls as members (named as the window's description
// names them) and wire the handlers in their constructor.
//
// Lifetime: windows are held by std::shared_ptr. Every handler run through a
// control keeps its form alive for its length, so a window dropped while one
// of its own handlers is on the stack is destroyed only once that handler
// returns; its timers stop when it is destroyed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/ports.h"

namespace k21::forms {

enum class WindowState { Normal, Minimized, Maximized };

// Key codes the windows test for.
constexpr int kKeyTab = 9;
constexpr int kKeyReturn = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyE = 69;
constexpr int kKeyF1 = 112;
// Shift state bits of a key event.
constexpr int kShiftMask = 1;
constexpr int kCtrlMask = 2;
constexpr int kAltMask = 4;

class Form : public std::enable_shared_from_this<Form> {
 public:
  Form(Environment& env, std::string name, std::string caption);
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  virtual ~Form();

  Environment& env() const { return env_; }
  const std::string& name() const { return name_; }
  // The layout the binder builds the widgets from (ui/layouts/<name>.ui).
  const std::string& layoutName() const { return layout_; }
  void setLayoutName(std::string n) { layout_ = std::move(n); }

  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c);

  // Outer position and size, in twips.
  const Geometry& geometry() const { return geometry_; }
  int left() const { return geometry_.left; }
  int top() const { return geometry_.top; }
  int width() const { return geometry_.width; }
  int height() const { return geometry_.height; }
  void setGeometry(const Geometry& g);
  void move(int left, int top) { setGeometry({left, top, geometry_.width, geometry_.height}); }
  void setLeft(int v) { move(v, geometry_.top); }
  void setTop(int v) { move(geometry_.left, v); }
  void setWidth(int v) { setGeometry({geometry_.left, geometry_.top, v, geometry_.height}); }
  void setHeight(int v) { setGeometry({geometry_.left, geometry_.top, geometry_.width, v}); }
  // Inner (client) size in twips, as designed; the binder lays out controls in it.
  int scaleWidth() const { return scaleWidth_; }
  int scaleHeight() const { return scaleHeight_; }
  void setScaleSize(int w, int h) {
    scaleWidth_ = w;
    scaleHeight_ = h;
  }

  WindowState windowState() const { return state_; }
  bool visible() const { return visible_; }
  bool loaded() const { return loaded_; }
  bool isModal() const { return modal_; }
  Form* owner() const { return owner_; }

  // The window sees key presses before its controls.
  bool keyPreview = false;
  // May the operator resize it with the border (the size rule is the logic's).
  bool resizable = true;

  // Loads the window once per life: builds its widgets, then runs onLoad.
  void load();
  // Loads if needed and shows. Modal: returns only once the window is hidden.
  void show(ShowMode mode = ShowMode::Modeless, Form* owner = nullptr);
  void hide();
  // Hides and runs onUnload; the next show loads it again.
  void unload();
  void bringToFront();
  void setFocus(const Control& c);

  // ---- view -> model ----
  // A key pressed while the window has the focus. Returns true when the
  // window's logic consumed it (then the focused control does not get it).
  // `target` is the control the key goes to next (the focused one), when
  // the view knows it; keyTarget() names it while onKeyDown runs.
  bool keyDown(int keyCode, int shift, const Control* target = nullptr);
  const Control* keyTarget() const { return keyTarget_; }
  void activated();
  // The operator moved or resized the window.
  void viewGeometryChanged(const Geometry& g, WindowState s);
  // The close box, the system menu or the system asked the window to close.
  void closeRequested();

  std::function<void()> onLoad;
  std::function<void()> onActivate;
  std::function<void()> onResize;
  std::function<void(int& keyCode, int shift)> onKeyDown;
  std::function<void(bool& cancel)> onQueryUnload;
  std::function<void()> onUnload;

  const std::vector<Control*>& controls() const { return controls_; }
  Control* find(const std::string& controlName) const;

  // The binder's listener for the form's own properties.
  std::function<void(Form&, Prop)> view;

  // Runs a handler with the form kept alive for its length.
  void fire(const std::function<void()>& handler);

 private:
  friend class Control;
  void registerControl(Control* c) { controls_.push_back(c); }
  void unregisterControl(Control* c);
  void changed(Prop p) {
    if (view) view(*this, p);
  }

  Environment& env_;
  std::string name_;
  std::string layout_;
  std::string caption_;
  Geometry geometry_;
  int scaleWidth_ = 0, scaleHeight_ = 0;
  const Control* keyTarget_ = nullptr;
  WindowState state_ = WindowState::Normal;
  bool visible_ = false;
  bool loaded_ = false;
  bool attached_ = false;
  bool modal_ = false;
  Form* owner_ = nullptr;
  std::vector<Control*> controls_;
};

// Creates a window held by shared_ptr (the only way windows are made).
template <class W, class... Args>
std::shared_ptr<W> makeForm(Args&&... args) {
  return std::make_shared<W>(std::forward<Args>(args)...);
}

}  // namespace k21::forms
