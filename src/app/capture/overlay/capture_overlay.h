#pragma once

#include "app/app_ui_kit/sheets.h"
#include "app/capture/capture_session.h"
#include "app/capture/overlay/close_sheet.h"
#include "app/capture/overlay/anchored_layout.h"
#include "app/capture/overlay/overlay_base_cache.h"
#include "app/capture/overlay/overlay_gesture.h"
#include "app/capture/overlay/overlay_painter.h"
#include "app/capture/overlay/panel_theme.h"
#include "app/annotations/tool.h"
#include "app/capture/tool_layout.h"
#include "toolkit/core/geometry.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QInputEvent;
class QMouseEvent;
class QKeyEvent;
class QTimer;
class QVariantAnimation;

namespace frambo {

class ActionPanel;
class AppToast;
class CaptureToolbar;
class AnnotationTextField;
class CaptureController;
class CaptureOverlayInfoPanel;
class TextAnnotation;

// The toolbar's width for a split: 40 per button (select, each visible
// tool, undo, redo), 50 for the more-tools button when tools overflow,
// 4 + 4 for the end gaps and 5 for each of the two dividers.
double toolbarWidthFor(const ToolLayout::Split &split);

// Where the toolbar and the action panel stand around the crop area (the
// panel bodies, without their shadows), in overlay coordinates.
struct PanelPlacement {
  static constexpr double toolbarHeight = 40;
  static constexpr double panelWidth = 48;
  static constexpr double panelHeight = 213;
  static constexpr double gap = 12;
  static constexpr double margin = 12;

  Rect toolbar;
  Rect actionPanel;
  bool operator==(const PanelPlacement &) const = default;
};
PanelPlacement placePanels(Size screen, const Rect &crop, double toolbarWidth);
// The info panel's top-left corner: 12 above the crop's top-left corner, but
// never under the toolbar, which takes that band when the crop reaches the
// display's bottom; it then stands above the toolbar, or inside the crop.
Offset placeInfoPanel(Size screen, const Rect &crop, Size body, const std::optional<Rect> &toolbar);

// The full-screen editor over the capture display. It changes nothing
// itself: every edit is a CaptureSession operation and every ending a
// CaptureController action; it keeps only gesture and presentation state.
//
// Members are defined by job: capture_overlay.cpp (life cycle, repaint,
// intro, logo), capture_overlay_layout.cpp (panels and info panel),
// capture_overlay_pointer.cpp (presses), capture_overlay_gestures.cpp
// (each gesture's drag and release), capture_overlay_cursor.cpp,
// capture_overlay_menu.cpp, capture_overlay_keys.cpp and
// capture_overlay_actions.cpp (close request and final actions).
class CaptureOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int introMs = 320;
  static constexpr qint64 doubleClickMs = 400;
  static constexpr double doubleClickDistance = 6;
  static constexpr double dragThreshold = 4;
  static constexpr double handleReach = 8;
  // How long the word that a share failed stays over the capture.
  static constexpr int shareFailedToastMs = 6000;

  CaptureOverlay(CaptureSession &session, CaptureController &controller, QWidget *parent = nullptr);
  ~CaptureOverlay() override;

  CaptureSession &session() const { return session_; }
  CaptureController &controller() const { return controller_; }

  // What the layers show now, for the tests.
  const OverlayPresentation &presentation() const { return presentation_; }
  // The toolbar's place while the panels are shown, else none.
  std::optional<Rect> toolbarPlace() const { return toolbarPlace_; }
  // Null while the panels are hidden.
  ActionPanel *actionPanel() const;
  CaptureToolbar *toolbar() const;
  // The style panel while it is shown, else null.
  QWidget *stylePanel() const;
  // The info panel's text; empty while it is hidden.
  QString infoText() const;
  QWidget *infoPanel() const;
  // The intro's progress (1 when none plays) and the panels' entrance.
  double introValue() const { return introValue_; }
  double panelsIn() const { return _panelsIn(); }
  bool isClosing() const { return closing; }
  // The word over the capture that a share failed, while it shows.
  AppToast *shareFailedToast() const;

  // True when FRAMBO_REDUCE_MOTION is set to a non-zero value: Qt 6.4 has
  // no portable reduce-motion hint, so the environment decides.
  static bool reduceMotion();
  // The logo, decoded once per process at 64 x 64; null when it failed.
  static QImage logo();

