#pragma once

// A small tappable chip showing a key combination, always left to right.

#include <QWidget>
#include <functional>

namespace frambo {

class InkWell;

class HotkeyPill : public QWidget {
  Q_OBJECT
 public:
  HotkeyPill(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

  const QString &label() const { return label_; }
  QSize sizeHint() const override;
  InkWell *surface() const { return ink_; }

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

 private:
  QString label_;
  InkWell *ink_;
};

}  // namespace frambo
