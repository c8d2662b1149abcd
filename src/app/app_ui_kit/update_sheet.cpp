#include "app/app_ui_kit/update_sheet.h"

#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/primary_action_shortcuts.h"
#include "app/app_ui_kit/pulsing_dot.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace frambo {

namespace {

QFont _releasedFont(const QWidget *w) { return themeOf(w).textTheme.bodySmall.font(); }
QFont _labelFont(const QWidget *w) { return themeOf(w).textTheme.bodyMedium.withWeight(600).font(); }
QFont _noteFont(const QWidget *w) { return themeOf(w).textTheme.bodyMedium.font(); }
QColor _secondary(const QWidget *w) { return ListColors::secondary(w); }
QColor _onSurface(const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.onSurface); }

QWidget *_noteRow(const QString &line) {
  auto *row = new QWidget;
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 2, 0, 2);
  h->setSpacing(8);
  QLabel *bullet = sheetText(QStringLiteral("•"), _noteFont, _secondary, Qt::AlignLeft | Qt::AlignTop, false);
  bullet->setObjectName(QStringLiteral("noteBullet"));
  QLabel *text = sheetText(line, _noteFont, _onSurface, Qt::AlignLeft | Qt::AlignTop);
  text->setObjectName(QStringLiteral("noteLine"));
  text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Top-aligned, and no taller than its lines at the width it gets (a
  // wrapping label's own minimum is measured for a narrow width).
  bullet->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setMinimumHeight(1);
  // Both at the top, so the bullet stands level with the line's first row.
  h->addWidget(bullet, 0, Qt::AlignTop);
  h->addWidget(text, 1, Qt::AlignTop);
  return row;
}

// Holds the scroll body without a layout of its own: a layout item asks a
// widget's layout rather than the widget for its height, and the scroll
// body's height (capped at 85 % of the window) is known to the widget only.
class _UpdateOfferSheet : public QWidget {
 public:
  explicit _UpdateOfferSheet(AppBottomSheetScrollBody *body) : body_(body) { body_->setParent(this); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return body_->heightForWidth(width); }
  QSize sizeHint() const override { return body_->sizeHint(); }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent *) override { body_->setGeometry(rect()); }
  void showEvent(QShowEvent *) override {
    // Measured again now that the window (and so the cap) is known.
    updateGeometry();
  }

 private:
  AppBottomSheetScrollBody *body_;
};

}  // namespace

UpdateNotesBlock::UpdateNotesBlock(std::optional<QString> releasedOn, QString whatsNew, QStringList notes,
                                   QWidget *parent)
    : QWidget(parent) {
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (releasedOn) {
    QLabel *released = sheetText(*releasedOn, _releasedFont, _secondary);
    released->setObjectName(QStringLiteral("releasedOn"));
    col->addWidget(released);
  }
  if (!notes.isEmpty()) {
    if (releasedOn) col->addWidget(sheetGap(8));
    QLabel *label = sheetText(whatsNew, _labelFont, _onSurface);
    label->setObjectName(QStringLiteral("whatsNew"));
    col->addWidget(label);
    col->addWidget(sheetGap(6));
    for (const QString &line : notes) col->addWidget(_noteRow(line));
  }
  // Height beyond the notes' own (the scroll area fills its viewport) goes
  // below them, not between the rows.
  col->addStretch(1);
  empty_ = !releasedOn && notes.isEmpty();
  if (empty_) setFixedHeight(0);
}

QWidget *buildUpdateOfferSheet(const QStringList &notes, const UpdateOfferTexts &texts) {
  auto *titleBar = new SheetTitleBar(texts.title, texts.version);
  auto *icon = new AppBottomSheetInfoIcon(QStringLiteral("system_update"));
  icon->setObjectName(QStringLiteral("updateIcon"));
  auto *notesBlock = new UpdateNotesBlock(texts.releasedOn, texts.whatsNew, notes);
  notesBlock->setObjectName(QStringLiteral("updateNotes"));
  auto *action = new PrimaryButton(texts.action);
  action->setObjectName(QStringLiteral("updateAction"));
  action->setOnPressed([action] { closeSheet(action, true); });
  std::vector<QWidget *> header{titleBar, sheetGap(8), icon, sheetGap(16)};
  const bool empty = notesBlock->isEmpty();
  if (empty) {
    delete notesBlock;
    notesBlock = nullptr;
  }
  auto *body = new _UpdateOfferSheet(new AppBottomSheetScrollBody(header, notesBlock, {sheetGap(16), action, sheetGap(8)}));
  // Enter takes the action, Escape closes, as in the kit's other sheets.
  QPointer<PrimaryButton> weak(action);
  auto *sheet = new PrimaryActionShortcuts(
      [weak] {
        if (weak) closeSheet(weak.data(), true);
      },
      [weak] {
        if (weak) dismissSheet(weak.data());
      },
      body);
  sheet->setObjectName(QStringLiteral("updateOfferSheet"));
  return sheet;
}

QCoro::Task<bool> showAppUpdateOfferSheet(QWidget *context, QStringList notes, UpdateOfferTexts texts) {
  const SheetContentBuilder builder = [notes, texts](QWidget *) { return buildUpdateOfferSheet(notes, texts); };
  const std::optional<bool> accepted = co_await showAppBottomSheet<bool>(context, builder);
  co_return accepted.value_or(false);
}

UpdateAvailableRow::UpdateAvailableRow(QString title, QString subtitle, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent) {
  SettingsListRowOptions options;
  options.title = std::move(title);
  options.subtitle = std::move(subtitle);
  options.subtitleMaxLines = 2;
  options.icon = QStringLiteral("system_update");
  options.showChevron = true;
  auto *dot = new PulsingDot;
  dot->setObjectName(QStringLiteral("updateDot"));
  options.trailing = dot;
  options.onTap = std::move(onTap);
  row_ = new SettingsListRow(std::move(options), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(row_);
}

QSize UpdateAvailableRow::sizeHint() const { return row_->sizeHint(); }
int UpdateAvailableRow::heightForWidth(int width) const { return row_->heightForWidth(width); }

}  // namespace frambo
