#include "app/app_log_kit/ui/app_log_screen.h"

#include "app/app_log_kit/core/log_filter_prefs.h"
#include "app/app_log_kit/ui/log_list_model.h"
#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/edge_faded_scroll.h"
#include "app/app_ui_kit/fab.h"
#include "app/app_ui_kit/search_field.h"
#include "app/app_ui_kit/selected_pill.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/toast.h"
#include "app/app_ui_kit/tokens.h"
#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "toolkit/core/async.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/icons/stock_icons.h"
#include "toolkit/prefs/preferences.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace frambo {

namespace {

constexpr int kRefreshMs = 250;
constexpr AppLogLevel kLevels[] = {AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning,
                                   AppLogLevel::error};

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
    p.setBrush(withAlpha(colour, colour.alphaF() * 0.15));
    p.drawEllipse(QRectF(0, 0, 24, 24));
    StockIcons::paint(p, QRectF(4, 4, 16, 16), icon_, colour);
  }

 private:
  QString icon_;
  ColourAt colour_;
};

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

std::vector<PillSpec> pillSpecs(AppLogScreen *screen, const AppLogTexts &texts) {
  const QStringList values = screen->pillTexts();
  const ColourAt fixed[] = {[](const QWidget *) { return log_view::kLabelPillColor; },
                            [](const QWidget *) { return log_view::kSortPillColor; }};
  return {
      {QStringLiteral("signal_cellular_alt"),
       [screen](const QWidget *at) {
         return log_view::levelPillColor(screen->filter(), ListColors::secondary(at), ListItemTextColors::itemText(at));
       },
       texts.levelsTitle, values[0], [screen] { detach(screen->pickLevel()); }, true},
      {QStringLiteral("label_outline"), fixed[0], texts.labelsTitle, values[1], [screen] { detach(screen->pickLabel()); },
       true},
      {screen->newestFirst() ? QStringLiteral("arrow_downward") : QStringLiteral("arrow_upward"), fixed[1], values[2],
       values[2], [screen] { screen->toggleOrder(); }, false},
  };
}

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
  int heightFor(int width) const {
    const int pillHeight = int(std::ceil(SelectedPill::measureHeight(this)));
    return log_view::filtersRowHeight(widths(), width - 24, pillHeight);
  }
  int layoutWidth = 360;
  QSize sizeHint() const override { return QSize(layoutWidth, heightFor(layoutWidth)); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return heightFor(w); }

 protected:
  void resizeEvent(QResizeEvent *) override { arrange(); }
  void showEvent(QShowEvent *) override { arrange(); }

 public:
  void arrange() {
    const int available = std::max(0, width() - 24);
    const int pillHeight = int(std::ceil(SelectedPill::measureHeight(this)));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 4;
    bool first = true;
    for (SelectedPill *pill : pills_) {
      const int w = std::min(pill->sizeHint().width(), available);
      if (!first && x + 8 + w > available) {
        x = 0;
        y += pillHeight + 6;
      } else if (!first) {
        x += 8;
      }
      first = false;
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

AppLogScreenServices AppLogScreenServices::standard() {
  return {
      .fileSelector = [] { return PluginRegistry::get<FileSelector>(); },
      .clipboard = [] { return PluginRegistry::get<TextClipboard>(); },
      .preferences = [] { return Preferences::instance(); },
      .now = [] { return QDateTime::currentDateTime(); },
  };
}

AppLogScreen::AppLogScreen(AppLogger &logger, AppLogScreenDelegate delegate, AppLogTexts texts,
                           QStringList knownLabels, AppLogScreenServices services, QWidget *parent)
    : QWidget(parent),
      logger_(logger),
      delegate_(std::move(delegate)),
      texts_(std::move(texts)),
      knownLabels_(std::move(knownLabels)),
      services_(std::move(services)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);

  search_ = new QLineEdit(this);
  search_->hide();
  connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
    if (text != filter_.query()) setFilter(filter_.copyWith({.query = text}));
  });

  auto *body = new QWidget(this);
  bodyStack_ = new QStackedLayout(body);
  model_ = new LogListModel(this);
  list_ = new QListView(body);
  list_->setModel(model_);
  rowDelegate_ = new LogRowDelegate(list_);
  list_->setItemDelegate(rowDelegate_);
  list_->setFrameShape(QFrame::NoFrame);
  // One height for every row (room for two message lines): the view then
  // lays out 3000 rows without measuring each.
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setMouseTracking(true);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setResizeMode(QListView::Adjust);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) { detach(showEntry(index.row())); });
  empty_ = new QLabel(texts_.empty, body);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  onThemeChange(list_, [this] {
    QPalette pal = list_->palette();
    pal.setColor(QPalette::Base, ListColors::background(this));
    pal.setColor(QPalette::Window, ListColors::background(this));
    list_->setPalette(pal);
    applyPageScrollBarColors(list_->verticalScrollBar(), this);
    QPalette emptyPal = empty_->palette();
    emptyPal.setColor(QPalette::WindowText, ListColors::secondary(this));
    empty_->setPalette(emptyPal);
  });
  bodyStack_->addWidget(list_);
  bodyStack_->addWidget(empty_);
  layout_->addWidget(body, 1);

  fab_ = new PrimaryFab([this] { detach(openShareMenu()); }, texts_.share, QStringLiteral("share_outlined"), false,
                        QStringLiteral("app_log_share_fab"), this);
  SymmetricEndFloatFabLocation::attach(fab_, this);

  refresh_ = new QTimer(this);
  refresh_->setSingleShot(true);
  refresh_->setInterval(kRefreshMs);
  connect(refresh_, &QTimer::timeout, this, [this] { _recompute(); });
  storeListener_ = logger_.store().addListener(this, [this] { _scheduleRefresh(); });
  enabledListener_ = logger_.enabled().addListener(this, [this] { _refreshBar(); });

  _recompute();
  detach(_loadStored());
}

