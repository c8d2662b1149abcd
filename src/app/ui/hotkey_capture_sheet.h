#pragma once

// The sheet that records one global shortcut from the keys the user presses.

#include "plugins/hotkey/hotkey.h"
#include "toolkit/keys/hardware_keyboard.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QLabel;

namespace frambo {

class Route;

// What one key event means to the recorder.
struct HotkeyCaptureStep {
  enum class Kind { swallow, cancel, needModifier, accept };
  Kind kind = Kind::swallow;
  Hotkey record;  // for accept: identifier "capture", scope system

  static HotkeyCaptureStep of(const QKeyEvent &event);
};

// Listens to every key of the application while it exists and takes them all,
// so that neither the page below nor the window's shortcuts see one.
class _HotkeyCaptureSheet : public QWidget {
  Q_OBJECT
 public:
  explicit _HotkeyCaptureSheet(QWidget *parent = nullptr);
  ~_HotkeyCaptureSheet() override;

  bool needModifier() const { return needModifier_; }
  bool popped() const { return popped_; }

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  bool _onKey(QKeyEvent *event);
  void _pop(std::optional<Hotkey> result);

  bool needModifier_ = false;
  bool popped_ = false;
  QLabel *hint_ = nullptr;
  QPointer<Route> route_;
  HardwareKeyboard::HandlerId handler_ = 0;
};

// The recorded shortcut, or none when the sheet was cancelled or dismissed.
QCoro::Task<std::optional<Hotkey>> showHotkeyCaptureSheet(QWidget *context);

}  // namespace frambo
