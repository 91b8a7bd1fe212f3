// Shows the model's windows as Qt widgets: one FormBinding per loaded form
// (see binder.h), modal and modeless showing with owners, and the key
// preview of every window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <map>
#include <string>

#include "forms/ports.h"
#include "platform/binder.h"

class QWidget;

namespace k21::platform {

class QtWindowHost : public QObject, public forms::WindowHost {
  Q_OBJECT

 public:
  // Needs the QApplication; watches its key presses for the key preview.
  explicit QtWindowHost(const forms::Screen& screen);
  ~QtWindowHost() override;

  void attach(forms::Form& form) override;
  void detach(forms::Form& form) override;
  // Modal: application-modal (the model runs the nested loop). An owner
  // becomes the window's parent, so the window stays on top of it.
  void show(forms::Form& form, forms::ShowMode mode, forms::Form* owner) override;
  void hide(forms::Form& form) override;
  void bringToFront(forms::Form& form) override;
  void setFocus(forms::Form& form, const std::string& controlName) override;

  // Folders searched for "<layoutName>.ui", in order (for forms attached
  // from now on). Default: the program's embedded ":/layouts".
  void setLayoutPaths(const QStringList& folders);
  // The page a browser's Search goes to (a path or URL, UTF-8).
  void setBrowserSearchPage(const std::string& pageUtf8);

  FormBinding* binding(const forms::Form& form) const;
  QWidget* window(const forms::Form& form) const;
  // Every shown rich text pane up to date now.
  void flushPanes();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FormBinding* bindingOfWindow(const QWidget* window) const;

  const forms::Screen& screen_;
  BinderSettings settings_;
  std::map<const forms::Form*, FormBinding*> bindings_;
  // The key event last seen and the widget it was seen at, so that one
  // press is previewed once while Qt hands it from a widget up to its
  // parents. The next press may come in an event at the same address with
  // the same time (keys that arrive within one millisecond): it starts at
  // the focus widget again, not at a parent of the widget seen last.
  const QEvent* lastKey_ = nullptr;
  quint64 lastKeyTime_ = 0;
  int lastKeyCode_ = 0;
  QPointer<QWidget> lastKeyAt_;
};

}  // namespace k21::platform
