#pragma once

#include "app/capture/overlay/panel_widgets.h"
#include "app/annotations/tool.h"
#include "app/capture/tool_layout.h"

#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace frambo {

class AppLocalizations;
class CaptureSession;

// The horizontal tool bar beside the crop area: select, the visible tools in
// their stored order, more-tools, undo and redo. It holds no state between
// builds apart from a drag in progress; the overlay rebuilds it whenever the
// session or the tool order changes. Reordering is plain pointer tracking
// inside the overlay window (no QDrag, no popup window).
class CaptureToolbar : public PanelSurface {
  Q_OBJECT

 public:
  static constexpr int height = 40;
  static constexpr double dragThreshold = 4;

  struct Parts {
    CaptureSession *session = nullptr;
    const AppLocalizations *localizations = nullptr;
    ToolLayout::Split tools;
    std::optional<Tool> moreTool;
    std::function<void(Tool)> onTool;
    // Receives the new stored order of every change.
    std::function<void(QStringList)> onOrder;
    // The stored order the drop operations start from.
    QStringList storedOrder;
    // Runs on a press anywhere on the bar before the button sees it, so an
    // open in-place text edit is committed first; and after the release.
    std::function<void()> onPointerDown;
    std::function<void()> onPointerUp;
  };

  CaptureToolbar(Parts parts, const PanelTheme &theme, QWidget *parent = nullptr);
  ~CaptureToolbar() override;

  static double widthFor(const ToolLayout::Split &tools);
  static QString titleOf(const AppLocalizations &l10n, Tool tool);
  static QString tooltipOf(const AppLocalizations &l10n, Tool tool);

  IconButton *buttonOf(Tool tool) const;
  IconButton *moreButton() const { return more_; }
  IconButton *undoButton() const { return undo_; }
  IconButton *redoButton() const { return redo_; }
  // The tool shown on the more-tools button, if any.
  std::optional<Tool> moreShown() const;
  // The tool being dragged, if a drag is under way.
  std::optional<Tool> dragging() const { return drag_ ? std::optional(drag_->tool) : std::nullopt; }
  // The drop target under a drag, for the hover frame.
  QWidget *hoveredTarget() const { return hovered_; }
  // A button is held down: the bar must outlive the press it is handling,
  // so the overlay rebuilds it only after the release.
  bool pointerDown() const { return pointerDown_; }

  // Opens the more-tools menu as a popover in the overlay.
  void showMore();
  // A drag that started outside the bar (a menu row): the bar follows the
  // pointer until the button is released.
  void beginDrag(Tool tool, QPointF globalPos);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  enum class _Source { visible, more, menu };
  struct _Press {
    Tool tool;
    _Source source;
    QPointF globalStart;
  };
  struct _Drag {
    Tool tool;
    _Source source;
  };

  IconButton *_tool(Tool tool);
  IconButton *_action(const QString &icon, const QString &tooltip, std::function<void()> onTap);
  IconButton *_more();
  void _track(QPointF globalPos);
  void _drop(QPointF globalPos);
  void _endDrag();
  void _pointerDown();
  void _pointerUp();
  QWidget *_targetAt(QPointF globalPos) const;
  int _slotAt(QPointF globalPos) const;

  Parts parts_;
  std::vector<std::pair<Tool, IconButton *>> buttons_;
  IconButton *more_ = nullptr;
  IconButton *undo_ = nullptr;
  IconButton *redo_ = nullptr;
  std::optional<_Press> press_;
  std::optional<_Drag> drag_;
  bool pointerDown_ = false;
  QPointer<QWidget> feedback_;
  QPointer<QWidget> frame_;
  QPointer<QWidget> hovered_;
};

}  // namespace frambo
