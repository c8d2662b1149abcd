#pragma once

#include "toolkit/nav/completion.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <any>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace frambo {

class Navigator;

struct RouteSettings {
  int transitionMs = 0;
  // Painted over what lies below, scaled by the transition's progress.
  QColor barrierColor = Qt::transparent;
  // A click on the barrier or Escape closes the route without a value.
  bool barrierDismissible = false;
  QString barrierLabel;
};

// One layer of a navigator: a child widget covering the navigator's host,
// whose own area (outside its children) is the barrier. The result goes to
// its completion, with none when the route is destroyed unanswered.
class Route : public QWidget {
  Q_OBJECT

 public:
  explicit Route(RouteSettings settings);
  ~Route() override;

  Navigator *navigator() const;
  const RouteSettings &settings() const { return settings_; }
  // Pushed and not yet popped.
  bool isActive() const;
  // The top-most active route of its navigator.
  bool isCurrent() const;
  // Closes with `value` (none: dismissed). Only the first call counts.
  void pop(std::optional<std::any> value = std::nullopt);
  // A close request without a value that the route may refuse.
  bool maybePop();

  // Transition progress, 0 (off) to 1 (shown), linear in time.
  double progress() const { return progress_; }
  bool isOpening() const { return opening_; }
  bool hasOpened() const { return opened_; }
  bool isClosing() const { return closing_; }
  const std::shared_ptr<Completion> &completion() const { return completion_; }
  // Sets the progress without a transition (a dragged sheet lets go of its
  // place; the closing transition then runs on from there).
  void jumpToProgress(double progress) { _setProgress(progress); }

  // The route that `widget` lies in, if any.
  static Route *of(const QWidget *widget);

 Q_SIGNALS:
  void progressChanged(double progress);
  // The opening transition has finished.
  void opened();

 protected:
  // Lays the route out for the progress (also called on every resize).
  virtual void applyProgress(double progress) {}
  virtual bool willPop() { return true; }
  // Where focus goes when the route is shown.
  virtual QWidget *initialFocus() { return this; }

  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  // Tab and Backtab cycle inside the route: focus never moves to what lies
  // below its barrier.
  bool focusNextPrevChild(bool next) override;

 private:
  friend class Navigator;
  void _attach(Navigator *navigator);
  void _animate(bool forward);
  void _setProgress(double progress);

  RouteSettings settings_;
  QPointer<Navigator> navigator_;
  std::shared_ptr<Completion> completion_ = std::make_shared<Completion>();
  QPointer<QVariantAnimation> animation_;
  QPointer<QWidget> focusBefore_;
  double progress_ = 0;
  bool opening_ = false;
  bool opened_ = false;
  bool closing_ = false;
};

}  // namespace frambo
