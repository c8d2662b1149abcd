#include "app/capture/overlay/share_chooser.h"

#include "app/capture/overlay/panel_popover.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <chrono>

namespace frambo {

namespace {

const char *const kChooserName = "share-chooser";

// The application's icon at its size, sharp at the window's scale; an
// empty square of that size keeps the names in line where there is none.
QWidget *iconOf(const ShareTarget &target, qreal ratio) {
  auto *label = new QLabel;
  label->setFixedSize(shareIconSize, shareIconSize);
  if (!target.icon.isNull()) {
    QPixmap pixmap = target.icon.pixmap(QSize(shareIconSize, shareIconSize), ratio);
    label->setPixmap(pixmap);
    label->setScaledContents(true);
  }
  return label;
}

}  // namespace

QCoro::Task<std::optional<int>> showShareChooser(QWidget *overlay, QList<ShareTarget> targets,
                                                 std::optional<QRect> pane, Rect anchor, const PanelTheme &theme) {
  std::vector<QWidget *> rows;
  const qreal ratio = overlay->devicePixelRatioF();
  for (int i = 0; i < targets.size(); ++i) {
    rows.push_back(popoverRow(i, false, {.leading = iconOf(targets[i], ratio), .label = targets[i].name, .height = 40},
                              theme));
  }
  auto *route = new PanelPopoverRoute(overlay, anchor, popoverList(rows), theme);
  route->setObjectName(QLatin1String(kChooserName));
  if (pane) route->placeBeside(*pane);
  const std::optional<int> chosen = co_await awaitCompletion<int>(route->completion());
  // The choice arrives inside the row's or the route's own event; what it
  // starts ends the capture and re-creates the window that event is still
  // being delivered to. It goes on once that event is over.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  co_return chosen;
}

PanelPopoverRoute *openShareChooser(QWidget *overlay) {
  for (auto *route : overlay->findChildren<PanelPopoverRoute *>(QLatin1String(kChooserName), Qt::FindDirectChildrenOnly)) {
    if (!route->isClosed()) return route;
  }
  return nullptr;
}

}  // namespace frambo