AppLogScreen::~AppLogScreen() {
  disconnect(storeListener_);
  disconnect(enabledListener_);
  refresh_->stop();
}

void AppLogScreen::_scheduleRefresh() {
  // One recomputation per burst: later changes ride on the pending timer.
  if (!refresh_->isActive()) refresh_->start();
}

QCoro::Task<> AppLogScreen::_loadStored() {
  QPointer<AppLogScreen> self(this);
  std::optional<std::pair<LogFilter, bool>> stored;
  try {
    stored = co_await LogFilterPrefs(services_.preferences()).load(delegate_.filterPresets);
  } catch (...) {
    if (self) {
      restored_ = true;
      Q_EMIT self->storedFilterRead();
    }
    throw;
  }
  if (!self) co_return;
  if (stored) {
    filter_ = stored->first.copyWith({.query = search_->text()});
    newestFirst_ = stored->second;
    _recompute();
  }
  restored_ = true;
  Q_EMIT storedFilterRead();
}

QCoro::Task<> AppLogScreen::restored() {
  if (restored_) co_return;
  co_await qCoro(this, &AppLogScreen::storedFilterRead);
}

void AppLogScreen::_recompute() {
  snapshot_ = log_view::recompute(logger_.store().entries(), filter_, newestFirst_);
  // Keep the reading position: the first visible entry stays in view when
  // entries arrive above it.
  std::optional<LogEntry> anchor;
  int anchorOffset = 0;
  const QModelIndex top = list_->indexAt(QPoint(0, 0));
  if (top.isValid() && list_->verticalScrollBar()->value() > 0) {
    anchor = model_->entries()[top.row()];
    anchorOffset = list_->visualRect(top).top();
  }
  rowDelegate_->setQuery(filter_.query());
  model_->setEntries(snapshot_.visible);
  if (anchor) {
    const qsizetype row = snapshot_.visible.indexOf(*anchor);
    if (row >= 0) {
      list_->scrollTo(model_->index(int(row)), QAbstractItemView::PositionAtTop);
      list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->value() - anchorOffset);
    }
  }
  bodyStack_->setCurrentWidget(snapshot_.visible.isEmpty() ? static_cast<QWidget *>(empty_) : list_);
  _refreshBar();
}

