#pragma once

// The kit's full-width buttons: a filled PrimaryButton and an outlined
// SecondaryButton, 48 pixels high. A press whose action hands back a task
// leaves the button disabled until that task ends, so one button cannot
// start the same work twice.

#include "toolkit/core/notifiers.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <optional>
#include <type_traits>

namespace frambo {

// What a press runs: plain work, or work that hands back a task.
class PressAction {
 public:
  PressAction() = default;
  template <typename F, typename = std::enable_if_t<std::is_invocable_v<F>>>
  PressAction(F f) {  // NOLINT: implicit, like a plain callback
    if constexpr (std::is_same_v<std::invoke_result_t<F>, QCoro::Task<>>) {
      async_ = std::move(f);
    } else {
      sync_ = [f = std::move(f)]() mutable { f(); };
    }
  }

  explicit operator bool() const { return sync_ || async_; }
  // Runs the action; the task when it handed one back.
  std::optional<QCoro::Task<>> run() const;

 private:
  std::function<void()> sync_;
  std::function<QCoro::Task<>()> async_;
};

class KitButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit KitButton(const QString &label, QWidget *parent = nullptr);

  void setOnPressed(PressAction action);
  bool busy() const { return busy_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  static constexpr int kHeight = 48;
  static constexpr int kPadding = 24;  // left and right of the label

 Q_SIGNALS:
  void busyChanged(bool busy);

 protected:
  void handlePress();
  void setBusy(bool busy);
  // Whether the button looks and acts enabled: enabled, with an action, not busy.
  bool active() const;
  QRectF shapeRect() const;
  void paintLabel(QPainter &p, const QColor &color) const;
  void paintStateLayer(QPainter &p, const QColor &base) const;
  void enterEvent(QEnterEvent *) override;
  void leaveEvent(QEvent *) override;

 private:
  static QCoro::Task<> watch(QPointer<KitButton> self, QCoro::Task<> task);

  PressAction onPressed_;
  bool busy_ = false;
  bool hovered_ = false;
};

class PrimaryButton : public KitButton {
  Q_OBJECT
 public:
  explicit PrimaryButton(const QString &label, PressAction onPressed = {}, QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *) override;
};

class SecondaryButton : public KitButton {
  Q_OBJECT
 public:
  // progress, when given, is owned by the caller; the button follows it.
  explicit SecondaryButton(const QString &label, PressAction onPressed = {},
                           ValueNotifier<double> *progress = nullptr, QWidget *parent = nullptr);

  void setProgress(ValueNotifier<double> *progress);
  // The fill's width in pixels at the current progress (0 without one).
  double fillWidth() const;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QPointer<ValueNotifier<double>> progress_;
  QMetaObject::Connection progressConnection_;
};

}  // namespace frambo
