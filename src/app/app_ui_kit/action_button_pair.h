#pragma once

// A primary and a secondary button in two equal halves 12 pixels apart, or
// one above the other (primary on top) when a label does not fit its half.

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QWidget>
#include <functional>

namespace frambo {

class ActionButtonPair : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kGap = 12;

  // Takes both buttons as children.
  ActionButtonPair(QWidget *primary, QWidget *secondary, QWidget *parent = nullptr);

  struct ChildSize {
    double naturalWidth;             // the width the child wants on one line
    std::function<double(double)> heightForWidth;
  };
  struct Layout {
    double width = 0, height = 0;
    bool stacked = false;
    QPointF primaryAt, secondaryAt;
    double childWidth = 0;  // both children get exactly this width
    double primaryHeight = 0, secondaryHeight = 0;
  };
  // The layout under a maximum width (infinity: unbounded).
  static Layout layoutFor(const ChildSize &primary, const ChildSize &secondary, double maxWidth,
                          Qt::LayoutDirection direction);

  QWidget *primary() const { return primary_; }
  QWidget *secondary() const { return secondary_; }
  Layout currentLayout() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent *) override;
  bool event(QEvent *event) override;

 private:
  ChildSize sizeOf(QWidget *child) const;
  void place();

  QPointer<QWidget> primary_;
  QPointer<QWidget> secondary_;
};

}  // namespace frambo
