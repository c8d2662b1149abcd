/*
 * Maps the apps to their logos and sites and paints those logos, singly or as an overlapping pile.
 * Both views draw through paintSisterAppLogo, which takes a copy from _scaledLogo, itself filled
 * from the full-size images that sisterAppLogo loads. Images and blurred shadows stay in
 * function-local static caches for the life of the process; these are unlocked, so calls must stay
 * on one thread.
 */
#include "app/app_ui_kit/app_promo.h"

#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/paint/blur.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace frambo {

namespace {

constexpr double kFrame = 2;
constexpr double kLogoRadius = 6;
constexpr double kShadowBlur = 3;

struct AppInfo {
  const char *logoKey;
  const char *site;
};

AppInfo _info(SisterApp::Value app) {
  switch (app) {
    case SisterApp::tovrik: return {"tovrik", "https://frambo.app/tovrik/"};
    case SisterApp::pelmo: return {"pelmo", "https://frambo.app/pelmo/"};
    case SisterApp::skrivla: return {"skrivla", "https://frambo.app/skrivla/"};
    case SisterApp::frambo: return {"frambo", "https://frambo.app/"};
  }
  // Reached by a value outside the enumerators, which then reads as frambo.
  return {"frambo", "https://frambo.app/"};
}

// The logo scaled down once per device size: drawing the 128-pixel image
// straight into 28 pixels would sample it, not average it.
const QImage &_scaledLogo(SisterApp app, int devicePixels) {
  static QHash<qint64, QImage> cache;
  // The app fills the upper 32 bits and the size the lower: pelmo (1) at 56 pixels gives
  // 4294967352. The size must be positive, as a negative one would sign-extend over the app.
  const qint64 key = (qint64(app.value()) << 32) | devicePixels;
  auto it = cache.find(key);
  if (it == cache.end()) {
    const QImage source = sisterAppLogo(app);
    QImage scaled = source.isNull() ? QImage()
                                    : source.scaled(devicePixels, devicePixels, Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation);
    it = cache.insert(key, scaled);
  }
  // The reference points into the hash, where a later insert may move the entries, so use it
  // before the next call.
  return *it;
}

// The blurred shadow of one frame, with `margin` logical pixels around it.
const QImage &_frameShadow(double frameSize, double radius, double opacity, double dpr, double margin) {
  static QHash<QString, QImage> cache;
  const QString key = QStringLiteral("%1/%2/%3/%4").arg(frameSize).arg(radius).arg(opacity).arg(dpr);
  auto it = cache.find(key);
  if (it == cache.end()) {
    const int side = int(std::ceil((frameSize + 2 * margin) * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      // The inner block ends the painter before the blur works on the pixels.
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(dpr, dpr);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, int(std::lround(255 * opacity))));
      p.drawRoundedRect(QRectF(margin, margin, frameSize, frameSize), radius, radius);
    }
    gaussianBlur(image, sigmaForBlurRadius(kShadowBlur) * dpr);
    // Set after painting: a painter on an image that already has the ratio scales by it itself,
    // and together with p.scale it would apply twice.
    image.setDevicePixelRatio(dpr);
    it = cache.insert(key, image);
  }
  return *it;
}

}  // namespace

const QList<SisterApp> &SisterApp::values() {
  static const QList<SisterApp> all{tovrik, pelmo, skrivla, frambo};
  return all;
}

QString SisterApp::logoKey() const { return QString::fromLatin1(_info(value_).logoKey); }
QString SisterApp::logoAsset() const { return QStringLiteral("assets/logos/") + logoKey() + QStringLiteral(".png"); }
QString SisterApp::siteAddress() const { return QString::fromLatin1(_info(value_).site); }
QUrl SisterApp::url() const { return QUrl(siteAddress()); }

QImage sisterAppLogo(SisterApp app) {
  static QHash<int, QImage> loaded;
  auto it = loaded.find(app.value());
  if (it == loaded.end()) {
    // The resource path is, for example, ":/assets/logos/pelmo.png"; a failed load stays null
    // through the conversion and is cached as such.
    QImage image(QStringLiteral(":/") + app.logoAsset());
    it = loaded.insert(app.value(), image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  return *it;
}

void paintSisterAppLogo(QPainter &painter, const QRectF &rect, SisterApp app, double radius) {
  if (rect.isEmpty()) return;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // 28 logical pixels at ratio 1.5 ask for a 42-pixel copy. The width alone sets the size, so rect
  // is expected to be square.
  const QImage &logo = _scaledLogo(app, std::max(1, int(std::lround(rect.width() * dpr))));
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(rect, radius, radius);
  // Intersecting keeps a clip the caller has set.
  painter.setClipPath(clip, Qt::IntersectClip);
  if (logo.isNull()) {
    // A missing asset still leaves the logo's place visible.
    painter.fillRect(rect, QColor(0x80, 0x80, 0x80, 0x60));
  } else {
    painter.drawImage(rect, logo);
  }
  painter.restore();
}

AppLogoView::AppLogoView(SisterApp app, double size, double radius, QWidget *parent)
    : QWidget(parent), app_(app), size_(size), radius_(radius) {
  // Clicks pass through to the widget beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize AppLogoView::sizeHint() const {
  const int side = int(std::ceil(size_));
  return {side, side};
}

void AppLogoView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // Drawn at the size the view got: a leading slot may hold it smaller.
  const double side = std::min(width(), height());
  // In a 24 by 20 view this is a 20-pixel square at x 2, y 0.
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  paintSisterAppLogo(p, box, app_, radius_);
}

AppLogoPile::AppLogoPile(QList<SisterApp> apps, double size, QWidget *parent)
    : QWidget(parent), apps_(std::move(apps)), size_(size) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AppLogoPile::sizeHint() const {
  if (apps_.isEmpty()) return {0, 0};
  const double width = (apps_.size() - 1) * step() + size_ + 2 * kFrame;
  return {int(std::ceil(width)), int(std::ceil(size_ + 2 * kFrame))};
}

QRectF AppLogoPile::logoRect(int index) const {
  // From the left in either reading direction, as the logos stand in a stack.
  return QRectF(index * step() + kFrame, kFrame, size_, size_);
}

void AppLogoPile::paintEvent(QPaintEvent *) {
  if (apps_.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool dark = themeOf(this).colorScheme.isDark();
  const double frameSize = size_ + 2 * kFrame;
  const double frameRadius = kLogoRadius + kFrame;
  // A Gaussian has all but faded after three sigmas, so with this margin the blur isn't visibly
  // cut off at the image's edge.
  const double margin = 3 * sigmaForBlurRadius(kShadowBlur) + 1;
  const QImage &shadow = _frameShadow(frameSize, frameRadius, dark ? 0.5 : 0.18, devicePixelRatioF(), margin);
  const QColor frame = ListColors::item(this);
  // Later logos paint over earlier ones. At size 28 the boxes are 32 wide but 21 apart, so a frame
  // covers 11 pixels of the box before it and keeps the logos visibly apart.
  for (int i = 0; i < apps_.size(); ++i) {
    const QRectF box = logoRect(i).adjusted(-kFrame, -kFrame, kFrame, kFrame);
    // One pixel lower than the frame, so the shadow falls downwards.
    p.drawImage(QPointF(box.left() - margin, box.top() - margin + 1), shadow);
    p.setPen(Qt::NoPen);
    p.setBrush(frame);
    p.drawRoundedRect(box, frameRadius, frameRadius);
    paintSisterAppLogo(p, logoRect(i), apps_[i], kLogoRadius);
  }
}

}  // namespace frambo