void AppLogScreen::setFilter(const LogFilter &next) {
  const bool choiceChanged = next.levels() != filter_.levels() || next.labels() != filter_.labels() ||
                             next.presets() != filter_.presets();
  filter_ = next;
  _recompute();
  if (choiceChanged) detach(LogFilterPrefs(services_.preferences()).save(filter_, newestFirst_));
}

void AppLogScreen::toggleOrder() {
  newestFirst_ = !newestFirst_;
  _recompute();
  detach(LogFilterPrefs(services_.preferences()).save(filter_, newestFirst_));
}

void AppLogScreen::toggleSearch() {
  searchOpen_ = !searchOpen_;
  if (!searchOpen_) {
    // Clearing the text drops the query through the text listener; it is
    // not stored.
    search_->clear();
    if (!filter_.query().isEmpty()) setFilter(filter_.copyWith({.query = QString()}));
  }
  _rebuildBar();
  if (searchOpen_) search_->setFocus(Qt::OtherFocusReason);
}

QString AppLogScreen::subtitle() const {
  return log_view::subtitle(snapshot_.visible, logger_.enabled().value(), texts_);
}

QStringList AppLogScreen::shownLabels() const { return log_view::shownLabels(knownLabels_, snapshot_, filter_); }

QStringList AppLogScreen::pillTexts() const {
  return {log_view::levelPillText(filter_, texts_), log_view::labelPillText(filter_, shownLabels(), texts_),
          newestFirst_ ? texts_.newestFirst : texts_.oldestFirst};
}

QColor AppLogScreen::levelPillColor() const {
  return log_view::levelPillColor(filter_, ListColors::secondary(this), ListItemTextColors::itemText(this));
}

int AppLogScreen::filtersRowHeight() const {
  return filters_ ? static_cast<FiltersRow *>(filters_)->heightFor(width()) : 0;
}

void AppLogScreen::_rebuildFilters() {
  auto *row = new FiltersRow;
  for (const PillSpec &spec : pillSpecs(this, texts_)) row->addPill(makePill(spec), spec.key());
  row->layoutWidth = std::max(width(), 1);
  row->setFixedHeight(row->heightFor(row->layoutWidth));
  filters_ = row;
}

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
  row->arrange();
}

// Rebuilds the bar only when the search opens or closes; otherwise the
// subtitle and pills change in place.
void AppLogScreen::_refreshBar() {
  if (!bar_ || barSearchOpen_ != searchOpen_) {
    _rebuildBar();
    return;
  }
  if (titleBlock_) static_cast<TitleBlock *>(titleBlock_)->setSubtitle(subtitle());
  _updatePills();
}

void AppLogScreen::_rebuildBar() {
  const bool searchHadFocus = search_->hasFocus();
  if (bar_) {
    // The search field is the screen's; keep it out of the old bar's deletion.
    search_->setParent(this);
    search_->hide();
    layout_->removeWidget(bar_);
    bar_->hide();
    bar_->deleteLater();
    bar_ = nullptr;
  }
  _rebuildFilters();
  barSearchOpen_ = searchOpen_;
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
  fab_->raise();
}

void AppLogScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  if (filters_) _fitFilters();
}

void AppLogScreen::paintEvent(QPaintEvent *) {
  // Opaque like the other pages: the empty state and the gaps between the
  // bar and the list would show the page underneath.
  QPainter p(this);
  p.fillRect(rect(), ListColors::background(this));
}

void AppLogScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange) {
    QPalette pal = empty_->palette();
    pal.setColor(QPalette::WindowText, ListColors::secondary(this));
    empty_->setPalette(pal);
  }
}

