#pragma once

#include "app/app_ui_kit/sheet_host.h"
#include "app/app_ui_kit/sheet_layout.h"
#include "app/app_ui_kit/sheets.h"
#include "toolkit/nav/route.h"

namespace frambo {

class ScaleFadeEffect;
class SheetSurface;

// The route showAppBottomSheet pushes on the window's root navigator: a
// card in a window at least 600 wide, a bottom sheet in a narrower one,
// switching as the window is resized while the host and the content (with
// any nested sheet) stay the same widgets.
class _AdaptiveSheetRoute : public Route, public SheetDragTarget {
  Q_OBJECT

 public:
  _AdaptiveSheetRoute(QWidget *content, std::optional<SheetAnchor> anchor);

  bool isWide() const { return wide_; }
  _CenteredSheetHost *host() const { return host_; }
  SheetSurface *surface() const { return surface_; }
  // Where the sheet shows, in window coordinates.
  QRect sheetRect() const;
  const std::optional<SheetAnchor> &anchor() const { return anchor_; }
  // The most height the sheet gives its content in the current layout.
  int maxSheetHeight() const;

  void sheetDragUpdate(double dy) override;
  void sheetDragEnd(double velocity) override;

 protected:
  void applyProgress(double progress) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  std::optional<SheetAnchor> anchor_;
  _CenteredSheetHost *host_;
  SheetSurface *surface_;
  ScaleFadeEffect *effect_;
  SheetDrag drag_;
  bool wide_ = false;
  bool laidOut_ = false;
};

}  // namespace frambo
