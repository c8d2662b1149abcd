#include "app/app_ui_kit/toast.h"

#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/nav/navigator.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>
#include <memory>

namespace frambo {

namespace {

constexpr double kRadius = 18, kPadH = 14, kPadV = 10, kShadow = 6;

TextBlock toastText(const QWidget *w, const QString &message) {
  KitTextStyle style = themeOf(w).textTheme.bodySmall.withColor(0xFFFFFFFF);
  style.lineHeight = style.size * 1.25;
  return TextBlock(message, style, TextBlockOptions{0, false, Qt::AlignLeading, w->layoutDirection()});
}

}  // namespace

ValueNotifier<AppToastStyle> &appToastStyle() {
  static ValueNotifier<AppToastStyle> style(AppToastStyle::pill);
  return style;
}

void showAppToast(QWidget *context, const QString &message, int displayMs) {
  if (!context) return;
  // Each call adds its own layer, above the earlier ones; a toast that is
  // showing stays where it is. The layer removes itself when done.
  new AppToast(context->window(), message, nullptr, displayMs);
}

// -- AppToastPill

AppToastPill::AppToastPill(const QString &message, QWidget *parent) : QWidget(parent), message_(message) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize AppToastPill::sizeFor(int maxWidth) const {
  TextBlock text = toastText(this, message_);
  const double natural = std::ceil(text.naturalWidth());
  const double inner = std::max(0.0, std::min(natural, maxWidth - 2 * kPadH - 2 * kShadow));
  const QSizeF s = text.layout(inner);
  return QSize(static_cast<int>(std::ceil(std::max(inner, s.width()) + 2 * kPadH + 2 * kShadow)),
               static_cast<int>(std::ceil(s.height() + 2 * kPadV + 2 * kShadow)));
}

void AppToastPill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body = QRectF(rect()).adjusted(kShadow, kShadow - 2, -kShadow, -kShadow - 2);
  const QColor primary = AppColors::primaryOf(this);
  // Elevation 4: a soft shadow of the primary colour at 35 %, a little below.
  p.setPen(Qt::NoPen);
  QPainterPath shape;
  shape.addRoundedRect(body, kRadius, kRadius);
  p.save();
  // The shadow only outside the body, so that the body keeps its own colour.
  QPainterPath outside;
  outside.addRect(QRectF(rect()));
  p.setClipPath(outside.subtracted(shape));
  for (int i = 1; i <= 4; ++i) {
    p.setBrush(withAlpha(primary, 0.35 / 5));
    p.drawRoundedRect(body.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
  }
  p.restore();
  // The kit blue, not a lighter scheme role: white text must stay readable.
  p.setBrush(withAlpha(primary, 0.85));
  p.drawRoundedRect(body, kRadius, kRadius);
  TextBlock text = toastText(this, message_);
  text.layout(body.width() - 2 * kPadH);
  text.paint(p, body.topLeft() + QPointF(kPadH, kPadV));
}

// -- AppToast

AppToast::AppToast(QWidget *window, const QString &message, std::function<void()> onDone, int displayMs)
    : QWidget(window), window_(window), pill_(new AppToastPill(message, this)),
      effect_(new QGraphicsOpacityEffect(this)), fade_(new QVariantAnimation(this)), timer_(new QTimer(this)),
      onDone_(std::move(onDone)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  effect_->setOpacity(0);
  pill_->setGraphicsEffect(effect_);
  fade_->setDuration(kFadeMs);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { effect_->setOpacity(v.toDouble()); });
  timer_->setSingleShot(true);
  timer_->setInterval(displayMs);
  connect(timer_, &QTimer::timeout, this, [this] { hideToast(); });
  window->installEventFilter(this);
  qApp->installEventFilter(this);
  place();
  show();
  // Above the pages and sheets of the window, also those opened later.
  Navigator::keepAbove(this);
  timer_->start();
  // Fades in after its first frame.
  QTimer::singleShot(0, this, [this] { fadeTo(1); });
}

AppToast::~AppToast() { timer_->stop(); }

QList<AppToast *> AppToast::shownIn(const QWidget *window) {
  QList<AppToast *> out;
  if (!window) return out;
  for (QObject *c : window->children())
    if (auto *t = qobject_cast<AppToast *>(c)) out << t;
  return out;
}

double AppToast::opacity() const { return effect_->opacity(); }

void AppToast::fadeTo(double opacity) {
  fade_->stop();
  fade_->setStartValue(effect_->opacity());
  fade_->setEndValue(opacity);
  fade_->start();
}

void AppToast::hideToast() {
  if (hiding_) return;
  hiding_ = true;
  timer_->stop();
  fadeTo(0);
  QTimer::singleShot(kFadeMs, this, [this] {
    if (removed_) return;
    removed_ = true;
    if (onDone_) onDone_();
    else deleteLater();
  });
}

void AppToast::place() {
  if (!window_) return;
  setGeometry(window_->rect());
  const int maxWidth = std::max(0, width() - 2 * kSideGap);
  const QSize s = pill_->sizeFor(maxWidth + 2 * static_cast<int>(kShadow));
  // The pill's shadow margin lies outside its visual box.
  const int x = (width() - s.width()) / 2;
  const int y = height() - kBottomGap - s.height() + static_cast<int>(kShadow) + 2;
  pill_->setGeometry(x, y, s.width(), s.height());
}

bool AppToast::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_ && event->type() == QEvent::Resize) place();
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
    auto *w = qobject_cast<QWidget *>(watched);
    if (w && window_ && w->window() == window_) hideToast();
  }
  return false;  // the press goes on to the views below
}

}  // namespace frambo
