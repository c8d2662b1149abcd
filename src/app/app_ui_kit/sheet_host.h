#pragma once

// The host every sheet puts its content in: the content, and above it a
// nested navigator of its own on which sheets opened from inside the sheet
// land, confined to it.

#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QEasingCurve;
class QVBoxLayout;
class QVariantAnimation;

namespace frambo {

class AppBottomSheetHandle;

// Counts the nested navigator's routes; the base route counts 1.
class _SheetDepthObserver : public NavigatorObserver {
 public:
  explicit _SheetDepthObserver(std::function<void(bool)> callback) : callback_(std::move(callback)) {}
  void didPush(Route *, Route *) override { count_ += 1, _notify(); }
  void didPop(Route *, Route *) override { count_ -= 1, _notify(); }
  void didRemove(Route *, Route *) override { count_ -= 1, _notify(); }
  int count() const { return count_; }

 private:
  void _notify() { callback_(count_ > 1); }
  int count_ = 1;
  std::function<void(bool)> callback_;
};

class _CenteredSheetHost : public QWidget {
  Q_OBJECT

 public:
  // Takes `content` over; it sits under a grab handle that shows only in
  // bottom-sheet layouts.
  _CenteredSheetHost(QWidget *content, double topInset, QWidget *parent = nullptr);
  ~_CenteredSheetHost() override;

  void setTopInset(double inset);
  void setHandleShown(bool shown);
  QWidget *content() const { return content_; }
  // The layer over the content that holds the nested navigator.
  QWidget *nestedLayer() const { return layer_; }
  Navigator *nestedNavigator() const { return navigator_; }
  bool nestedOpen() const { return nestedOpen_; }
  // The height the host wants at `width`.
  int contentHeightFor(int width) const;

 Q_SIGNALS:
  void nestedOpenChanged(bool open);

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void _update(bool open);

  QWidget *content_;
  QWidget *inset_;
  AppBottomSheetHandle *handle_;
  QWidget *layer_;
  Navigator *navigator_;
  _SheetDepthObserver observer_;
  bool nestedOpen_ = false;
};

class CenteredSheetScope {
 public:
  // The widget to open a nested sheet on: the nested layer of the nearest
  // host around `context`, or null outside every sheet.
  static QWidget *sheetHostContextOf(const QWidget *context);
  static _CenteredSheetHost *hostOf(const QWidget *context);
};

class DragDismissibleSheetScope {
 public:
  // Whether `context` sits in a sheet that can be dragged away; false
  // outside every handle.
  static bool of(const QWidget *context);
};

// Routes whose sheet follows a drag on its grab handle.
class SheetDragTarget {
 public:
  virtual ~SheetDragTarget() = default;
  virtual void sheetDragUpdate(double dy) = 0;
  // `velocity` in logical pixels per second, positive downwards.
  virtual void sheetDragEnd(double velocity) = 0;
};

// How a dragged sheet decides: dismissed past half its height or when flung
// down faster than this.
constexpr double sheetFlingVelocity = 700;
bool sheetDragDismisses(double offset, double height, double velocity);
// The progress at which `curve` reaches `value` (curves that only rise).
double inverseEase(const QEasingCurve &curve, double value);

// A bottom-sheet route's drag offset, its spring-back, and the dismissal.
class SheetDrag {
 public:
  explicit SheetDrag(Route *route, std::function<void()> relayout);
  double offset() const { return offset_; }
  void update(double dy);
  // Dismisses the route or springs back.
  void end(double velocity, double sheetHeight);

 private:
  Route *route_;
  std::function<void()> relayout_;
  double offset_ = 0;
  QPointer<QVariantAnimation> back_;
};

// A sheet opened from inside another sheet: a bottom sheet on the host's
// nested navigator, over the host's area only, dragged away by its handle.
class NestedSheetRoute : public Route, public SheetDragTarget {
  Q_OBJECT

 public:
  explicit NestedSheetRoute(QWidget *content);
  QWidget *surface() const { return surface_; }

  void sheetDragUpdate(double dy) override;
  void sheetDragEnd(double velocity) override;

 protected:
  void applyProgress(double progress) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget *surface_;
  SheetDrag drag_;
};

}  // namespace frambo
