/*
 * Turns key events on the overlay into session edits, cancellation and the copy, save, share and
 * shelve actions. _onKey tests its cases from the most to the least specific: an open text field,
 * a polyline in progress, Escape, then the commands that need a frozen screen. True means the key
 * was used up; false lets it travel on, for instance to the text field. Arrow keys go through
 * _nudge and _endNudge, which share one timer to join quick steps into a single run.
 */
#include "app/app_ui_kit/theme_shortcut.h"
#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/capture/overlay/tool_keys.h"
#include "toolkit/core/async.h"
#include "toolkit/keys/key_table.h"

#include <QKeyEvent>
#include <QTimer>

namespace frambo {

namespace {

constexpr int kNudgeWindowMs = 800;

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

std::optional<Offset> CaptureOverlay::_arrowDelta(int key) {
  switch (key) {
    case Qt::Key_Left: return Offset{-1, 0};
    case Qt::Key_Right: return Offset{1, 0};
    case Qt::Key_Up: return Offset{0, -1};
    case Qt::Key_Down: return Offset{0, 1};
    default: return std::nullopt;
  }
}

bool CaptureOverlay::_isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return true;
    default: return false;
  }
}

bool CaptureOverlay::_onKey(QKeyEvent *event) {
  if (!session_.target()) return false;
  const int key = event->key();
  if (_isPickModifier(key) && !event->isAutoRepeat()) {
    // The cursor rule reads the pick modifier.
    _notePickModifier(event);
    cursorShape_.reset();
    _rebuild();
    return false;
  }
  const std::optional<Offset> arrow = _arrowDelta(key);
  // Releases end here, and so do repeats of keys other than arrows: holding Delete or Ctrl+Z acts
  // once, while a held arrow keeps moving.
  if (event->type() != QEvent::KeyPress || (event->isAutoRepeat() && !arrow)) return false;
  if (isThemeToggleShortcut(*event)) return false;
  // Modifiers leave the run open, so Shift can be pressed halfway to switch from 1 px to 10 px
  // steps within the same undo step.
  if (!arrow && !_isModifierKey(key)) _endNudge();

  const Qt::KeyboardModifiers mods = event->modifiers();
  // Command is Super or Ctrl here; Option is Alt.
  const bool cmd = mods & (Qt::MetaModifier | Qt::ControlModifier);
  const bool shift = mods & Qt::ShiftModifier;
  const bool option = mods & Qt::AltModifier;
  const bool enter = isEnter(key);

  if (textEdit) {
    if (key == Qt::Key_Escape) {
      _endText();
      return true;
    }
    if (enter && !shift) {
      _commitText();
      return true;
    }
    // Everything else, Shift+Enter included, is typing.
    return false;
  }
  if (_polylineDrafting() && (key == Qt::Key_Escape || enter)) {
    if (key == Qt::Key_Escape) {
      session_.cancelPolyline();
    } else {
      session_.finishPolyline();
    }
    return true;
  }
  // One press undoes one level: first the draft awaiting its second click, then the selection, and
  // with neither left the capture itself.
  if (key == Qt::Key_Escape) {
    if (_armedDraft()) {
      gesture_ = gesture::Idle{};
      session_.cancelDraft();
    } else if (session_.hasSelectedAnnotations()) {
      session_.select(std::nullopt);
    } else {
      // Also while waiting for the frozen screen: a host that never answers
      // must not keep the user behind a full-screen window.
      gesture_ = gesture::Idle{};
      detach(_requestCancel());
    }
    return true;
  }
  if (!_frozen()) return false;
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    session_.deleteSelected();
    return true;
  }
  if (!cmd && !shift && !option) {
    const std::optional<KeyTableEntry> physical = keyForEvent(*event);
    if (const std::optional<Tool> tool = physical ? toolForKey(physical->usbHid) : std::nullopt) {
      session_.setTool(*tool);
      if (*tool == Tool::text) _beginTextAtCursor();
      return true;
    }
  }
  if (arrow && !cmd) {
    if (!session_.hasSelectedAnnotations() || _armedDraft()) return false;
    _nudge(*arrow * (shift ? 10.0 : 1.0));
    return true;
  }
  if (enter) {
    detach(_finish());
    return true;
  }
  if (cmd) {
    switch (key) {
      case Qt::Key_C: detach(_copy()); return true;
      case Qt::Key_D:
        if (shift) {
          detach(controller_.shelve());
        } else {
          session_.duplicateSelected();
        }
        return true;
      case Qt::Key_A: session_.selectAll(); return true;
      case Qt::Key_S: detach(shift ? _share() : _save()); return true;
      case Qt::Key_Z:
        if (shift) {
          session_.redo();
        } else {
          session_.undo();
        }
        return true;
      default: break;
    }
  }
  return false;
}

// Each step restarts the window, so presses at 0, 700 and 1400 ms form one run that ends at 2200
// ms. beginEdit has to come before the run's first move.
void CaptureOverlay::_nudge(Offset delta) {
  // The whole run of nudges is one undo step.
  if (!nudgeTimer) {
    session_.beginEdit();
    nudgeTimer = new QTimer(this);
    nudgeTimer->setSingleShot(true);
    connect(nudgeTimer.data(), &QTimer::timeout, this, [this] { _endNudge(); });
  }
  nudgeTimer->start(kNudgeWindowMs);
  session_.moveSelected(delta);
}

void CaptureOverlay::_endNudge() {
  if (!nudgeTimer) return;
  nudgeTimer->stop();
  // Not deleted at once: the timer may be the one calling.
  nudgeTimer->deleteLater();
  // Deferred deletion leaves the pointer set until the event loop runs. Without this, a nudge
  // arriving before then would join the ended run and restart a timer about to be deleted.
  nudgeTimer.clear();
  session_.notifyListeners();
}

}  // namespace frambo
