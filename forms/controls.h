// The window model's controls. A control is plain data plus change
// notification: the form's logic sets and reads values; the platform's binder
// listens (`view`) and mirrors them into widgets, and feeds widget events
// back through the same setters. Setting a value that is already in place
// runs nothing; setting a new one runs the control's handler, as the
// operator's own action would.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/text.h"

namespace k21::forms {

class Form;

enum class Kind {
  Label,
  Button,
  CheckBox,
  OptionButton,
  TextBox,
  RichTextPane,
  ListBox,
  ComboBox,
  StatusBar,
  Timer,
  Frame,
  MenuItem,
  ScrollBar,
  Browser,
  TabStrip,
  Toolbar,
  BoardView,
};

// What changed, for the view.
enum class Prop {
  Caption,
  Text,
  Value,
  Enabled,
  Visible,
  Geometry,
  ForeColor,
  Items,
  ListIndex,
  Selection,
  Inserted,  // RichTextPane: text appended at the caret (see lastInsert)
  Panels,
  Range,
  Font,
};

// 0x00BBGGRR, as the old toolkit writes colours.
using Color = std::uint32_t;
constexpr Color rgb(int r, int g, int b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
constexpr Color kBlack = rgb(0, 0, 0);
constexpr Color kRed = rgb(255, 0, 0);

struct Geometry {
  int left = 0, top = 0, width = 0, height = 0;  // twips
  bool operator==(const Geometry&) const = default;
};

struct Font {
  std::string name;  // empty: the platform's default
  double points = 0;
  bool operator==(const Font&) const = default;
};

class Control {
 public:
  Control(Form& owner, Kind kind, std::string name);
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control();

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  Form& form() const { return form_; }

  bool visible() const { return visible_; }
  void setVisible(bool v);
  bool enabled() const { return enabled_; }
  void setEnabled(bool v);

  const Geometry& geometry() const { return geometry_; }
  void setGeometry(const Geometry& g);
  void setLeft(int v);
  void setTop(int v);
  void setWidth(int v);
  void setHeight(int v);
  int left() const { return geometry_.left; }
  int top() const { return geometry_.top; }
  int width() const { return geometry_.width; }
  int height() const { return geometry_.height; }

  Color foreColor() const { return foreColor_; }
  void setForeColor(Color c);
  const Font& font() const { return font_; }
  void setFont(const Font& f);

  // The binder's listener; one per control.
  std::function<void(Control&, Prop)> view;

 protected:
  void changed(Prop p);
  // Runs a handler with the form kept alive and marked busy for its length.
  void fire(const std::function<void()>& handler);

 private:
  Form& form_;
  Kind kind_;
  std::string name_;
  bool visible_ = true;
  bool enabled_ = true;
  Geometry geometry_;
  Color foreColor_ = kBlack;
  Font font_;
};

class Label : public Control {
 public:
  Label(Form& f, std::string name, std::string caption = {});
  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c);
  void click() { fire(onClick); }
  std::function<void()> onClick;

 private:
  std::string caption_;
};

// A group box; also stands for the old picture boxes that only hold controls.
class Frame : public Control {
 public:
  Frame(Form& f, std::string name, std::string caption = {});
  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c);
  void click() { fire(onClick); }
  std::function<void()> onClick;

 private:
  std::string caption_;
};

class Button : public Control {
 public:
  Button(Form& f, std::string name, std::string caption = {});
  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c);
  void click();
  std::function<void()> onClick;

 private:
  std::string caption_;
};

// value: 0 unticked, 1 ticked, 2 greyed.
class CheckBox : public Control {
 public:
  CheckBox(Form& f, std::string name, std::string caption = {});
  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c);
  int value() const { return value_; }
  bool checked() const { return value_ == 1; }
  void setValue(int v);
  // The operator's click: toggles between ticked and unticked.
  void click() { setValue(value_ == 1 ? 0 : 1); }
  std::function<void()> onClick;

 private:
  std::string caption_;
  int value_ = 0;
};

// Option buttons with the same group form one choice: selecting one clears
// the others (without running their handlers, as in the old toolkit).
class OptionButton : public Control {
 public:
  OptionButton(Form& f, std::string name, std::string caption, std::string group);
  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c);
  const std::string& group() const { return group_; }
  bool value() const { return value_; }
  // True selects (and runs onClick when it was not selected); false clears.
  void setValue(bool v);
  void click() { setValue(true); }
  std::function<void()> onClick;

 private:
  std::string caption_;
  std::string group_;
  bool value_ = false;
};

