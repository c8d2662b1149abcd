#pragma once

#include "app/capture/overlay/panel_theme.h"
#include "plugins/share/share_sheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <QWidget>
#include <optional>

namespace frambo {

class PanelPopoverRoute;

// The applications a file can go to, as one of the overlay's popovers: a
// row each with the application's own icon and name, beside `pane` (the
// action panel, overlay coordinates) or, without one, under `anchor`.
// Arrow keys move through the rows, Enter picks, Esc or a click outside
// closes with none.
QCoro::Task<std::optional<int>> showShareChooser(QWidget *overlay, QList<ShareTarget> targets,
                                                 std::optional<QRect> pane, Rect anchor, const PanelTheme &theme);

// The route of the chooser that is up in `overlay`, if any.
PanelPopoverRoute *openShareChooser(QWidget *overlay);

// Icons in the chooser's rows, in points.
inline constexpr int shareIconSize = 24;

}  // namespace frambo
