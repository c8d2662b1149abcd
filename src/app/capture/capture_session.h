#pragma once

#include "app/annotations/annotation.h"
#include "app/capture/paint_context.h"
#include "app/annotations/tool.h"
#include "app/annotations/tool_style.h"
#include "app/services/screen_capture.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/notifiers.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace frambo {

// What the primary action of a capture does: copy, or share. Compared by
// index elsewhere, so the order is fixed.
enum class CaptureIntent { capture, share };
// How a capture began.
enum class CaptureMode { region, window, screen, shelf };

class PolylineAnnotation;

using AnnotationList = std::vector<AnnotationPtr>;

// Where the session reports what should outlive the run. Each may be empty.
struct CaptureSessionCallbacks {
  std::function<void(Tool)> onToolChanged;
  std::function<void(Tool, const ToolStyle &)> onStyleChanged;
  std::function<void(QRgb)> onCustomColorChanged;
};

// The editable state of the capture on screen: its display, crop area,
// tools and styles, and the annotations with their draft, selection and
// history. One instance lives for the whole run; start() and reset() bracket
// each capture. Every operation that changes something notifies exactly
// once, at its end; one that changes nothing does not notify.
//
// Members are defined by job: capture_session.cpp (life cycle, crop, tools,
// styles), capture_session_drafts.cpp, capture_session_selection.cpp,
// capture_session_editing.cpp, capture_session_history.cpp,
// capture_session_render.cpp (frozen screen, mosaics, PNG rendering).
class CaptureSession : public ChangeNotifier {
 public:
  // storedStyles: tool name -> style JSON object, as the settings keep it.
  CaptureSession(const nlohmann::ordered_json &storedStyles, const std::optional<QString> &storedLastTool,
                 std::optional<QRgb> customColor, CaptureSessionCallbacks callbacks = {},
                 QObject *parent = nullptr);
  ~CaptureSession() override;

  // State read by the controller and the overlay.
  Tool lastTool() const { return lastTool_; }
  const std::optional<ScreenTarget> &target() const { return target_; }
  // The frozen display image; null until the capture is frozen.
  const CapturedScreen *screen() const { return screen_.get(); }
  CaptureIntent intent() const { return intent_; }
  CaptureMode mode() const { return mode_; }
  const std::optional<QString> &shelfId() const { return shelfId_; }
  // Block size (logical pixels) -> mosaic image of the frozen screen.
  const std::map<double, QImage> &mosaics() const { return mosaics_; }
  const std::optional<Rect> &selection() const { return selection_; }
  Tool tool() const { return tool_; }
  const std::map<Tool, ToolStyle> &styles() const { return styles_; }
  std::optional<QRgb> customColor() const { return customColor_; }
  const AnnotationPtr &draft() const { return draft_; }
  Offset dragOrigin() const { return dragOrigin_; }
  const std::vector<AnnotationList> &undoStack() const { return undoStack_; }
  const std::vector<AnnotationList> &redoStack() const { return redoStack_; }

  // Life cycle, crop area, tools and styles.
  void start(const ScreenTarget &target, CaptureMode mode, CaptureIntent intent = CaptureIntent::capture,
             std::optional<QString> shelfId = std::nullopt);
  void reset();
  // Frees the frozen screen and drops every listener.
  void dispose();
  bool hasSelection() const;
  void setSelection(std::optional<Rect> rect);
  void setTool(Tool tool);
  ToolStyle styleOf(Tool tool) const;
  // The tool whose style the style panel edits; none for the select tool.
  std::optional<Tool> styleTarget() const;
  ToolStyle currentStyle() const;
  void setStyle(const ToolStyle &style);
  void setCustomColor(QRgb color);

  // Drafts.
  void beginDraft(Offset point);
  void updateDraft(Offset point, bool constrained);
  void commitDraft();
  void cancelDraft();
  bool draftIsMeaningful() const;
  void addPolylineVertex(Offset point);
  void finishPolyline();
  void cancelPolyline();
  std::optional<Offset> polylineStart() const;
  bool polylineCanClose() const;

  // Selection.
  AnnotationList annotations() const { return _annotations; }
  std::vector<int> selectedIndices() const { return _selected; }
  std::optional<int> selectedIndex() const;
  AnnotationPtr selected() const;
  bool hasSelectedAnnotations() const { return !_selected.empty(); }
  bool isSelected(int index) const;
  void select(std::optional<int> index);
  void toggleSelect(int index);
  void selectAll();
  void selectAllIn(const Rect &rect, bool adding);
  std::optional<int> hitAnnotation(Offset point) const;
  bool hitSelected(Offset point) const;
  // The handle of the one selected annotation within reach of the point, or -1.
  int hitSelectedHandle(Offset point) const;