class TextBox : public Control {
 public:
  TextBox(Form& f, std::string name, std::string text = {});
  const std::string& text() const { return text_; }
  // A new text runs onChange; the caret goes to the end.
  void setText(const std::string& t);
  int selStart() const { return selStart_; }
  int selLength() const { return selLength_; }
  void setSelection(int start, int length);
  // Replaces the selection (or inserts at the caret); runs onChange.
  void setSelText(const std::string& t);
  bool multiLine = false;
  bool locked = false;
  // The view shows the program's music-note character (the bullet, 149) as
  // a note, as the board shows it, and takes a note typed back as 149.
  bool showsMusicNote = false;

  // A typed character, before the box takes it. The handler may set the code
  // to 0 to consume the key. The view calls typeChar(); when the code is
  // still non-zero afterwards, the view lets the widget insert it.
  int typeChar(int code);
  std::function<void(int& code)> onKeyPress;
  std::function<void(int& keyCode, int shift)> onKeyDown;
  std::function<void()> onChange;

 private:
  std::string text_;
  int selStart_ = 0;
  int selLength_ = 0;
};

// Rich text: whole text, caret, insertion colour and insert at the caret.
// Text is held with colour runs; an insertion at the end is announced as
// Prop::Inserted so the view appends instead of re-laying out the pane.
class RichTextPane : public Control {
 public:
  struct Run {
    std::size_t start;
    std::size_t length;
    Color color;
  };
  RichTextPane(Form& f, std::string name, std::string text = {});
  const std::string& text() const { return text_; }
  std::size_t length() const { return text_.size(); }
  void setText(const std::string& t);
  const std::vector<Run>& runs() const { return runs_; }
  std::size_t caret() const { return caret_; }
  void setCaret(std::size_t pos);
  void caretToEnd() { setCaret(text_.size()); }
  Color insertColor() const { return insertColor_; }
  void setInsertColor(Color c) { insertColor_ = c; }
  void insertAtCaret(const std::string& t);
  // The last insertion, for the view: position, text and colour.
  const Run& lastInsert() const { return lastInsert_; }
  void click() { fire(onClick); }
  std::function<void()> onClick;

 private:
  std::string text_;
  std::vector<Run> runs_;
  std::size_t caret_ = 0;
  Color insertColor_ = kBlack;
  Run lastInsert_{0, 0, kBlack};
};

// List box and combo box share the model: items with item data, a list
// index (-1 for none) and, for a combo box, an edit text.
class ListControl : public Control {
 public:
  ListControl(Form& f, Kind kind, std::string name);
  void addItem(const std::string& item, Long data = 0);
  void clear();
  int listCount() const { return static_cast<int>(items_.size()); }
  const std::string& item(int i) const { return items_.at(static_cast<std::size_t>(i)); }
  Long itemData(int i) const { return data_.at(static_cast<std::size_t>(i)); }
  const std::vector<std::string>& items() const { return items_; }
  int listIndex() const { return index_; }
  // A new index runs onClick (as in the old toolkit, also when set by code).
  // An index outside the list selects nothing.
  void setListIndex(int i);
  std::function<void()> onClick;

 protected:
  std::vector<std::string> items_;
  std::vector<Long> data_;
  int index_ = -1;
};

class ListBox : public ListControl {
 public:
  ListBox(Form& f, std::string name) : ListControl(f, Kind::ListBox, std::move(name)) {}
};

class ComboBox : public ListControl {
 public:
  ComboBox(Form& f, std::string name, bool dropDownList = false);
  bool dropDownList() const { return dropDownList_; }
  // The edit text (for a drop-down list: the selected item).
  std::string text() const;
  void setText(const std::string& t);
  std::function<void(int& keyCode, int shift)> onKeyDown;
  std::function<void()> onChange;

 private:
  bool dropDownList_;
  std::string text_;
};

class StatusBar : public Control {
 public:
  StatusBar(Form& f, std::string name, int panels = 1);
  // Panels count from 1.
  const std::string& panelText(int panel) const;
  void setPanelText(int panel, const std::string& t);
  int panelCount() const { return static_cast<int>(panels_.size()); }

 private:
  std::vector<std::string> panels_;
};

// Fires onTimer every `interval` ms while enabled and the interval is above
// 0. Setting the interval (even to the same value) or enabling restarts it.
class Timer : public Control {
 public:
  Timer(Form& f, std::string name, int interval = 0, bool enabled = true);
  ~Timer() override;
  int interval() const { return interval_; }
  void setInterval(int ms);
  bool timerEnabled() const { return enabled(); }
  void setTimerEnabled(bool e);
  std::function<void()> onTimer;
  // The form's teardown stops every timer.
  void stop();

 private:
  void rearm();
  int interval_;
  std::uint64_t id_ = 0;
};

class MenuItem : public Control {
 public:
  // `parent` is the name of the menu it sits in (empty for a top-level menu).
  MenuItem(Form& f, std::string name, std::string caption, std::string parent = {});
  const std::string& caption() const { return caption_; }
  void setCaption(const std::string& c);
  const std::string& parent() const { return parent_; }
  bool isSeparator() const { return caption_ == "-"; }
  void click();
  std::function<void()> onClick;

