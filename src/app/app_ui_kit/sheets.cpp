/*
 * Opens sheets and closes them with or without a value. The content is built first, because its
 * type helps decide the way: a menu becomes a popup, content opened from inside a sheet is nested
 * there, and the rest goes to the root navigator. The caller then waits for the route's
 * completion, while widgets inside find their route and pop it.
 */
#include "app/app_ui_kit/sheets.h"

#include "app/app_ui_kit/popup_menu.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheet_host.h"
#include "app/app_ui_kit/sheet_route.h"
#include "app/app_ui_kit/theme.h"
#include "toolkit/nav/navigator.h"

namespace frambo {

QCoro::Task<std::optional<std::any>> showAppBottomSheetAny(QWidget *context, SheetContentBuilder builder,
                                                           std::optional<SheetAnchor> anchor) {
  if (!context || !builder) co_return std::nullopt;
  QWidget *content = builder(context);
  if (!content) co_return std::nullopt;
  if (auto *menu = qobject_cast<AppBottomSheetMenu *>(content)) {
    // A menu opens at the control that opened it; a rectangle the caller
    // named stands in when that is no button.
    std::optional<Rect> fallback;
    // A centeredAt anchor carries a point and its rectangle is never set, so it cannot serve as a
    // fallback.
    if (anchor && anchor->kind() != SheetAnchor::Kind::centeredAt) fallback = anchor->rect();
    SheetContentBuilder card = [menu](QWidget *) { return new DesktopPopupMenuCard(menu, 400); };
    co_return co_await showDesktopPopupMenuAny(context, std::move(card), fallback);
  }
  Route *route = nullptr;
  Navigator *navigator = nullptr;
  if (_CenteredSheetHost *host = CenteredSheetScope::hostOf(context)) {
    route = new NestedSheetRoute(content);
    navigator = host->nestedNavigator();
  } else {
    route = new _AdaptiveSheetRoute(content, anchor);
    navigator = Navigator::rootOf(context);
  }
  // Taken before the push, while the route cannot have finished yet; after the push the route is
  // not touched again.
  auto completion = route->completion();
  navigator->push(route);
  co_return co_await awaitCompletionValue(std::move(completion));
}

void closeSheetWithValue(QWidget *from, std::any value) {
  if (Route *route = Route::of(from)) route->pop(std::move(value));
}

void dismissSheet(QWidget *from) {
  if (Route *route = Route::of(from)) route->pop(std::nullopt);
}

QColor appBottomSheetColor(const QWidget *context) {
  return QColor::fromRgba(themeOf(context).colorScheme.roles.surfaceContainerLow);
}

// An empty model counts as all on.
bool MultiToggleModel::allOn() const {
  for (int i = 0; i < count(); ++i) {
    if (!isOn(i)) return false;
  }
  return true;
}

void MultiToggleModel::toggleAll() {
  // Decided once before the loop, since every setOn can change what allOn() returns. On, off, on
  // becomes all on, and a second call turns all off.
  const bool on = !allOn();
  for (int i = 0; i < count(); ++i) setOn(i, on);
}

}  // namespace frambo
