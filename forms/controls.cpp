/*
 * Keeps the state of a window's controls and reports changes to it. A typical setter ignores a
 * value equal to the stored one, stores a new one, tells the view through changed() and, where the
 * control has a handler for it, ends with fire(), which runs the handler through the form. Storing
 * first means that a value echoed back by the view stops at the equality test. fire() comes last
 * because a handler may drop the last reference to the form, so code after it must not touch
 * members. Destructors still use the form, which therefore has to outlive its controls.
 */
#include "forms/controls.h"

#include <algorithm>

#include "forms/form.h"

namespace k21::forms {

// ---- Control ----

Control::Control(Form& owner, Kind kind, std::string name)
    : form_(owner), kind_(kind), name_(std::move(name)) {
  // The derived class is not built yet at this point, so registration may keep the pointer but
  // must not use more than the Control part.
  form_.registerControl(this);
}

Control::~Control() {
  // The derived part is already gone here; dropping the listener first keeps it from being handed
  // a half-destroyed control.
  view = nullptr;
  form_.unregisterControl(this);
}

void Control::changed(Prop p) {
  if (view) view(*this, p);
}

void Control::fire(const std::function<void()>& handler) { form_.fire(handler); }

void Control::setVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  changed(Prop::Visible);
}

void Control::setEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  changed(Prop::Enabled);
}

void Control::setGeometry(const Geometry& g) {
  if (geometry_ == g) return;
  geometry_ = g;
  changed(Prop::Geometry);
}
// Each of these sends its own Prop::Geometry, so a move and resize together is better done with
// one setGeometry() call, which spares the view the steps in between.
void Control::setLeft(int v) { setGeometry({v, geometry_.top, geometry_.width, geometry_.height}); }
void Control::setTop(int v) { setGeometry({geometry_.left, v, geometry_.width, geometry_.height}); }
void Control::setWidth(int v) { setGeometry({geometry_.left, geometry_.top, v, geometry_.height}); }
void Control::setHeight(int v) { setGeometry({geometry_.left, geometry_.top, geometry_.width, v}); }

void Control::setForeColor(Color c) {
  if (foreColor_ == c) return;
  foreColor_ = c;
  changed(Prop::ForeColor);
}

void Control::setFont(const Font& f) {
  if (font_ == f) return;
  font_ = f;
  changed(Prop::Font);
}

// ---- simple captioned controls ----

Label::Label(Form& f, std::string name, std::string caption)
    : Control(f, Kind::Label, std::move(name)), caption_(std::move(caption)) {}
void Label::setCaption(const std::string& c) {
  if (caption_ == c) return;
  caption_ = c;
  changed(Prop::Caption);
}

Frame::Frame(Form& f, std::string name, std::string caption)
    : Control(f, Kind::Frame, std::move(name)), caption_(std::move(caption)) {}
void Frame::setCaption(const std::string& c) {
  if (caption_ == c) return;
  caption_ = c;
  changed(Prop::Caption);
}

Button::Button(Form& f, std::string name, std::string caption)
    : Control(f, Kind::Button, std::move(name)), caption_(std::move(caption)) {}
void Button::setCaption(const std::string& c) {
  if (caption_ == c) return;
  caption_ = c;
  changed(Prop::Caption);
}
void Button::click() {
  if (enabled()) fire(onClick);
}

CheckBox::CheckBox(Form& f, std::string name, std::string caption)
    : Control(f, Kind::CheckBox, std::move(name)), caption_(std::move(caption)) {}
void CheckBox::setCaption(const std::string& c) {
  if (caption_ == c) return;
  caption_ = c;
  changed(Prop::Caption);
}
// The handler runs for changes made by code too; one that sets the same value again ends at the
// equality test.
void CheckBox::setValue(int v) {
  if (value_ == v) return;
  value_ = v;
  changed(Prop::Value);
  fire(onClick);
}

OptionButton::OptionButton(Form& f, std::string name, std::string caption, std::string group)
    : Control(f, Kind::OptionButton, std::move(name)),
      caption_(std::move(caption)),
      group_(std::move(group)) {}
void OptionButton::setCaption(const std::string& c) {
  if (caption_ == c) return;
  caption_ = c;
  changed(Prop::Caption);
}
void OptionButton::setValue(bool v) {
  if (value_ == v) return;
  if (v) {
    // The others are cleared before this one is set, so two buttons of a group are not selected at
    // once. With A selected, B.setValue(true) sends Prop::Value for A, then for B, then runs B's
    // onClick.
    for (Control* c : form().controls()) {
      if (c == this || c->kind() != Kind::OptionButton) continue;
      auto* o = static_cast<OptionButton*>(c);
      if (o->group_ == group_ && o->value_) {
        o->value_ = false;
        o->changed(Prop::Value);
      }
    }
  }
  value_ = v;
  changed(Prop::Value);
  if (v) fire(onClick);
}

// ---- TextBox ----

TextBox::TextBox(Form& f, std::string name, std::string text)
    : Control(f, Kind::TextBox, std::move(name)), text_(std::move(text)) {
  selStart_ = static_cast<int>(text_.size());
}

