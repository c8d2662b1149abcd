#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QAction;
class QMenu;

namespace frambo {

// A tray menu item drawn with a red pill badge after its title. A click
// closes the menu first and then runs the item's action, once.
class BadgedMenuItemView : public QWidget {
  Q_OBJECT
 public:
  BadgedMenuItemView(QAction *item, const QString &badge, QWidget *parent = nullptr);

  // 18 points high, the text width rounded up plus 14 wide, in (222,59,59)
  // with 11-point semibold white text.
  static QImage pillImage(const QString &text, qreal devicePixelRatio = 1);

  // The menu's own entry for this view: highlighted while it is the menu's
  // active entry, as the arrow keys make it.
  void setMenuAction(QAction *entry) { entry_ = entry; }
  bool highlighted() const;

  QSize sizeHint() const override { return initialSize_; }
  QRect labelRect() const;
  QRect pillRect() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  QPointer<QAction> item_;
  QPointer<QAction> entry_;
  QString title_;
  QImage pill_;
  QSize initialSize_;
  bool hovered_ = false;
};

}  // namespace frambo
