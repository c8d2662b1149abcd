#pragma once

#include "toolkit/keys/hardware_keyboard.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

namespace frambo {

class Route;

// Enter gives a sheet's main answer and Escape cancels, without a control
// having the focus first. Only the newest live instance reacts, only while
// its route is current and never while a text field has the focus; a sheet
// nested in its own without shortcuts leaves the keys to it. With a button
// focused, Enter presses that button instead.
class PrimaryActionShortcuts : public QWidget {
  Q_OBJECT

 public:
  PrimaryActionShortcuts(std::function<void()> onPrimary, std::function<void()> onCancel, QWidget *child,
                         QWidget *parent = nullptr);
  ~PrimaryActionShortcuts() override;

  // One key event from the global handler list; true when it ran an action.
  bool _onKey(QKeyEvent *event);

 protected:
  void showEvent(QShowEvent *event) override;
  bool event(QEvent *event) override;

 private:
  std::function<void()> onPrimary_;
  std::function<void()> onCancel_;
  QPointer<Route> route_;
  HardwareKeyboard::HandlerId handler_;
  bool focused_ = false;
};

// The focus widget takes typed text (a caret is in it).
bool focusIsInEditableText(const QWidget *focus);

}  // namespace frambo
