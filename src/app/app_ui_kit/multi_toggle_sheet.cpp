/*
 * Builds a sheet in which an "all" row and the option rows edit one shared toggle model. A tap on
 * a row or on its switch changes the model first, and _refresh then copies the model's state back
 * into the switches, so no switch decides its own value. The check in the title bar closes the
 * sheet with true as its result.
 */
#include "app/app_ui_kit/multi_toggle_sheet.h"

#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"

#include "app/app_ui_kit/edge_faded_scroll.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace frambo {

_MultiToggleSheet::_MultiToggleSheet(const QString &allLabel, const QStringList &titles,
                                     std::shared_ptr<MultiToggleModel> model, const QString &title, QWidget *parent)
    : QWidget(parent), model_(std::move(model)) {
  titleBar_ = new SheetTitleBar(title, std::nullopt, QStringLiteral("check"), [this] { closeSheet(this, true); });
  auto toggleAll = [this] {
    model_->toggleAll();
    _refresh();
  };
  // The switch's own new value is ignored: the model decides what a toggle does, and _refresh
  // shows the outcome.
  allSwitch_ = new SettingsSwitch(model_->allOn(), [toggleAll](bool) { toggleAll(); });
  allRow_ = new SettingsListRow({.title = allLabel, .trailing = allSwitch_, .onTap = toggleAll});
  QList<QWidget *> optionRows;
  // Row i drives option i of the model, so titles must follow the model's order.
  for (int i = 0; i < titles.size(); ++i) {
    auto toggle = [this, i] {
      model_->toggle(i);
      _refresh();
    };
    auto *sw = new SettingsSwitch(model_->isOn(i), [toggle](bool) { toggle(); });
    auto *row = new SettingsListRow({.title = titles[i], .trailing = sw, .onTap = toggle});
    // Dividers go between rows: three titles give five widgets.
    if (i > 0) optionRows.append(settingsSectionDivider(false));
    optionRows.append(row);
    switches_.append(sw);
    rows_.append(row);
  }
  list_ = new QWidget;
  auto *lists = new QVBoxLayout(list_);
  lists->setContentsMargins(0, 0, 0, 0);
  lists->setSpacing(0);
  lists->addWidget(listSection({allRow_}, QMargins()));
  lists->addSpacing(12);
  lists->addWidget(listSection(optionRows, QMargins()));
  lists->addStretch();
  auto *scroll = new EdgeFadedVerticalScroll(list_);
  auto *column = new QWidget;
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(titleBar_);
  col->addSpacing(12);
  col->addWidget(scroll, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppBottomSheetBody(column, QMargins(16, 8, 16, 0)));
}

void _MultiToggleSheet::_refresh() {
  allSwitch_->setValue(model_->allOn());
  for (int i = 0; i < switches_.size(); ++i) switches_[i]->setValue(model_->isOn(i));
}

// The 32 is the two side margins of 16, and 8 and 12 repeat the column's top margin and spacing,
// so these numbers must change together with the constructor. The height is capped at 80 % of the
// window: a natural 700 in a window 800 high becomes 640, and the list scrolls.
int _MultiToggleSheet::heightForWidth(int width) const {
  const int inner = std::max(0, width - 32);
  const int listHeight = list_->hasHeightForWidth() ? list_->heightForWidth(inner) : list_->sizeHint().height();
  const int natural = 8 + 44 + 12 + listHeight + int(effectiveBottomPadding(this));
  return std::min(natural, int(0.8 * (window() ? window()->height() : 600)));
}

QSize _MultiToggleSheet::sizeHint() const { return {360, heightForWidth(360)}; }

}  // namespace frambo
