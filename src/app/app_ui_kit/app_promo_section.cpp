/*
 * Builds the promotion sheet as a column of header, rows and dividers, and handles a tap on a row.
 * The tap reaches activate through the settings row's onTap, which closes the navigator's top
 * route first and then runs the app's action. showAppPromoSheet hands buildAppPromoSheet to the
 * bottom sheet as its builder.
 */
#include "app/app_ui_kit/app_promo_section.h"

#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QVBoxLayout>

namespace frambo {

AppPromoRow::AppPromoRow(SisterApp app, QString title, QString subtitle, std::function<void()> onTap,
                         int subtitleMaxLines, QWidget *parent)
    : QWidget(parent), app_(app), onTap_(std::move(onTap)) {
  SettingsListRowOptions options;
  options.title = std::move(title);
  options.subtitle = std::move(subtitle);
  options.subtitleMaxLines = subtitleMaxLines;
  auto *logo = new AppLogoView(app, 28, 6);
  logo->setObjectName(QStringLiteral("appLogo"));
  options.leading = logo;
  options.showChevron = true;
  options.onTap = [this] { activate(); };
  row_ = new SettingsListRow(std::move(options), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(row_);
}

// The action is copied to the stack before the pop, since the pop may end the life of this row and
// its onTap_. An empty action just closes the sheet.
void AppPromoRow::activate() {
  // The action may open a browser window; the sheet is asked to go first.
  const std::function<void()> action = onTap_;
  // Outside any route there is nothing to close (and no navigator to make).
  if (Route::of(this)) {
    Navigator *navigator = Navigator::of(this);
    if (Route *top = navigator->top()) navigator->pop(top);
  }
  if (action) action();
}

QSize AppPromoRow::sizeHint() const { return row_->sizeHint(); }
int AppPromoRow::heightForWidth(int width) const { return row_->heightForWidth(width); }

QWidget *buildAppPromoSheet(const QList<AppPromoTab> &tabs, const QString &title) {
  auto *sheet = new QWidget;
  sheet->setObjectName(QStringLiteral("appPromoSheet"));
  auto *column = new QVBoxLayout(sheet);
  column->setContentsMargins(16, 8, 16, 0);
  column->setSpacing(0);
  column->addWidget(new CardHeaderBar(title));
  column->addWidget(sheetGap(12));
  for (qsizetype i = 0; i < tabs.size(); ++i) {
    // Dividers stand between rows: three tabs get two, a single tab gets none.
    if (i > 0) column->addWidget(settingsSectionDivider());
    const AppPromoTab &tab = tabs[i];
    column->addWidget(new AppPromoRow(tab.app, tab.title, tab.subtitle, tab.action));
  }
  column->addWidget(sheetGap(8));
  return sheet;
}

// Takes tabs and title by value because a coroutine keeps its parameters across co_await, where
// references to the caller's objects could dangle.
QCoro::Task<> showAppPromoSheet(QWidget *context, QList<AppPromoTab> tabs, QString title) {
  co_await showAppBottomSheetAny(context, [tabs, title](QWidget *) { return buildAppPromoSheet(tabs, title); });
}

}  // namespace frambo
