/*
 * Builds the viewer's bar and keeps it in step with the screen's state. Changes come in through
 * _refreshBar, which rebuilds the whole bar when the search mode differs from the one it was built
 * for, and otherwise updates the subtitle and swaps the pills whose icon or text changed. The
 * pills are described afresh from the screen's state each time and compared by key with those on
 * show. Their row wraps by hand, and the bar's fixed height follows from the height of that row.
 */
#include "app/app_log_kit/ui/app_log_screen.h"

#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/fab.h"
#include "app/app_ui_kit/search_field.h"
#include "app/app_ui_kit/selected_pill.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/core/async.h"
#include "toolkit/icons/stock_icons.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

// The log viewer's title bar: title and subtitle or the search field, and
// the filters row of pills under it.

namespace frambo {

namespace {

using ColourAt = std::function<QColor(const QWidget *context)>;

// The filled circle with the pill's icon at the pill's leading end. Its
// colour is taken when painting, from the theme in force then: the pill may
// be built before the screen sits in its themed window, and a theme change
// only repaints.
class PillAvatar : public QWidget {
 public:
  PillAvatar(QString icon, ColourAt colour) : icon_(std::move(icon)), colour_(std::move(colour)) {
    setFixedSize(24, 24);
    setObjectName(QStringLiteral("pillAvatar"));
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    const QColor colour = colour_(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The circle takes 15 percent of the colour's own alpha, so an already translucent colour
    // gives a fainter circle in proportion.
    p.setBrush(withAlpha(colour, colour.alphaF() * 0.15));
    p.drawEllipse(QRectF(0, 0, 24, 24));
    StockIcons::paint(p, QRectF(4, 4, 16, 16), icon_, colour);
  }

 private:
  QString icon_;
  ColourAt colour_;
};

// A description of one pill, made anew on each refresh and compared with the pill on show. The
// colour is a callback and stays out of the key, so a change of colour needs a repaint but no new
// widget.
struct PillSpec {
  QString icon;
  ColourAt colour;
  QString tooltip;
  QString text;
  std::function<void()> tap;
  bool chevron;
  // What the built pill shows that it cannot change in place.
  QString key() const { return icon + QLatin1Char('\n') + text; }
};

// The order of the specs is a contract: _updatePills pairs them with the built pills by index. The
// callbacks keep a bare pointer to the screen, which is the parent of the bar that holds the
// pills.
std::vector<PillSpec> pillSpecs(AppLogScreen *screen, const AppLogTexts &texts) {
  const QStringList values = screen->pillTexts();
  const ColourAt fixed[] = {[](const QWidget *) { return log_view::kLabelPillColor; },
                            [](const QWidget *) { return log_view::kSortPillColor; }};
  return {
      {QStringLiteral("signal_cellular_alt"),
       [screen](const QWidget *at) {
         // Reads the filter while painting, so a new choice of levels shows its colour even where
         // the pill's text stays the same.
         return log_view::levelPillColor(screen->filter(), ListColors::secondary(at), ListItemTextColors::itemText(at));
       },
       texts.levelsTitle, values[0], [screen] { detach(screen->pickLevel()); }, true},
      {QStringLiteral("label_outline"), fixed[0], texts.labelsTitle, values[1], [screen] { detach(screen->pickLabel()); },
       true},
      {screen->newestFirst() ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), fixed[1], values[2],
       values[2], [screen] { screen->toggleOrder(); }, false},
  };
}

// The pill has no parent yet; addPill or replacePill gives it one.
SelectedPill *makePill(const PillSpec &spec) {
  auto *pill = new SelectedPill(new PillAvatar(spec.icon, spec.colour), spec.text, spec.tap,
                                spec.chevron ? QStringLiteral("expand_more") : QString());
  pill->setToolTip(spec.tooltip);
  pill->setAccessibleName(spec.tooltip);
  return pill;
}

// Pills in a wrapping row: 8 px apart, 6 px between rows, margins 12/4/12/8.
class FiltersRow : public QWidget {
 public:
  explicit FiltersRow(QWidget *parent = nullptr) : QWidget(parent) {}
  void addPill(SelectedPill *pill, QString key) {
    pill->setParent(this);
    pills_.append(pill);
    keys_.append(std::move(key));
  }
  int count() const { return int(pills_.size()); }
  QString keyAt(int i) const { return keys_[i]; }
  SelectedPill *pillAt(int i) const { return pills_[i]; }
  // The pill being replaced may be the one whose tap is still running: the order pill calls
  // toggleOrder, which leads here through _recompute and _refreshBar. It is therefore hidden now
  // and deleted from the event loop. The new pill has no position until arrange() runs, which
  // _fitFilters sees to.
  void replacePill(int i, SelectedPill *pill, QString key) {
    pills_[i]->hide();
    pills_[i]->deleteLater();
    pill->setParent(this);
    pills_[i] = pill;
    keys_[i] = std::move(key);
    pill->show();
  }
  QList<int> widths() const {
    QList<int> out;
    for (SelectedPill *pill : pills_) out.append(pill->sizeHint().width());
    return out;
  }
  // The 24 is the 12 px margin on both sides, as in arrange(). The height is worked out by
  // log_view while arrange() places the pills, so the two must wrap by the same rule or the last
  // row is cut off.
  int heightFor(int width) const {
    const int pillHeight = int(std::ceil(SelectedPill::measureHeight(this)));
    return log_view::filtersRowHeight(widths(), width - 24, pillHeight);
  }
  // The width that sizeHint() assumes; _rebuildFilters and _fitFilters set it to the screen's
  // width.
  int layoutWidth = 360;
  QSize sizeHint() const override { return QSize(layoutWidth, heightFor(layoutWidth)); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return heightFor(w); }

