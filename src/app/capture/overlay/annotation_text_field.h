#pragma once

#include "app/capture/overlay/bubble_editor_backdrop.h"
#include "app/annotations/text_layout.h"
#include "app/annotations/tool_style.h"
#include "toolkit/core/geometry.h"

#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <optional>

namespace frambo {

class TextFieldLayout;

// The in-place editor of a text mark: a frameless, transparent text edit
// whose characters are laid out and drawn as the committed mark's are. It
// is as wide as its text, at least 40 and at most its maximum width, and as
// high as its lines, with the frame padding around the text.
class AnnotationTextField : public QTextEdit {
  Q_OBJECT

 public:
  static constexpr double minWidth = 40;
  static constexpr int caretWidth = 2;

  AnnotationTextField(const QString &text, QWidget *parent);
  ~AnnotationTextField() override;

  // Called with every key press and release before the field types it;
  // true means the key was handled and is not typed.
  std::function<bool(QKeyEvent *)> onKey;

  // The text's top-left corner in the parent's coordinates, the style it
  // shows, the padding around the text and the wrap width. Re-places and
  // re-lays the field only when something changed.
  void setLook(Offset textOrigin, const ToolStyle &style, const EdgeInsets &pad, double maxWidth);
  // The text area inside the field (without the padding), in the parent's
  // coordinates.
  Rect textRect() const;
  // The speech bubble drawn behind the field, or none for plain text. It
  // follows the field as the text grows.
  void setBubble(std::optional<BubbleEditorPainter> painter);
  BubbleEditorBackdrop *bubble() const { return bubble_; }
  const ToolStyle &style() const { return style_; }

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;

 private:
  void _place();
  void _placeBubble();

  TextFieldLayout *layout_;
  Offset origin_;
  ToolStyle style_;
  EdgeInsets pad_;
  double maxWidth_ = 0;
  bool styled_ = false;
  Rect textRect_;
  std::optional<BubbleEditorPainter> bubblePainter_;
  QPointer<BubbleEditorBackdrop> bubble_;
};

}  // namespace frambo
