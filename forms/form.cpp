/*
 * Runs a window's life: load() attaches it to the host once and runs onLoad, show() makes it
 * visible and, if modal, pumps events until it is hidden, and unload() hides it, stops its timers
 * and runs onUnload. An unloaded form stays attached and can be loaded again; the destructor
 * detaches it.
 */
#include "forms/form.h"

#include <algorithm>

namespace k21::forms {

Form::Form(Environment& env, std::string name, std::string caption)
    : env_(env), name_(std::move(name)), layout_(name_), caption_(std::move(caption)) {}

Form::~Form() {
  // Covers the controls still registered; those destroyed earlier have removed themselves.
  for (Control* c : controls_)
    if (c->kind() == Kind::Timer) static_cast<Timer*>(c)->stop();
  if (attached_) env_.host.detach(*this);
}

void Form::unregisterControl(Control* c) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
}

Control* Form::find(const std::string& controlName) const {
  for (Control* c : controls_)
    if (c->name() == controlName) return c;
  return nullptr;
}

void Form::setCaption(const std::string& c) {
  if (caption_ == c) return;
  caption_ = c;
  changed(Prop::Caption);
}

void Form::setGeometry(const Geometry& g) {
  if (geometry_ == g) return;
  bool sized = g.width != geometry_.width || g.height != geometry_.height;
  geometry_ = g;
  changed(Prop::Geometry);
  if (sized && loaded_) fire(onResize);
}

void Form::fire(const std::function<void()>& handler) {
  if (!handler) return;
  // Holds the form until the handler returns, even if the handler drops the last other reference.
  // The lock is empty when no shared_ptr owns the form.
  auto keep = weak_from_this().lock();
  handler();
}

void Form::load() {
  if (loaded_) return;
  // Set before onLoad, so a show() from inside it does not load twice.
  loaded_ = true;
  if (!attached_) {
    env_.host.attach(*this);
    attached_ = true;
  }
  fire(onLoad);
}

void Form::show(ShowMode mode, Form* owner) {
  auto keep = weak_from_this().lock();
  load();
  modal_ = mode == ShowMode::Modal;
  owner_ = owner;
  if (!visible_) {
    visible_ = true;
    changed(Prop::Visible);
  }
  env_.host.show(*this, mode, owner);
  // hide() ends this loop by clearing visible_, directly or through unload().
  if (modal_) {
    while (visible_) env_.pump.waitForEvents(-1);
    modal_ = false;
  }
}

void Form::hide() {
  if (!visible_) return;
  visible_ = false;
  changed(Prop::Visible);
  env_.host.hide(*this);
}

void Form::unload() {
  auto keep = weak_from_this().lock();
  hide();
  if (!loaded_) return;
  loaded_ = false;
  for (Control* c : controls_)
    if (c->kind() == Kind::Timer) static_cast<Timer*>(c)->stop();
  fire(onUnload);
}

void Form::bringToFront() {
  if (visible_) env_.host.bringToFront(*this);
}

void Form::setFocus(const Control& c) {
  if (visible_) env_.host.setFocus(*this, c.name());
}

bool Form::keyDown(int keyCode, int shift, const Control* target) {
  if (!keyPreview || !onKeyDown) return false;
  int code = keyCode;
  // Kept alive through the handler, as fire() keeps it.
  auto keep = weak_from_this().lock();
  keyTarget_ = target;
  fire([&] { onKeyDown(code, shift); });
  keyTarget_ = nullptr;
  // A handler that sets the code to 0 has consumed the key.
  return code == 0;
}

void Form::activated() {
  fire(onActivate);
}

void Form::viewGeometryChanged(const Geometry& g, WindowState s) {
  // The change came from the view, so it is not announced back.
  state_ = s;
  if (geometry_ == g) return;
  bool sized = g.width != geometry_.width || g.height != geometry_.height;
  geometry_ = g;
  if (sized) fire(onResize);
}

void Form::closeRequested() {
  auto keep = weak_from_this().lock();
  bool cancel = false;
  // Without a handler, the close goes ahead.
  if (onQueryUnload) onQueryUnload(cancel);
  if (!cancel) unload();
}

}  // namespace k21::forms