  // Editing. beginEdit() opens a gesture (a move, a handle drag, a run of
  // nudges) that becomes one undo step once it changes something.
  void beginEdit();
  void moveSelected(Offset delta);
  void resizeSelected(int handle, Offset point, bool constrained);
  void addAnnotation(AnnotationPtr annotation);
  void replaceAt(int index, AnnotationPtr annotation);
  void deleteAt(int index);
  void deleteSelected();
  void duplicateSelected();

  // History.
  bool canUndo() const { return draft_ != nullptr || !undoStack_.empty(); }
  bool canRedo() const { return !redoStack_.empty(); }
  void undo();
  void redo();
  // Replaces the whole list (a reopened capture); not undoable.
  void restoreAnnotations(AnnotationList list);

  // Frozen screen and rendering. attachScreen() takes the screen over and
  // completes once its mosaics are in place, or dropped because the capture
  // was reset or another screen attached meanwhile.
  QCoro::Task<> attachScreen(std::unique_ptr<CapturedScreen> screen);
  // None while there are no mosaics.
  std::optional<PaintContext> paintContext() const;
  // The crop area at device resolution, with and without the annotations.
  // Throw StateError without a frozen screen, a usable crop area or mosaics.
  QCoro::Task<QByteArray> renderPng();
  QCoro::Task<QByteArray> renderCropPng();

 private:
  // Collects the changes of one operation, nested calls included, and
  // notifies once when the outermost operation ends, if anything changed.
  class _Batch {
   public:
    explicit _Batch(CaptureSession &session) : session_(session) { ++session_.batchDepth_; }
    ~_Batch();
    void changed() { session_.batchChanged_ = true; }
    _Batch(const _Batch &) = delete;
    _Batch &operator=(const _Batch &) = delete;

   private:
    CaptureSession &session_;
  };

  Rect _clampToScreen(const Rect &rect) const;
  void _remember(Tool tool, const ToolStyle &style);
  AnnotationPtr _styleLead() const;
  // Whether anything was there to clear.
  bool _clearAnnotations();
  void _disposeScreen();
  void _disposeMosaics();
  // `image` is the screen or a mip level of it; the mosaic's size follows
  // the screen's pixels.
  static QCoro::Task<QImage> _buildMosaic(QImage image, QSize screenPixels, double scale, double block);
  QCoro::Task<QByteArray> _render(bool withAnnotations);

  bool _isMeaningful(const Annotation &annotation) const;
  std::shared_ptr<const PolylineAnnotation> _polylineDraft() const;
  std::shared_ptr<const PolylineAnnotation> _polylineFixed() const;
  void _commitPolyline(std::shared_ptr<const PolylineAnnotation> polyline);

  void _pushUndo();
  // Makes the step that beginEdit() opened, on the gesture's first change.
  void _openEditStep();
  void _selectLast();
  void _restore(AnnotationList list);
  void _renumber();
  Offset _constrainHandle(const Annotation &annotation, int handle, Offset point) const;
  bool _validIndex(int index) const { return index >= 0 && std::size_t(index) < _annotations.size(); }

  Tool lastTool_ = Tool::none;
  CaptureSessionCallbacks callbacks_;
  std::optional<ScreenTarget> target_;
  std::unique_ptr<CapturedScreen> screen_;
  // Bumped whenever screen_ changes, so a mosaic build can tell that its
  // screen is gone even when a new one took the same address.
  std::uint64_t screenGeneration_ = 0;
  CaptureIntent intent_ = CaptureIntent::capture;
  CaptureMode mode_ = CaptureMode::region;
  std::optional<QString> shelfId_;
  std::map<double, QImage> mosaics_;
  std::optional<Rect> selection_;
  Tool tool_ = Tool::none;
  std::map<Tool, ToolStyle> styles_;
  std::optional<QRgb> customColor_;
  AnnotationList _annotations;
  AnnotationPtr draft_;
  Offset dragOrigin_;
  std::vector<int> _selected;
  std::vector<AnnotationList> undoStack_;
  std::vector<AnnotationList> redoStack_;
  // The list as it was at beginEdit(), until the gesture changes something.
  std::optional<AnnotationList> editBase_;

  int batchDepth_ = 0;
  bool batchChanged_ = false;
};

}  // namespace frambo
