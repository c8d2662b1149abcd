#pragma once

// A chip with a round avatar, a label and an optional trailing icon (the log
// viewer's filter chips), with measures that let a caller fit a row of them
// before building it.

#include <QWidget>
#include <functional>

namespace frambo {

class InkWell;

class SelectedPill : public QWidget {
  Q_OBJECT
 public:
  // The pill takes avatar; trailingIcon is a stock icon name (empty: none).
  SelectedPill(QWidget *avatar, const QString &label, std::function<void()> onTap, const QString &trailingIcon = {},
               QWidget *parent = nullptr);

  static double measureWidth(const QWidget *context, bool hasTrailing, const QString &label);
  static double measureHeight(const QWidget *context);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QRectF labelRect() const;
  QRectF trailingRect() const;
  InkWell *surface() const { return ink_; }

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  bool event(QEvent *) override;

 private:
  void paintContent(QPainter &p);
  QWidget *avatar_;
  QString label_;
  QString trailing_;
  InkWell *ink_;
};

}  // namespace frambo
