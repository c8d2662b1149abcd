#pragma once

// The maker's apps as the kit promotes them: each with its logo and web
// site, the logo view and the overlapping pile of logos on the launcher row.

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QPainter;

namespace frambo {

class SisterApp {
 public:
  // The maker's three other apps and this product.
  enum Value { tovrik, pelmo, skrivla, frambo };

  constexpr SisterApp(Value value) : value_(value) {}
  static const QList<SisterApp> &values();

  Value value() const { return value_; }
  // The stem of its logo file.
  QString logoKey() const;
  // "assets/logos/" + key + ".png", inside the kit's resources.
  QString logoAsset() const;
  QString siteAddress() const;
  QUrl url() const;

  bool operator==(const SisterApp &) const = default;

 private:
  Value value_;
};

// The app's logo image (a null image when its asset is missing).
QImage sisterAppLogo(SisterApp app);
// Draws the logo into rect with its corners rounded at radius.
void paintSisterAppLogo(QPainter &painter, const QRectF &rect, SisterApp app, double radius);

// One logo with rounded corners, drawn at the size the view is given.
class AppLogoView : public QWidget {
  Q_OBJECT
 public:
  AppLogoView(SisterApp app, double size = 28, double radius = 6, QWidget *parent = nullptr);
  SisterApp app() const { return app_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  SisterApp app_;
  double size_;
  double radius_;
};

// The apps' logos side by side, each overlapping the one before it, each in
// a frame of the list item colour with a soft shadow.
class AppLogoPile : public QWidget {
  Q_OBJECT
 public:
  explicit AppLogoPile(QList<SisterApp> apps, double size = 28, QWidget *parent = nullptr);

  const QList<SisterApp> &apps() const { return apps_; }
  // Where logo i is drawn (without its frame), in the view's coordinates.
  QRectF logoRect(int index) const;
  // Zero for no apps, else (n - 1) x 21 + 28 + 4 by 32 at the size 28.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  double step() const { return size_ * 0.75; }

  QList<SisterApp> apps_;
  double size_;
};

}  // namespace frambo
