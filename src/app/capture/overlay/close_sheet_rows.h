#pragma once

#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace frambo {

// The rows of the close sheet, painted from the UI kit's theme: a tappable
// row at least 48 px high and the compact switch at its end.

class SheetSwitch : public QWidget {
 public:
  explicit SheetSwitch(std::function<void(bool)> onChanged);
  bool isOn() const { return on_; }
  // `notify`: also report the change, as a click does.
  void setOn(bool on, bool notify = false);
  QSize sizeHint() const override { return {40, 24}; }

 protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  std::function<void(bool)> onChanged_;
  bool on_ = false;
};

class SheetListRow : public QWidget {
 public:
  struct Parts {
    QString icon;
    QRgb iconColor = 0;
    QString title;
    QString subtitle;
    // Taken over by the row; none: nothing or the chevron.
    QWidget *trailing = nullptr;
    bool chevron = false;
    std::function<void()> onTap;
  };
  static constexpr int subtitleLines = 3;

  explicit SheetListRow(Parts parts);
  QString title() const;
  QString subtitle() const;

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  std::function<void()> onTap_;
  QLabel *title_;
  QLabel *subtitle_ = nullptr;
  bool pressed_ = false;
};

}  // namespace frambo
