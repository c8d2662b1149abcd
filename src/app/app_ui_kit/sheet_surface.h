#pragma once

#include <QRect>
#include <QWidget>

namespace frambo {

// The surface of a sheet: a card (all corners 14, elevation 6) or a bottom
// sheet (top corners 16), in appBottomSheetColor, holding one child. A card
// is larger than its visible rectangle by its shadow.
class SheetSurface : public QWidget {
  Q_OBJECT

 public:
  enum class Mode { card, bottom };

  SheetSurface(Mode mode, QWidget *parent);
  void setMode(Mode mode);
  Mode mode() const { return mode_; }
  void setChild(QWidget *child);
  QWidget *child() const { return child_; }
  // Where the sheet shows, in the parent's coordinates.
  void setVisibleRect(const QRect &rect);
  QRect visibleRect() const { return visible_; }
  int childHeightFor(int width) const;
  // The child's own width, at most maxWidth.
  int childWidthFor(int maxWidth) const;
  int shadowMargin() const;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;

 private:
  Mode mode_;
  QWidget *child_ = nullptr;
  QRect visible_;
};

}  // namespace frambo
