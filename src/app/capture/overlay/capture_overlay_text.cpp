/*
 * Runs the in-place text edit on the overlay, from opening a field to storing its text in the
 * session. _beginTextEdit fills textEdit with a position, a wrap width, the field and, for a text
 * that already exists, its index in the session's annotations. While it is open,
 * _positionedTextEditor passes the field its look, and _textEditStyle picks the style for both
 * that look and the stored annotation. _commitText turns the typed text into an add, a replace or
 * a delete and then calls _endText, which drops the edit and takes the focus back. An engaged
 * textEdit is what marks an edit as open, so the other methods test it first.
 */
#include "app/app_ui_kit/update/update_check.h"
#include "app/capture/overlay/annotation_text_field.h"
#include "app/capture/overlay/capture_overlay.h"
#include "app/annotations/text_annotation.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"

#include <QFocusEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// Typed as a new text, it starts the update check's debug run instead.
const QString kDebugWord = QStringLiteral("qvxreloa");

// Leading spaces and inner line breaks stay: "  ab \n" becomes "  ab".
QString withoutTrailingSpace(const QString &text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

}  // namespace

CaptureOverlay::_TextEdit::_TextEdit(Offset position, std::optional<int> existing, double width,
                                     AnnotationTextField *field)
    : position(position), existing(existing), width(width), field(field) {}

// Ending the edit removes its field. It is hidden at once, because deleteLater acts only when
// control is back in the event loop.
CaptureOverlay::_TextEdit::~_TextEdit() {
  if (!field) return;
  // Later: the edit may end from inside the field's own key handler.
  field->onKey = nullptr;
  field->hide();
  field->deleteLater();
}

void CaptureOverlay::_beginTextEdit(Offset position, std::optional<int> existing,
                                    std::shared_ptr<const TextAnnotation> initial, std::optional<double> wrapWidth) {
  // Drops an edit that is still open without storing it; a caller that wants its text has to run
  // _commitText first.
  textEdit.reset();
  const double screenWidth = session_.target() ? session_.target()->size.width : double(width());
  const Rect frame = session_.selection().value_or(Rect::fromLTWH(0, 0, screenWidth, double(height())));
  double w;
  if (wrapWidth) {
    w = *wrapWidth;
  } else if (initial) {
    w = initial->wrapWidth();
  } else {
    // A new text runs to the right edge of the selection but gets at least 60: with the edge at
    // 500 and the position at 470, the 30 left over become 60. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp requires.
    w = std::clamp(frame.right - position.dx, 60.0, std::max(60.0, screenWidth));
  }
  // An infinite wrap width becomes the screen width.
  w = std::isnan(w) ? screenWidth : std::clamp(w, 40.0, std::max(40.0, screenWidth));

  auto *field = new AnnotationTextField(initial ? initial->text() : QString(), this);
  field->onKey = [this](QKeyEvent *event) { return _onKey(event); };
  textEdit.emplace(position, existing, w, field);
  _rebuild();
  field->show();
  field->raise();
  // After the next frame, when this edit is still the open one.
  QPointer<AnnotationTextField> opened(field);
  QTimer::singleShot(0, this, [this, opened] {
    if (!opened || !textEdit || textEdit->field != opened) return;
    opened->setFocus(Qt::OtherFocusReason);
    QTextCursor caret = opened->textCursor();
    caret.movePosition(QTextCursor::End);
    opened->setTextCursor(caret);
  });
}

// Opens a new text at the pointer when it is inside the selection and not over a panel, else in
// the middle of the selection. Does nothing while another edit is open.
void CaptureOverlay::_beginTextAtCursor() {
  const std::optional<Rect> area = session_.selection();
  if (!area || !_frozen() || textEdit) return;
  Offset position;
  if (pointer && area->contains(*pointer) && !_overPanel(*pointer)) {
    position = *pointer;
  } else {
    const double fontSize = session_.styleOf(Tool::text).fontSize();
    // Moves up by half a line of 1.2 times the font size, so the first line is centred on the
    // middle: a size of 20 gives 12.
    position = area->center() - Offset{0, fontSize * 1.2 / 2};
  }
  _beginTextEdit(position);
}

// An edited text keeps its own style; a new one takes the text tool's current style. An index
// outside the list also falls back to the tool's style instead of reading past the end.
ToolStyle CaptureOverlay::_textEditStyle(const _TextEdit &edit) const {
  const AnnotationList annotations = session_.annotations();
  if (edit.existing && *edit.existing >= 0 && std::size_t(*edit.existing) < annotations.size()) {
    return annotations[*edit.existing]->style();
  }
  return session_.styleOf(Tool::text);
}

void CaptureOverlay::_positionedTextEditor(Size screen, const Rect &frame) {
  if (!textEdit || !textEdit->field) return;
  const ToolStyle style = _textEditStyle(*textEdit);
  const EdgeInsets pad = TextAnnotation::framePadding(style);
  double maxWidth = textEdit->width;
  if (!std::isfinite(maxWidth)) {
    maxWidth = std::clamp(frame.right - textEdit->position.dx, 60.0, std::max(60.0, screen.width));
  }
  textEdit->field->setLook(textEdit->position, style, pad, maxWidth);
  textEdit->field->setBubble(style.frame() == TextFrame::bubble
                                 ? std::optional(BubbleEditorPainter{style, {pad.left, pad.top, pad.right, pad.bottom}})
                                 : std::nullopt);
}

void CaptureOverlay::focusInEvent(QFocusEvent *event) {
  // A click on the style panel or a popover hands the focus up to the
  // overlay, the first ancestor that takes click focus: typing goes on in
  // the open text instead. Presses that end the edit set the focus later.
  if (event->reason() == Qt::MouseFocusReason && textEdit && textEdit->field && textEdit->field->isVisible())
    textEdit->field->setFocus(Qt::OtherFocusReason);
}

// Stores the open text and closes the edit. Blank text adds nothing when the edit is new and
// deletes the annotation when it belongs to an existing one.
void CaptureOverlay::_commitText() {
  if (!textEdit) return;
  const QString text = withoutTrailingSpace(textEdit->field ? textEdit->field->toPlainText() : QString());
  // This reference points into textEdit, so it must not be used after _endText has reset it.
  const _TextEdit &edit = *textEdit;
  if (!edit.existing && text.trimmed().toLower() == kDebugWord) {
    debugPrint(QStringLiteral("[Update] debug word typed in text tool"));
    detach(UpdateCheck::debugForceCheck());
  } else if (!text.trimmed().isEmpty()) {
    auto annotation = std::make_shared<const TextAnnotation>(edit.position, text, edit.width, _textEditStyle(edit));
    if (edit.existing) {
      session_.replaceAt(*edit.existing, annotation);
    } else {
      session_.addAnnotation(annotation);
    }
  } else if (edit.existing) {
    session_.deleteAt(*edit.existing);
  }
  _endText();
}

// The edit is reset before the rebuild, so the rebuild already sees no open text. The overlay then
// takes the focus that the field held.
void CaptureOverlay::_endText() {
  textEdit.reset();
  _rebuild();
  setFocus(Qt::OtherFocusReason);
}

}  // namespace frambo