 protected:
  void resizeEvent(QResizeEvent *) override { arrange(); }
  void showEvent(QShowEvent *) override { arrange(); }

 public:
  // With a width of 360 there are 336 px to fill. Pills of 120, 110 and 130 px put the second at x
  // = 128, ending at 238; the third would end at 238 + 8 + 130 = 376, so it starts a new row at x
  // = 0.
  void arrange() {
    const int available = std::max(0, width() - 24);
    const int pillHeight = int(std::ceil(SelectedPill::measureHeight(this)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 4;
    bool first = true;
    for (SelectedPill *pill : pills_) {
      // A pill wider than the whole row is narrowed to fit it.
      const int w = std::min(pill->sizeHint().width(), available);
      if (!first && x + 8 + w > available) {
        x = 0;
        y += pillHeight + 6;
      } else if (!first) {
        x += 8;
      }
      first = false;
      // x counts from the leading edge, so right-to-left layouts mirror it against the full width.
      const int left = rtl ? width() - 12 - x - w : 12 + x;
      pill->setGeometry(left, y, w, pillHeight);
      x += w;
    }
  }

 private:
  QList<SelectedPill *> pills_;
  QStringList keys_;
};

// Title and subtitle of the bar with the search closed.
class TitleBlock : public QWidget {
 public:
  TitleBlock(QString title, QString subtitle) : title_(std::move(title)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("appLogTitle"));
    setAccessibleName(title_);
    setSubtitle(std::move(subtitle));
  }
  void setSubtitle(QString subtitle) {
    // Each recomputation sends the subtitle here, so an unchanged one must not cost a repaint.
    if (subtitle == subtitle_) return;
    subtitle_ = std::move(subtitle);
    setAccessibleDescription(subtitle_);
    update();
  }
  QSize sizeHint() const override { return QSize(200, 40); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    KitTextStyle titleStyle = themeOf(this).textTheme.titleMedium;
    titleStyle.size = 16;
    titleStyle.weight = 600;
    titleStyle.lineHeight = 16 * 1.1;
    KitTextStyle subStyle = themeOf(this).textTheme.bodySmall;
    subStyle.lineHeight = subStyle.size * 1.1;
    const double total = titleStyle.lineHeight + subStyle.lineHeight;
    // Centres the two lines as one block; each is then drawn in its own strip and elided to the
    // widget's width.
    const double top = (height() - total) / 2;
    const Qt::Alignment align =
        Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    const QFont tf = titleStyle.font();
    p.setFont(tf);
    p.setPen(QColor::fromRgba(titleStyle.color));
    p.drawText(QRectF(0, top, width(), titleStyle.lineHeight), align,
               QFontMetricsF(tf).elidedText(title_, Qt::ElideRight, width()));
    const QFont sf = subStyle.font();
    p.setFont(sf);
    p.setPen(withAlpha(QColor::fromRgba(subStyle.color), 0.7));
    p.drawText(QRectF(0, top + titleStyle.lineHeight, width(), subStyle.lineHeight), align,
               QFontMetricsF(sf).elidedText(subtitle_, Qt::ElideRight, width()));
  }

 private:
  QString title_;
  QString subtitle_;
};

}  // namespace

// Measured for the screen's present width, not read from the row; 0 until the first bar is built.
int AppLogScreen::filtersRowHeight() const {
  return filters_ ? static_cast<FiltersRow *>(filters_)->heightFor(width()) : 0;
}

void AppLogScreen::_rebuildFilters() {
  auto *row = new FiltersRow;
  for (const PillSpec &spec : pillSpecs(this, texts_)) row->addPill(makePill(spec), spec.key());
  // At least 1, as the screen may have no width yet; a later resize fits the row again through
  // _fitFilters.
  row->layoutWidth = std::max(width(), 1);
  row->setFixedHeight(row->heightFor(row->layoutWidth));
  filters_ = row;
}

// Needs the row to exist, which _refreshBar ensures by building the bar first. The row was filled
// from pillSpecs too, so each index has its spec.
void AppLogScreen::_updatePills() {
  auto *row = static_cast<FiltersRow *>(filters_);
  const std::vector<PillSpec> specs = pillSpecs(this, texts_);
  for (int i = 0; i < row->count(); ++i) {
    // An unchanged pill stays, so a press on it or its focus survives.
    if (row->keyAt(i) != specs[i].key()) {
      row->replacePill(i, makePill(specs[i]), specs[i].key());
    } else {
      row->pillAt(i)->update();
    }
  }
  _fitFilters();
}

void AppLogScreen::_fitFilters() {
  auto *row = static_cast<FiltersRow *>(filters_);
  row->layoutWidth = std::max(width(), 1);
  const int height = row->heightFor(row->layoutWidth);
  if (height != row->height()) {
    row->setFixedHeight(height);
    // The bar's height is fixed from its bottom view's.
    if (bar_) bar_->setFixedHeight(bar_->preferredHeight());
  }
  // Called even when the height is unchanged: a replaced pill has no geometry yet, and a new text
  // can move its neighbours without any resize event.
  row->arrange();
}

// Rebuilds the bar only when the search opens or closes; otherwise the
// subtitle and pills change in place.
void AppLogScreen::_refreshBar() {
  // barSearchOpen_ is the mode the present bar was built for, while searchOpen_ is the mode wanted
  // now.
  if (!bar_ || barSearchOpen_ != searchOpen_) {
    _rebuildBar();
    return;
  }
  if (titleBlock_) static_cast<TitleBlock *>(titleBlock_)->setSubtitle(subtitle());
  _updatePills();
}

void AppLogScreen::_rebuildBar() {
  // Read before the field is hidden, because hiding it drops the focus; the focus is given back at
  // the end.
  const bool searchHadFocus = search_->hasFocus();
  if (bar_) {
    // The search field is the screen's; keep it out of the old bar's deletion.
    search_->setParent(this);
    search_->hide();
    layout_->removeWidget(bar_);
    bar_->hide();
    // Deleted later, not at once, since the call may come from a button inside this very bar, such
    // as the one that opens the search.
    bar_->deleteLater();
    bar_ = nullptr;
  }
  _rebuildFilters();
  barSearchOpen_ = searchOpen_;
  // Both pointed into the old bar. With the search open they stay null, which _refreshBar and
  // openMenu check for.
  titleBlock_ = nullptr;
  menuButton_ = nullptr;
  AppScreenBarOptions options;
  options.bottom = filters_;
  options.centerTitle = false;
  if (searchOpen_) {
    auto *back = new KitIconButton(QStringLiteral("arrow_forward"), [this] { toggleSearch(); });
    // The set has no back arrow: the forward one, turned to face the start.
    back->setMirrored(layoutDirection() != Qt::RightToLeft);
    options.leading = back;
    options.titleSpacing = 0;
    options.titleWidget = new AppBarSearchField(search_, texts_.searchHint);
  } else {
    titleBlock_ = new TitleBlock(texts_.title, subtitle());
    options.titleWidget = titleBlock_;
    menuButton_ = new KitIconButton(QStringLiteral("more_vert"), [this] { detach(openMenu()); });
    options.actions = {new KitIconButton(QStringLiteral("search"), [this] { toggleSearch(); }), menuButton_};
  }
  bar_ = appScreenBar(options);
  bar_->setParent(this);
  layout_->insertWidget(0, bar_);
  bar_->show();
  if (searchOpen_) {
    search_->show();
    if (searchHadFocus) search_->setFocus(Qt::OtherFocusReason);
  }
  // The new bar became the topmost child, so the share button is lifted above it again. The button
  // must exist before the first bar is built.
  fab_->raise();
}

}  // namespace frambo
