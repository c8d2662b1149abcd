#pragma once

// A short message near the bottom of the window for two seconds. The toast
// is a layer over the window that takes no pointer input: any press in the
// window fades it out at once and still reaches the views below.

#include "toolkit/core/notifiers.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QTimer;
class QVariantAnimation;

namespace frambo {

enum class AppToastStyle { pill };
// The toast's form; there is one, the pill.
ValueNotifier<AppToastStyle> &appToastStyle();

// Shows message over the window of context for displayMs. Returns at once;
// a null context shows nothing.
inline constexpr int kAppToastDisplayMs = 2000;
void showAppToast(QWidget *context, const QString &message, int displayMs = kAppToastDisplayMs);

// The look: the kit blue at 85 % with white text, corner radius 18.
class AppToastPill : public QWidget {
  Q_OBJECT
 public:
  explicit AppToastPill(const QString &message, QWidget *parent = nullptr);
  const QString &message() const { return message_; }
  // The pill's size when the window allows maxWidth for it.
  QSize sizeFor(int maxWidth) const;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QString message_;
};

// One toast's layer, spanning its window.
class AppToast : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDisplayMs = kAppToastDisplayMs;
  static constexpr int kFadeMs = 200;
  static constexpr int kBottomGap = 32;
  static constexpr int kSideGap = 24;

  // onDone runs once when the toast has faded out; none: the layer deletes
  // itself.
  AppToast(QWidget *window, const QString &message, std::function<void()> onDone, int displayMs = kDisplayMs);
  ~AppToast() override;

  // The toasts over window, oldest first.
  static QList<AppToast *> shownIn(const QWidget *window);

  AppToastPill *pill() const { return pill_; }
  double opacity() const;
  bool hiding() const { return hiding_; }
  // Starts the fade-out (as a press in the window does).
  void hideToast();
  const QTimer *displayTimer() const { return timer_; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void place();
  void fadeTo(double opacity);

  QPointer<QWidget> window_;
  AppToastPill *pill_;
  QGraphicsOpacityEffect *effect_;
  QVariantAnimation *fade_;
  QTimer *timer_;
  std::function<void()> onDone_;
  bool hiding_ = false;
  bool removed_ = false;
};

}  // namespace frambo