 protected:
  void paintEvent(QPaintEvent *event) override;
  // QWidget's own repaint the whole widget on a focus change; the overlay
  // shows no focus, and at 5K that repaint would hold back its first frame.
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *) override {}
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  // A theme change above the overlay rebuilds it: every panel asks for its
  // look as it is built.
  bool event(QEvent *event) override;

 private:
  enum class _ContextAction { duplicate, delete_ };
  // The open in-place text edit. The field holds the typed text and the
  // keyboard focus; the edit owns it and frees it when it goes.
  struct _TextEdit {
    _TextEdit(Offset position, std::optional<int> existing, double width, AnnotationTextField *field);
    _TextEdit(const _TextEdit &) = delete;
    _TextEdit &operator=(const _TextEdit &) = delete;
    ~_TextEdit();

    Offset position;
    std::optional<int> existing;
    double width = 0;
    QPointer<AnnotationTextField> field;
  };

  // Life cycle and repaint.
  void _onSession();
  void _onSettings();
  void _dismissCloseSheet();
  void _startCapture();
  // Recomputes the presentation and the children's places; repaints only
  // what changed (the crosshair alone when only the pointer moved).
  void _rebuild();
  OverlayPresentation _presentation() const;
  bool _frozen() const;
  bool _waiting() const;
  bool _crosshairActive() const;
  std::optional<Rect> _marquee() const;
  void _playIntro();
  void _onIntroTick();
  // Ends the intro where it stands, without another frame: for an action
  // that closes the overlay once the image is rendered.
  void _dropIntro();
  double _panelsIn() const;
  static void _loadLogo();

  // Panels.
  void _positionedPanels(const PanelTheme &theme);
  std::optional<AnchoredLayout> _positionedStylePanel() const;
  // A new text is open and the style panel styles it.
  bool _stylingNewText() const;
  void _positionedInfoPanel(const PanelTheme &theme);
  void _builtToolbar(const PanelTheme &theme);
  void _builtStylePanel(const PanelTheme &theme);
  void _animatedPanels();
  void _placePanel(QWidget *panel, const Rect &body);
  bool _overPanel(Offset point) const;
  ToolLayout::Split _split() const;

  // Pointer: a press starts one gesture (gesture_), which the moves drag
  // and the release ends.
  void _onPointerDown(QMouseEvent *event);
  void _onPointerMove(QMouseEvent *event);
  void _onPointerUp(QMouseEvent *event);
  void _onPointerCancel();
  void _onHover(QMouseEvent *event);
  bool _isDoubleClick(Offset p);
  void _pressSecondClick(Offset p, bool shift, bool secondaryAlone);
  void _pressSecondary(Offset p, bool onFrozenArea);
  void _pressEditing(Offset p, bool shift, bool command, const Rect &area, bool doubleClick);
  bool _pressWithShift(Offset p, Tool tool, bool pick);
  void _pressWithTool(Tool tool, Offset p, bool doubleClick);
  void _pressToPick(Offset p, bool doubleClick);
  void _beginMoveMarks(Offset p);
  void _followPolyline(Offset p, bool shift);
  bool _armedDraft() const;
  bool _polylineDrafting() const;
  int _hitHandle(const Rect &area, Offset p) const;
  template <typename... G>
  bool _during() const {
    return (std::holds_alternative<G>(gesture_) || ...);
  }
  // Each gesture's drag and release (capture_overlay_gestures.cpp).
  void _onDrag(gesture::PickArea &g, Offset p, bool shift);
  void _onDrag(gesture::ReshapeArea &g, Offset p, bool shift);
  void _onDrag(gesture::Draw &g, Offset p, bool shift);
  void _onDrag(gesture::MoveMarks &g, Offset p, bool shift);
  void _onDrag(gesture::ReshapeMark &g, Offset p, bool shift);
  void _onDrag(gesture::Marquee &g, Offset p, bool shift);
  void _onDrag(gesture::TextBox &g, Offset p, bool shift);
  void _onDrag(gesture::ShiftPick &g, Offset p, bool shift);
  void _onRelease(const gesture::PickArea &g, Offset p);
  void _onRelease(const gesture::ReshapeArea &g, Offset p);
  void _onRelease(const gesture::Draw &g, Offset p);
  void _onRelease(const gesture::MoveMarks &g, Offset p);
  void _onRelease(const gesture::ReshapeMark &g, Offset p);
  void _onRelease(const gesture::Marquee &g, Offset p);
  void _onRelease(const gesture::TextBox &g, Offset p);
  void _onRelease(const gesture::ShiftPick &g, Offset p);
  bool _pickModifierDown() const { return pickModifierHeld_; }
  // Follows the pick modifier (Ctrl or Super) from the overlay's own key and pointer events.
  void _notePickModifier(const QInputEvent *event);
  static bool _isPickModifier(int key);
  void _logSelection() const;

  // Cursor.
  Qt::CursorShape _cursor() const;
  void _applyCursor();

  // Context menu.
  QCoro::Task<> _showContextMenu(Offset position);

  // Keyboard.
  bool _onKey(QKeyEvent *event);
  static std::optional<Offset> _arrowDelta(int key);
  static bool _isModifierKey(int key);
  void _nudge(Offset delta);
  void _endNudge();

  // In-place text editing (capture_overlay_text.cpp).
  void _beginTextEdit(Offset position, std::optional<int> existing = std::nullopt,
                      std::shared_ptr<const TextAnnotation> initial = nullptr,
                      std::optional<double> wrapWidth = std::nullopt);
  void _beginTextAtCursor();
  ToolStyle _textEditStyle(const _TextEdit &edit) const;
  void _positionedTextEditor(Size screen, const Rect &frame);
  void _commitText();
  void _endText();

  // Close request and final actions.
  QCoro::Task<> _requestCancel(bool fromButton = false);
  QCoro::Task<std::optional<CloseSheetResult>> _showCloseSheet(bool fromButton);
  std::optional<SheetAnchor> _cancelAnchor(bool fromButton) const;
  QCoro::Task<> _requestUnshelve();
  QCoro::Task<> _copy();
  QCoro::Task<> _save();
  QCoro::Task<> _share();
  QCoro::Task<> _finish();
  // The share step failed and the capture stays open: said over it.
  void _tellShareFailed();
  QString _fileName() const;
  Rect _shareOrigin() const;

  CaptureSession &session_;
  CaptureController &controller_;

  // Interaction state. The widget's own keyboard focus serves as the
  // editor's focus (object name "capture-overlay").
  QPointer<QVariantAnimation> _intro;
  bool wasFrozen = false;
  QPointer<QWidget> shareButtonKey;
  QPointer<QWidget> closeButtonKey;
  QPointer<QWidget> toolbarKey;
  QPointer<QWidget> actionPanelKey;
  OverlayGesture gesture_;
  bool closing = false;
  std::optional<Offset> pointer;
  QPointer<QTimer> nudgeTimer;
  std::optional<_TextEdit> textEdit;
  std::optional<qint64> lastClickTime;
  Offset lastClickPosition;
  std::optional<Tool> moreTool;
  bool pickModifierHeld_ = false;

  // Presentation.
  QElapsedTimer clock_;
  double introValue_ = 1.0;
  bool hadTarget_ = false;
  // The window's paints are held until the frozen screen arrives.
  bool windowPaintHeld_ = false;
  void _holdWindowPaint(bool hold);
  bool sceneDirty_ = true;
  OverlayScene scene_;
  OverlayPresentation presentation_;
  std::optional<OverlayPainter> painter_;
  // The composed frozen screen and committed marks, so a pointer move is one
  // blit plus the crosshair; freed when the capture ends.
  OverlayBaseCache baseCache_;
  const PanelTheme *theme_ = nullptr;
  std::optional<Qt::CursorShape> cursorShape_;
  std::optional<Rect> toolbarPlace_;
  std::optional<Rect> actionPanelPlace_;
  std::optional<PanelPlacement> lastPlacement_;
  QPointer<ActionPanel> actionPanel_;
  bool actionPanelShelfMode_ = false;
  bool actionPanelShareOnEnter_ = false;
  QPointer<CaptureOverlayInfoPanel> infoPanel_;
  QPointer<QWidget> toolbar_;
  // What the toolbar was built from; a change rebuilds it.
  QString toolbarBuiltFrom_;
  QString stylePanelBuiltFrom_;
  QPointer<QWidget> stylePanel_;
  // It lies over the window, not the overlay: it goes with the capture.
  QPointer<AppToast> shareFailedToast_;
  // The close sheet while it is up.
  QPointer<QWidget> closeSheet_;
};

}  // namespace frambo
