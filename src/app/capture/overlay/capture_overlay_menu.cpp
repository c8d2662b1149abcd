/*
 * Shows the context menu for the selected marks and carries out the chosen row, duplicate or
 * delete. Each row carries its action as an int, which the popover hands back as its result. The
 * menu works on the selection as it stands when the choice is made, so the caller has to select
 * the mark under the pointer first.
 */
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/overlay/overlay_key_texts.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/l10n/app_localizations.h"
#include "toolkit/icons/stock_icons.h"

#include <QPainter>

namespace frambo {

namespace {

// A stock glyph at 18 px in the theme's secondary colour.
class RowGlyph : public QWidget {
 public:
  RowGlyph(QString name, QColor color) : name_(std::move(name)), color_(color) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    StockIcons::paint(p, QRectF(rect()), name_, color_);
  }

 private:
  QString name_;
  QColor color_;
};

QWidget *actionRow(const PanelTheme &theme, int action, const QString &icon, const QString &label,
                   const QString &shortcut) {
  PopoverRowParts parts;
  parts.leading = new RowGlyph(icon, theme.fg70());
  parts.label = label;
  parts.trailing = shortcut;
  parts.height = 36;
  return popoverRow<int>(action, false, std::move(parts), theme);
}

QWidget *contextMenuContent(const PanelTheme &theme, int duplicate, int remove) {
  const AppLocalizations &l10n = AppLocalizations::of();
  return popoverList({
      actionRow(theme, duplicate, QStringLiteral("content_copy"), l10n.actionDuplicate(), overlay_keys::duplicate()),
      actionRow(theme, remove, QStringLiteral("delete_outline"), l10n.actionDelete(), overlay_keys::remove()),
  });
}

}  // namespace

QCoro::Task<> CaptureOverlay::_showContextMenu(Offset position) {
  QPointer<CaptureOverlay> self(this);
  CaptureSession &session = session_;
  const PanelTheme &theme = PanelTheme::of(this);
  const int duplicate = int(_ContextAction::duplicate);
  const int remove = int(_ContextAction::delete_);
  QWidget *content = contextMenuContent(theme, duplicate, remove);
  // A rectangle without width or height, so the menu is anchored to the clicked point itself.
  const Rect anchor{position.dx, position.dy, position.dx, position.dy};
  const std::optional<int> picked = co_await showPanelPopover<int>(this, anchor, content, theme);
  // The overlay may have been destroyed or its capture ended while the menu was open. `self` is
  // tested first because `session` must not be touched once the overlay is gone; no value in
  // `picked` means nothing was chosen.
  if (!self || !picked || !session.target()) co_return;
  if (*picked == duplicate) {
    session.duplicateSelected();
  } else if (*picked == remove) {
    session.deleteSelected();
  }
}

}  // namespace frambo