void AppLogScreen::keyPressEvent(QKeyEvent *event) {
  // While searching, back closes the search and never leaves the screen.
  if (searchOpen_ && event->key() == Qt::Key_Escape) {
    toggleSearch();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

QCoro::Task<> AppLogScreen::pickLevel() {
  QPointer<AppLogScreen> self(this);
  std::vector<SheetOption<AppLogLevel>> options;
  for (AppLogLevel level : kLevels) options.push_back({texts_.levelTitle(level), level});
  std::vector<AppLogLevel> selected;
  if (filter_.levels()) {
    selected.assign(filter_.levels()->begin(), filter_.levels()->end());
  } else {
    selected.assign(std::begin(kLevels), std::end(kLevels));
  }
  const auto picked =
      co_await showMultiToggleSheet<AppLogLevel>(this, texts_.allLevels, options, selected, texts_.levelsTitle);
  if (!self || !picked) co_return;
  std::optional<QList<AppLogLevel>> levels;
  if (!picked->empty() && picked->size() < std::size(kLevels)) levels = QList<AppLogLevel>(picked->begin(), picked->end());
  setFilter(filter_.copyWith({.levels = levels}));
}

QCoro::Task<> AppLogScreen::pickLabel() {
  QPointer<AppLogScreen> self(this);
  const QStringList shown = shownLabels();
  std::vector<SheetOption<QString>> options;
  std::vector<QString> selected;
  for (const QString &label : shown) {
    const QString value = QStringLiteral("label:") + label;
    options.push_back({label + QStringLiteral("  (") + QString::number(snapshot_.labelCounts.value(label)) +
                           QLatin1Char(')'),
                       value});
    if (!filter_.labels() || filter_.labels()->contains(label)) selected.push_back(value);
  }
  const auto picked =
      co_await showMultiToggleSheet<QString>(this, texts_.allLabels, options, selected, texts_.labelsTitle);
  if (!self || !picked) co_return;
  std::optional<QStringList> labels;
  if (!picked->empty() && picked->size() < options.size()) {
    QStringList chosen;
    for (const QString &value : *picked) chosen.append(value.mid(6));
    labels = chosen;
  }
  setFilter(filter_.copyWith({.labels = labels, .presets = LogFilterPresets{}}));
}

QCoro::Task<> AppLogScreen::showEntry(int row) {
  if (row < 0 || row >= snapshot_.visible.size()) co_return;
  QPointer<AppLogScreen> self(this);
  const LogEntry entry = snapshot_.visible[row];
  auto copied = std::make_shared<bool>(false);
  // The copy is made even when the screen closes meanwhile.
  const auto clipboardSource = services_.clipboard;
  co_await showAppBottomSheetAny(this, [this, entry, copied](QWidget *) -> QWidget * {
    auto *content = new QWidget;
    auto *bar = new SheetTitleBar(texts_.levelTitle(entry.level()), std::nullopt,
                                  QStringLiteral("content_copy_outlined"), [content, copied] {
                                    *copied = true;
                                    dismissSheet(content);
                                  });
    auto *footer = new QWidget;
    auto *footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    footerLayout->setSpacing(12);
    const KitTextStyle timeStyle = chatListItemTimeStyle(this);
    auto *label = new QLabel;
    label->setFont(timeStyle.font());
    label->setText(QFontMetrics(timeStyle.font()).elidedText(entry.label(), Qt::ElideRight, 240));
    auto *time = new QLabel(entry.time().toLocalDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    time->setFont(timeStyle.font());
    for (QLabel *l : {label, time}) {
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, QColor::fromRgba(timeStyle.color));
      l->setPalette(pal);
    }
    footerLayout->addWidget(label, 1);
    footerLayout->addWidget(time, 0);
    auto *spacer = new QWidget;
    spacer->setFixedHeight(8);
    auto *step = new WizardSheetStep(bar, {new SheetDetailText(entry.text()), spacer, footer});
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(step);
    const QWidget *window = this->window();
    content->setMaximumHeight(int(window->height() * 0.85));
    return content;
  });
  if (!*copied) co_return;
  const auto clipboard = clipboardSource();
  if (!clipboard) throw StateError(QStringLiteral("no text clipboard plug-in"));
  co_await clipboard->setText(entry.formatLine());
  if (self) showAppToast(self, texts_.copied);
}

}  // namespace frambo