void TextBox::setText(const std::string& t) {
  if (text_ == t) return;
  text_ = t;
  // The caret stays where it was unless the new text is shorter: caret 8 with a text of 5 bytes
  // becomes 5.
  selStart_ = std::min<int>(selStart_, static_cast<int>(text_.size()));
  selLength_ = 0;
  changed(Prop::Text);
  fire(onChange);
}

void TextBox::setSelection(int start, int length) {
  int n = static_cast<int>(text_.size());
  // The start is clamped first because the room left for the length depends on it: in a text of 5,
  // start 3 and length 9 select 2.
  start = std::clamp(start, 0, n);
  length = std::clamp(length, 0, n - start);
  if (start == selStart_ && length == selLength_) return;
  selStart_ = start;
  selLength_ = length;
  changed(Prop::Selection);
}

void TextBox::setSelText(const std::string& t) {
  // Both cuts are valid because the selection is kept inside the text. In "abcdef" with start 2
  // and length 3, "X" gives "abXf" and the caret lands at 3. There is no equality test, so
  // onChange runs even if the text ends up the same.
  std::string next = text_.substr(0, static_cast<std::size_t>(selStart_)) + t +
                     text_.substr(static_cast<std::size_t>(selStart_ + selLength_));
  int caret = selStart_ + static_cast<int>(t.size());
  text_ = next;
  selStart_ = caret;
  selLength_ = 0;
  changed(Prop::Text);
  changed(Prop::Selection);
  fire(onChange);
}

int TextBox::typeChar(int code) {
  // The handler gets a reference to the local `code`, so what it writes there is what the view
  // gets back.
  if (onKeyPress) fire([&] { onKeyPress(code); });
  return code;
}

// ---- RichTextPane ----

RichTextPane::RichTextPane(Form& f, std::string name, std::string text)
    : Control(f, Kind::RichTextPane, std::move(name)), text_(std::move(text)) {
  if (!text_.empty()) runs_.push_back({0, text_.size(), kBlack});
}

void RichTextPane::setText(const std::string& t) {
  // The same text in several runs still goes on, because its colours have to fall back to a single
  // black run.
  if (text_ == t && runs_.size() <= 1) {
    caret_ = std::min(caret_, text_.size());
    return;
  }
  text_ = t;
  runs_.clear();
  if (!text_.empty()) runs_.push_back({0, text_.size(), kBlack});
  caret_ = std::min(caret_, text_.size());
  changed(Prop::Text);
}

void RichTextPane::setCaret(std::size_t pos) { caret_ = std::min(pos, text_.size()); }

void RichTextPane::insertAtCaret(const std::string& t) {
  if (t.empty()) return;
  if (caret_ == text_.size()) {
    text_ += t;
    if (!runs_.empty() && runs_.back().color == insertColor_) runs_.back().length += t.size();
    else runs_.push_back({caret_, t.size(), insertColor_});
    // Describes just the new piece, even when it was merged into the run before it, and is set
    // before changed() because the view reads it from there.
    lastInsert_ = {caret_, t.size(), insertColor_};
    caret_ += t.size();
    changed(Prop::Inserted);
    return;
  }
  // Insertion inside the text: rebuild the runs around it.
  std::vector<Run> next;
  // A run that spans the caret is split in two. Inserting 3 bytes at 4 into the run {0, 10} leaves
  // {0, 4} and {7, 6}, with the new run {4, 3} between them after the sort.
  for (const Run& r : runs_) {
    if (r.start + r.length <= caret_) {
      next.push_back(r);
    } else if (r.start >= caret_) {
      next.push_back({r.start + t.size(), r.length, r.color});
    } else {
      std::size_t head = caret_ - r.start;
      next.push_back({r.start, head, r.color});
      next.push_back({caret_ + t.size(), r.length - head, r.color});
    }
  }
  next.push_back({caret_, t.size(), insertColor_});
  std::sort(next.begin(), next.end(), [](const Run& a, const Run& b) { return a.start < b.start; });
  runs_ = std::move(next);
  text_.insert(caret_, t);
  caret_ += t.size();
  // The view cannot append here, so the whole text is announced; lastInsert_ is left alone.
  changed(Prop::Text);
}

// ---- lists ----

ListControl::ListControl(Form& f, Kind kind, std::string name) : Control(f, kind, std::move(name)) {}

void ListControl::addItem(const std::string& item, Long data) {
  items_.push_back(item);
  data_.push_back(data);
  changed(Prop::Items);
}

void ListControl::clear() {
  items_.clear();
  data_.clear();
  // The index is reset before the view hears of the empty list, so it cannot point past the end.
  // onClick does not run.
  bool had = index_ != -1;
  index_ = -1;
  changed(Prop::Items);
  if (had) changed(Prop::ListIndex);
}

