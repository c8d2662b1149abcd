/*
 * Shows the logger's entries as a filtered, ordered list, with sheets for choosing levels and
 * labels and for reading one entry. Changes to the entries, the filter or the order end in
 * _recompute, which derives a new snapshot, hands it to the list and refreshes the bar. Store
 * changes get there through a short timer that gathers bursts. The stored filter is read in the
 * background, so the first view uses the defaults. Coroutines that touch the screen after a wait
 * hold a QPointer and check it, as the screen may close meanwhile.
 */
#include "app/app_log_kit/ui/app_log_screen.h"

#include "app/app_log_kit/core/log_filter_prefs.h"
#include "app/app_log_kit/ui/log_list_model.h"
#include "app/app_ui_kit/edge_faded_scroll.h"
#include "app/app_ui_kit/fab.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/toast.h"
#include "app/app_ui_kit/tokens.h"
#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "toolkit/core/async.h"
#include "toolkit/core/plugin_registry.h"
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

// The delay from the first change in a burst to the recomputation, so a busy log redraws the list
// about four times a second at most.
constexpr int kRefreshMs = 250;
// The order of the options in the level sheet. The number of entries also tells pickLevel when a
// choice means all levels.
constexpr AppLogLevel kLevels[] = {AppLogLevel::debug, AppLogLevel::info, AppLogLevel::warning,
                                   AppLogLevel::error};

}  // namespace

// Each service is looked up when it is called, not when the screen is built.
AppLogScreenServices AppLogScreenServices::standard() {
  return {
      .fileSelector = [] { return PluginRegistry::get<FileSelector>(); },
      .clipboard = [] { return PluginRegistry::get<TextClipboard>(); },
      .preferences = [] { return Preferences::instance(); },
      .now = [] { return QDateTime::currentDateTime(); },
  };
}

// The logger is kept by reference and must outlive the screen.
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
    // The comparison skips a needless recomputation when the filter already holds this text.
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
  // Store changes wait for the timer, while switching the log on or off goes straight to the bar,
  // since only the subtitle depends on it.
  storeListener_ = logger_.store().addListener(this, [this] { _scheduleRefresh(); });
  enabledListener_ = logger_.enabled().addListener(this, [this] { _refreshBar(); });

  // Must come after everything above: it uses the list, the model, the row delegate and the empty
  // label, and it builds the first bar, which needs the search field and the share button.
  _recompute();
  detach(_loadStored());
}

AppLogScreen::~AppLogScreen() {
  // The listeners go first, so that a change in the longer-lived logger cannot call into a screen
  // that is being taken down.
  disconnect(storeListener_);
  disconnect(enabledListener_);
  refresh_->stop();
}

// Changes at 0, 100 and 240 ms give one recomputation at about 250 ms. The running timer is not
// restarted, because a steady stream of entries would then put the refresh off for ever.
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
      // A failed read also counts as finished; otherwise whoever awaits restored() would wait for
      // ever. The failure is still passed on.
      restored_ = true;
      Q_EMIT self->storedFilterRead();
    }
    throw;
  }
  if (!self) co_return;
  if (stored) {
    // The query comes from the search field, not from the preferences, so text typed while the
    // read was running is kept.
    filter_ = stored->first.copyWith({.query = search_->text()});
    newestFirst_ = stored->second;
    _recompute();
  }
  // Set before the signal: a later call to restored() returns at once, while those already waiting
  // are woken by the signal.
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
  // At the very top no anchor is taken, so the view stays at the top and shows entries that arrive
  // there. The anchor must be read now, while the model still holds the old rows.
  if (top.isValid() && list_->verticalScrollBar()->value() > 0) {
    anchor = model_->entries()[top.row()];
    anchorOffset = list_->visualRect(top).top();
  }
  rowDelegate_->setQuery(filter_.query());
  model_->setEntries(snapshot_.visible);
  if (anchor) {
    // An entry that the new filter hides is not found, and the list is then not scrolled back to
    // it.
    const qsizetype row = snapshot_.visible.indexOf(*anchor);
    if (row >= 0) {
      list_->scrollTo(model_->index(int(row)), QAbstractItemView::PositionAtTop);
      // scrollTo aligns the row with the top edge; this restores the part that was scrolled off. A
      // row whose top was at -30 moves the bar 30 px further down.
      list_->verticalScrollBar()->setValue(list_->verticalScrollBar()->value() - anchorOffset);
    }
  }
  bodyStack_->setCurrentWidget(snapshot_.visible.isEmpty() ? static_cast<QWidget *>(empty_) : list_);
  _refreshBar();
}

// The one way to change the filter from the sheets and the search field. Only a new choice of
// levels, labels or presets is saved; a change of query just recomputes, so typing does not write
// the preferences at each key.
void AppLogScreen::setFilter(const LogFilter &next) {
  const bool choiceChanged = next.levels() != filter_.levels() || next.labels() != filter_.labels() ||
                             next.presets() != filter_.presets();
  filter_ = next;
  _recompute();
  if (choiceChanged) detach(LogFilterPrefs(services_.preferences()).save(filter_, newestFirst_));
}

