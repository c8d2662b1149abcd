#include "app/ui/section_screen.h"

#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tiles.h"
#include "app/settings/app_settings.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QApplication>
#include <QScrollBar>
#include <QPointer>
#include <QAbstractScrollArea>
#include <QVBoxLayout>
#include <memory>

namespace frambo {

RebuildingColumn::RebuildingColumn(Builder builder, QWidget *parent)
    : QWidget(parent), builder_(std::move(builder)), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The root installs the new language's catalogue after the current event.
  watch(AppSettings::instance().localeCode());
  rebuildNow();
}

void RebuildingColumn::watch(ChangeNotifier &notifier) {
  notifier.addListener(this, [this] { scheduleRebuild(); });
}

void RebuildingColumn::scheduleRebuild() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    rebuildNow();
  });
}

void RebuildingColumn::rebuildNow() {
  // A hidden row hands its focus on to the next one in the chain, and the
  // scroll area around scrolls each into view: the page would jump to its
  // end. The column holds the focus while the rows go.
  if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
    setFocus(Qt::OtherFocusReason);
  }
  // The rows go before the new ones come, so the page is short for a
  // moment and its scroll area clamps the position: it is put back once the
  // new rows are laid out.
  QPointer<QScrollBar> bar;
  for (QWidget *w = parentWidget(); w && !bar; w = w->parentWidget()) {
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) bar = area->verticalScrollBar();
  }
  const int position = bar ? bar->value() : 0;
  while (QLayoutItem *item = layout_->takeAt(0)) {
    if (QWidget *widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  for (QWidget *widget : builder_(this)) layout_->addWidget(widget);
  // A stretch, not top alignment: an aligned layout gets no more than its
  // size hint, which is shorter than rows that wrap at the real width.
  layout_->addStretch(1);
  ++rebuilds_;
  if (bar && position > 0) {
    // Put back whenever the page's length changes in the next moments: the
    // old rows leave, the new ones are laid out, maybe in more than one pass.
    auto link = std::make_shared<QMetaObject::Connection>();
    *link = connect(bar, &QScrollBar::rangeChanged, this, [bar, position] {
      if (bar && bar->maximum() >= position) bar->setValue(position);
    });
    QTimer::singleShot(500, this, [link] { QObject::disconnect(*link); });
  }
  Q_EMIT rebuilt();
}

QWidget *plainSection(const QList<QWidget *> &items) {
  QList<QWidget *> children;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) children << settingsSectionDivider(true);
    children << items[i];
  }
  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(listSection(children));
  layout->addSpacing(6);
  return column;
}

SectionScreen::SectionScreen(std::function<QString()> title, RebuildingColumn::Builder children, QWidget *parent)
    : QWidget(parent), title_(std::move(title)), layout_(new QVBoxLayout(this)) {
  setFocusPolicy(Qt::StrongFocus);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  column_ = new RebuildingColumn(std::move(children));
  scroll_->setWidget(column_);
  // setWidget turns the content's background on; the page paints its own.
  column_->setAutoFillBackground(false);
  _buildBar();
  layout_->addWidget(scroll_, 1);
  connect(column_, &RebuildingColumn::rebuilt, this, [this] { _buildBar(); });
}

void SectionScreen::watch(ChangeNotifier &notifier) { column_->watch(notifier); }

void SectionScreen::_buildBar() {
  if (bar_) {
    bar_->hide();
    bar_->deleteLater();
  }
  bar_ = appScreenBar(AppScreenBarOptions{.title = title_()});
  layout_->insertWidget(0, bar_);
}

void SectionScreen::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (Navigator *navigator = Navigator::of(this)) navigator->maybePop();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SectionScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  setFocus(Qt::OtherFocusReason);
}

void SectionScreen::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor::fromRgba(AppKitTheme::of(this).listBackground));
}

namespace {

// An opaque route that fills its navigator's host with one page.
class SectionRoute : public Route {
 public:
  explicit SectionRoute(QWidget *page) : Route(RouteSettings{.transitionMs = 220}), page_(page) {
    page->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
  }

 protected:
  // Slides in from the reading direction's end edge.
  void applyProgress(double progress) override {
    if (!page_) return;
    const int offset = int((1.0 - progress) * width() * 0.3);
    page_->move(layoutDirection() == Qt::RightToLeft ? -offset : offset, 0);
  }
  QWidget *initialFocus() override { return page_ ? page_.data() : this; }
  // Esc leaves every pushed page, also one whose content lets it through
  // (the log page outside its search).
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      event->accept();
      if (isCurrent()) navigator()->maybePop();
      return;
    }
    Route::keyPressEvent(event);
  }

 private:
  QPointer<QWidget> page_;
};

}  // namespace

QCoro::Task<> pushSection(QWidget *context, std::function<QWidget *()> builder) {
  Navigator *navigator = Navigator::of(context);
  auto *route = new SectionRoute(builder());
  co_await navigator->pushFor<bool>(route);
}

}  // namespace frambo
