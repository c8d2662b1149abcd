#pragma once

#include <QRgb>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace frambo {

// The sheet parts of the close sheet, painted from the UI kit's theme: a
// 44 px header with a round close button and the centred title, a tappable
// row at least 48 px high, the divider between rows and a compact switch.

class SheetHeaderBar : public QWidget {
 public:
  SheetHeaderBar(const QString &title, std::function<void()> onClose);
  QString title() const;

 private:
  QLabel *title_;
};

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

class SheetDivider : public QWidget {
 public:
  SheetDivider();

 protected:
  void paintEvent(QPaintEvent *) override;
};

}  // namespace frambo