// The order is saved together with the filter, as _loadStored reads both back as a pair.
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
    // Covers a query still in the filter while the field was already empty, since clear() then
    // sends no textChanged.
    if (!filter_.query().isEmpty()) setFilter(filter_.copyWith({.query = QString()}));
  }
  _rebuildBar();
  // Comes after the rebuild, which places the field in the new bar and shows it.
  if (searchOpen_) search_->setFocus(Qt::OtherFocusReason);
}

QString AppLogScreen::subtitle() const {
  return log_view::subtitle(snapshot_.visible, logger_.enabled().value(), texts_);
}

QStringList AppLogScreen::shownLabels() const { return log_view::shownLabels(knownLabels_, snapshot_, filter_); }

// Level, label, order: pillSpecs takes these by position.
QStringList AppLogScreen::pillTexts() const {
  return {log_view::levelPillText(filter_, texts_), log_view::labelPillText(filter_, shownLabels(), texts_),
          newestFirst_ ? texts_.newestFirst : texts_.oldestFirst};
}

QColor AppLogScreen::levelPillColor() const {
  return log_view::levelPillColor(filter_, ListColors::secondary(this), ListItemTextColors::itemText(this));
}

void AppLogScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A resize can arrive before the first bar has been built.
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
    // The label has a text colour of its own, which does not follow the screen's palette, so it is
    // taken from the theme again.
    QPalette pal = empty_->palette();
    pal.setColor(QPalette::WindowText, ListColors::secondary(this));
    empty_->setPalette(pal);
  }
}

void AppLogScreen::keyPressEvent(QKeyEvent *event) {
  // While searching, back closes the search and never leaves the screen.
  if (searchOpen_ && event->key() == Qt::Key_Escape) {
    toggleSearch();
    // Accepting the event stops it from travelling on to the parent widgets.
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
  // No set of levels means no restriction, so the sheet opens with all of them selected.
  if (filter_.levels()) {
    selected.assign(filter_.levels()->begin(), filter_.levels()->end());
  } else {
    selected.assign(std::begin(kLevels), std::end(kLevels));
  }
  const auto picked =
      co_await showMultiToggleSheet<AppLogLevel>(this, texts_.allLevels, options, selected, texts_.levelsTitle);
  if (!self || !picked) co_return;
  std::optional<QList<AppLogLevel>> levels;
  // None or all four selected both become "no restriction". Two of the four, say warning and
  // error, are stored as a list of two.
  if (!picked->empty() && picked->size() < std::size(kLevels)) levels = QList<AppLogLevel>(picked->begin(), picked->end());
  setFilter(filter_.copyWith({.levels = levels}));
}

QCoro::Task<> AppLogScreen::pickLabel() {
  QPointer<AppLogScreen> self(this);
  const QStringList shown = shownLabels();
  std::vector<SheetOption<QString>> options;
  std::vector<QString> selected;
  for (const QString &label : shown) {
    // The prefix is six characters long and is cut off again by mid(6) below: "label:net" becomes
    // "net".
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
  // Compared with the options the sheet was opened with, not with the labels known by now, as
  // entries may have arrived meanwhile.
  if (!picked->empty() && picked->size() < options.size()) {
    QStringList chosen;
    for (const QString &value : *picked) chosen.append(value.mid(6));
    labels = chosen;
  }
  // Picking labels also resets the presets, even when the pick lifts the restriction.
  setFilter(filter_.copyWith({.labels = labels, .presets = LogFilterPresets{}}));
}

QCoro::Task<> AppLogScreen::showEntry(int row) {
  // Guards the index into the snapshot, which also turns away the -1 of an invalid model index.
  if (row < 0 || row >= snapshot_.visible.size()) co_return;
  QPointer<AppLogScreen> self(this);
  // A copy, because a refresh can replace the snapshot while the sheet is open, and the row would
  // then mean another entry.
  const LogEntry entry = snapshot_.visible[row];
  // Shared between the sheet's copy button, which sets it and closes the sheet, and this
  // coroutine, which reads it afterwards.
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
    // Limited to 240 px, so that a long label leaves room for the time beside it.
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
    // At most 85 percent of the window: 680 px in a window 800 px high.
    content->setMaximumHeight(int(window->height() * 0.85));
    return content;
  });
  // Closing the sheet in any way other than the copy button ends here.
  if (!*copied) co_return;
  // Uses the local copy of the source, since services_ goes away with the screen. Only the toast
  // at the end needs the screen.
  const auto clipboard = clipboardSource();
  if (!clipboard) throw StateError(QStringLiteral("no text clipboard plug-in"));
  co_await clipboard->setText(entry.formatLine());
  if (self) showAppToast(self, texts_.copied);
}

}  // namespace frambo
