#pragma once

// The floating action button: kit blue, a white icon or, while busy, a
// white spinner; and its placement at a page's bottom end corner.

#include <QAbstractButton>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <functional>

class QVariantAnimation;

namespace frambo {

class PrimaryFab : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kSize = 56;  // the regular floating button's body
  static constexpr double kRadius = 16;

  PrimaryFab(std::function<void()> onPressed, const QString &tooltip, const QString &icon, bool busy = false,
             const QString &heroTag = {}, QWidget *parent = nullptr);
  ~PrimaryFab() override;

  void setBusy(bool busy);
  bool busy() const { return busy_; }
  const QString &icon() const { return icon_; }
  const QString &heroTag() const { return heroTag_; }
  // The spinner's rotation in degrees (advances while busy and visible).
  double spinnerAngle() const { return angle_; }

  QSize sizeHint() const override { return QSize(kSize, kSize); }

 protected:
  void paintEvent(QPaintEvent *) override;
  void enterEvent(QEnterEvent *) override;
  void leaveEvent(QEvent *) override;

 private:
  std::function<void()> onPressed_;
  QString icon_;
  QString heroTag_;
  bool busy_ = false;
  bool hovered_ = false;
  double angle_ = 0;
  QVariantAnimation *spin_;
  QPointer<QWidget> shadow_;
};

// What the placement rule knows about a page.
struct FabPageGeometry {
  QSizeF pageSize;
  QSizeF fabSize;
  double contentBottom = 0;             // bottom edge of the page content
  double minViewPaddingBottom = 0;      // the window's minimum bottom inset
};

class SymmetricEndFloatFabLocation {
 public:
  // The button's top-left corner, measured from the page's left edge in both
  // reading directions.
  static QPointF getOffset(const FabPageGeometry &geometry);
  static QString toString() { return QStringLiteral("FloatingActionButtonLocation.symmetricEndFloat"); }

  // Keeps fab at its place on page as the page resizes; contentBottom tells
  // where the page content ends (the page height when nothing lies below).
  static void attach(QWidget *fab, QWidget *page, std::function<double()> contentBottom = {});
};

}  // namespace frambo