 private:
  std::string caption_;
  std::string parent_;
};

class ScrollBar : public Control {
 public:
  ScrollBar(Form& f, std::string name, int min = 0, int max = 100);
  int min() const { return min_; }
  int max() const { return max_; }
  void setRange(int min, int max);
  int value() const { return value_; }
  // Clamped into the range; a new value runs onChange.
  void setValue(int v);
  std::function<void()> onChange;

 private:
  int min_, max_, value_;
};

class TabStrip : public Control {
 public:
  struct Tab {
    std::string caption, key, toolTip;
  };
  TabStrip(Form& f, std::string name);
  void addTab(Tab t);
  int tabCount() const { return static_cast<int>(tabs_.size()); }
  const Tab& tab(int i) const { return tabs_.at(static_cast<std::size_t>(i)); }
  // 0-based; selecting runs onClick.
  int selectedIndex() const { return selected_; }
  void select(int i);
  std::function<void()> onClick;

 private:
  std::vector<Tab> tabs_;
  int selected_ = -1;
};

class Toolbar : public Control {
 public:
  Toolbar(Form& f, std::string name, std::vector<std::string> buttonKeys);
  const std::vector<std::string>& keys() const { return keys_; }
  void clickButton(const std::string& key) {
    fire([&] {
      if (onButtonClick) onButtonClick(key);
    });
  }
  std::function<void(const std::string& key)> onButtonClick;

 private:
  std::vector<std::string> keys_;
};

// An embedded page viewer. Commands go to the engine the platform attaches;
// the engine reports back through setBusy / setLocation / downloadComplete.
class Browser : public Control {
 public:
  enum class Command { Navigate, Back, Forward, Refresh, Stop, Home, Search };
  Browser(Form& f, std::string name);
  void navigate(const std::string& url) { send(Command::Navigate, url); }
  void goBack() { send(Command::Back, {}); }
  void goForward() { send(Command::Forward, {}); }
  void refresh() { send(Command::Refresh, {}); }
  void stop() { send(Command::Stop, {}); }
  void goHome() { send(Command::Home, {}); }
  void goSearch() { send(Command::Search, {}); }
  bool busy() const { return busy_; }
  const std::string& locationName() const { return locationName_; }
  const std::string& locationUrl() const { return locationUrl_; }
  // Engine side.
  std::function<void(Command, const std::string&)> engine;
  void setBusy(bool b) { busy_ = b; }
  void setLocation(const std::string& url, const std::string& name);
  void downloadComplete() { fire(onDownloadComplete); }
  std::function<void()> onDownloadComplete;

 private:
  void send(Command c, const std::string& arg) {
    if (engine) engine(c, arg);
  }
  bool busy_ = false;
  std::string locationName_, locationUrl_;
};

// A picture of the LED caption board: three rows of 32 characters (code
// page 1252; the byte 0x7F is the board's music note), lit dim or bright,
// greyed while nothing drives the board. `mirrored` draws every character
// as its mirror image (the board's face, made to be read in a reflector).
// A change of rows announces Prop::Text, of the flags Prop::Value.
class BoardView : public Control {
 public:
  static constexpr int kRows = 3;
  static constexpr int kColumns = 32;
  BoardView(Form& f, std::string name) : Control(f, Kind::BoardView, std::move(name)) {
    rows_.fill(std::string(kColumns, ' '));
  }
  // Row 1..3, always 32 characters; an empty string outside 1..3.
  const std::string& row(int r) const {
    static const std::string none;
    return r >= 1 && r <= kRows ? rows_[static_cast<std::size_t>(r - 1)] : none;
  }
  // Cut or padded with blanks to 32 characters.
  void setRow(int r, std::string_view text) {
    if (r < 1 || r > kRows) return;
    std::string t(text.substr(0, kColumns));
    t.resize(kColumns, ' ');
    std::string& at = rows_[static_cast<std::size_t>(r - 1)];
    if (at == t) return;
    at = std::move(t);
    changed(Prop::Text);
  }
  bool dim() const { return dim_; }
  void setDim(bool v) { setFlag(dim_, v); }
  bool greyed() const { return greyed_; }
  void setGreyed(bool v) { setFlag(greyed_, v); }
  bool mirrored() const { return mirrored_; }
  void setMirrored(bool v) { setFlag(mirrored_, v); }

 private:
  void setFlag(bool& flag, bool v) {
    if (flag == v) return;
    flag = v;
    changed(Prop::Value);
  }
  std::array<std::string, kRows> rows_;
  bool dim_ = false;
  bool greyed_ = false;
  bool mirrored_ = false;
};

}  // namespace k21::forms