void ListControl::setListIndex(int i) {
  if (i < -1 || i >= listCount()) i = -1;
  if (i == index_) return;
  index_ = i;
  changed(Prop::ListIndex);
  // Also runs when the selection is lost, so handlers must expect an index of -1.
  fire(onClick);
}

ComboBox::ComboBox(Form& f, std::string name, bool dropDownList)
    : ListControl(f, Kind::ComboBox, std::move(name)), dropDownList_(dropDownList) {}

std::string ComboBox::text() const {
  if (dropDownList_) return index_ >= 0 ? items_[static_cast<std::size_t>(index_)] : std::string();
  return text_;
}

void ComboBox::setText(const std::string& t) {
  if (text_ == t) return;
  text_ = t;
  changed(Prop::Text);
  fire(onChange);
}

// ---- StatusBar ----

StatusBar::StatusBar(Form& f, std::string name, int panels)
    : Control(f, Kind::StatusBar, std::move(name)), panels_(static_cast<std::size_t>(std::max(1, panels))) {}

const std::string& StatusBar::panelText(int panel) const {
  // Panel 0 wraps to a huge index, so at() throws std::out_of_range for it as for a panel above
  // the count.
  return panels_.at(static_cast<std::size_t>(panel - 1));
}

void StatusBar::setPanelText(int panel, const std::string& t) {
  auto& p = panels_.at(static_cast<std::size_t>(panel - 1));
  if (p == t) return;
  p = t;
  changed(Prop::Panels);
}

// ---- Timer ----

Timer::Timer(Form& f, std::string name, int interval, bool enabled)
    : Control(f, Kind::Timer, std::move(name)), interval_(interval) {
  // The base setter only changes the flag; rearm() below is what starts the timer.
  Control::setEnabled(enabled);
  setVisible(false);
  rearm();
}

// The scheduled callback holds `this`, so it must be cancelled before the object goes.
Timer::~Timer() { stop(); }

void Timer::stop() {
  if (id_) form().env().timers.cancel(id_);
  id_ = 0;
}

void Timer::rearm() {
  // Cancelling first keeps at most one scheduled callback per control; id_ is 0 when there is
  // none.
  stop();
  if (!enabled() || interval_ <= 0) return;
  id_ = form().env().timers.start(interval_, [this] { fire(onTimer); });
}

void Timer::setInterval(int ms) {
  interval_ = ms;
  rearm();
}

void Timer::setTimerEnabled(bool e) {
  if (e == enabled()) {
    // A timer halted by stop(), as on the form's unload, is still flagged enabled, so enabling it
    // again has to start it here. One already running keeps its pace.
    if (e && id_ == 0) rearm();
    return;
  }
  Control::setEnabled(e);
  rearm();
}

// ---- MenuItem ----

MenuItem::MenuItem(Form& f, std::string name, std::string caption, std::string parent)
    : Control(f, Kind::MenuItem, std::move(name)), caption_(std::move(caption)), parent_(std::move(parent)) {}
void MenuItem::setCaption(const std::string& c) {
  if (caption_ == c) return;
  caption_ = c;
  changed(Prop::Caption);
}
void MenuItem::click() {
  if (enabled()) fire(onClick);
}

// ---- ScrollBar ----

ScrollBar::ScrollBar(Form& f, std::string name, int min, int max)
    : Control(f, Kind::ScrollBar, std::move(name)), min_(min), max_(max), value_(min) {}

void ScrollBar::setRange(int min, int max) {
  min_ = min;
  max_ = max;
  changed(Prop::Range);
  // The view learns the new range before the value is pulled into it: going from 0..100 to 0..50
  // with value 80 sends Prop::Range, then Prop::Value with 50, and runs onChange.
  setValue(value_);
}

void ScrollBar::setValue(int v) {
  // The bounds may be given in reverse, as 100..0, but std::clamp needs the lower one first.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (v == value_) return;
  value_ = v;
  changed(Prop::Value);
  fire(onChange);
}

// ---- TabStrip / Toolbar / Browser ----

TabStrip::TabStrip(Form& f, std::string name) : Control(f, Kind::TabStrip, std::move(name)) {}
void TabStrip::addTab(Tab t) {
  tabs_.push_back(std::move(t));
  changed(Prop::Items);
  // The first tab becomes the selected one without running onClick.
  if (selected_ < 0) {
    selected_ = 0;
    changed(Prop::ListIndex);
  }
}
void TabStrip::select(int i) {
  if (i < 0 || i >= tabCount()) return;
  if (i != selected_) {
    selected_ = i;
    changed(Prop::ListIndex);
  }
  // Runs for the tab already selected too; only the view's notice depends on a change.
  fire(onClick);
}

Toolbar::Toolbar(Form& f, std::string name, std::vector<std::string> buttonKeys)
    : Control(f, Kind::Toolbar, std::move(name)), keys_(std::move(buttonKeys)) {}

Browser::Browser(Form& f, std::string name) : Control(f, Kind::Browser, std::move(name)) {}
void Browser::setLocation(const std::string& url, const std::string& name) {
  locationUrl_ = url;
  locationName_ = name;
}

}  // namespace k21::forms
