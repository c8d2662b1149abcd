/*
 * Carries one capture from start to reset and keeps the crop area, the active tool and the custom
 * color that go with it. Operations open a _Batch on the session; nested ones share its depth
 * counter and changed flag, so setTool() calling finishPolyline() still notifies once. start() and
 * reset() both drop the frozen screen, the annotations and the history, and go back to the
 * remembered tool. Tool and color changes reach the callbacks before the listeners hear of them.
 */
#include "app/capture/capture_session.h"

#include <algorithm>
#include <string>

namespace frambo {

CaptureSession::_Batch::~_Batch() {
  if (--session_.batchDepth_ > 0 || !session_.batchChanged_) return;
  // Cleared before notifying, so a listener that changes the session again opens a fresh batch
  // with its own notification.
  session_.batchChanged_ = false;
  session_.notifyListeners();
}

CaptureSession::CaptureSession(const nlohmann::ordered_json &storedStyles,
                               const std::optional<QString> &storedLastTool, std::optional<QRgb> customColor,
                               CaptureSessionCallbacks callbacks, QObject *parent)
    : ChangeNotifier(parent), callbacks_(std::move(callbacks)), customColor_(customColor) {
  if (storedStyles.is_object()) {
    for (std::size_t i = 0; i < enumCount<Tool>(); ++i) {
      const Tool t = enumAt<Tool>(i);
      const auto entry = storedStyles.find(std::string(enumName(t)));
      if (entry != storedStyles.end() && entry->is_object())
        styles_.insert_or_assign(t, ToolStyle::fromJson(*entry, ToolStyle::defaultFor(t)));
    }
  }
  if (storedLastTool) {
    const QByteArray name = storedLastTool->toUtf8();
    tool_ = lastTool_ = enumFromName<Tool>(std::string_view(name.constData(), std::size_t(name.size())))
                            .value_or(Tool::none);
  }
}

CaptureSession::~CaptureSession() { _disposeScreen(); }

void CaptureSession::start(const ScreenTarget &target, CaptureMode mode, CaptureIntent intent,
                           std::optional<QString> shelfId) {
  _Batch batch(*this);
  _disposeScreen();
  target_ = target;
  intent_ = intent;
  mode_ = mode;
  shelfId_ = std::move(shelfId);
  selection_.reset();
  tool_ = lastTool_;
  _clearAnnotations();
  // A capture begins: whatever was there before, the view starts over.
  batch.changed();
}

void CaptureSession::reset() {
  _Batch batch(*this);
  // Taken before the clearing below; afterwards these fields would look idle and the reset could
  // go unreported.
  const bool wasActive = target_ || screen_ || !mosaics_.empty() || shelfId_ || selection_ || tool_ != lastTool_;
  _disposeScreen();
  target_.reset();
  shelfId_.reset();
  selection_.reset();
  const bool hadAnnotations = _clearAnnotations();
  tool_ = lastTool_;
  if (wasActive || hadAnnotations) batch.changed();
}

void CaptureSession::dispose() {
  _disposeScreen();
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

bool CaptureSession::hasSelection() const {
  return selection_ && selection_->width() >= 2 && selection_->height() >= 2;
}

void CaptureSession::setSelection(std::optional<Rect> rect) {
  _Batch batch(*this);
  const std::optional<Rect> next = rect ? std::optional(_clampToScreen(*rect)) : std::nullopt;
  if (next == selection_) return;
  selection_ = next;
  batch.changed();
}

// Each edge is clamped on one side only, so a rect wholly off the screen turns inside out: on a
// width of 100, left 120 and right 150 become 120 and 100, which hasSelection() rejects.
Rect CaptureSession::_clampToScreen(const Rect &rect) const {
  const Size size = target_ ? target_->size : Size();
  return {std::max(rect.left, 0.0), std::max(rect.top, 0.0), std::min(rect.right, size.width),
          std::min(rect.bottom, size.height)};
}

void CaptureSession::setTool(Tool tool) {
  if (tool == tool_) return;
  _Batch batch(*this);
  // Must come before the draft is dropped, or a polyline in progress would be lost. The selection
  // is cleared after it, because committing the polyline selects it.
  finishPolyline();
  draft_.reset();
  _selected.clear();
  tool_ = tool;
  // Tool::none is not remembered, so start() and reset() return to the tool used before it.
  if (tool != Tool::none) {
    lastTool_ = tool;
    if (callbacks_.onToolChanged) callbacks_.onToolChanged(tool);
  }
  batch.changed();
}

void CaptureSession::setCustomColor(QRgb color) {
  if (customColor_ == color) return;
  _Batch batch(*this);
  customColor_ = color;
  if (callbacks_.onCustomColorChanged) callbacks_.onCustomColorChanged(color);
  batch.changed();
}

bool CaptureSession::_clearAnnotations() {
  const bool any = !_annotations.empty() || draft_ || !_selected.empty() || !undoStack_.empty() ||
                   !redoStack_.empty();
  _annotations.clear();
  draft_.reset();
  _selected.clear();
  undoStack_.clear();
  redoStack_.clear();
  editBase_.reset();
  return any;
}

void CaptureSession::_disposeScreen() {
  if (screen_) screen_->dispose();
  screen_.reset();
  ++screenGeneration_;
  _disposeMosaics();
}

void CaptureSession::_disposeMosaics() { mosaics_.clear(); }

}  // namespace frambo
