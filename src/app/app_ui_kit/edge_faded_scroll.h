#pragma once

// A vertical scroll view whose top and bottom edges fade out over 24 pixels
// while more content lies beyond them.

#include <QScrollArea>

class QScrollBar;

namespace frambo {

// Gives `bar` the page's colours of the theme in force at `context`
// (track in the list background, handle in the separator colour) instead
// of the desktop style's, which stay light under the dark theme.
void applyPageScrollBarColors(QScrollBar *bar, const QWidget *context);

class EdgeFadedVerticalScroll : public QScrollArea {
  Q_OBJECT
 public:
  explicit EdgeFadedVerticalScroll(QWidget *child, double fadeExtent = 24, QWidget *parent = nullptr);

  bool fadeTop() const { return fadeTop_; }
  bool fadeBottom() const { return fadeBottom_; }
  double fadeExtent() const { return fadeExtent_; }

 Q_SIGNALS:
  void fadesChanged();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  // The flags are recomputed after the current frame, never during layout,
  // and the mask changes only when a flag does.
  void scheduleUpdate();
  void updateFades();
  void applyMask();

  double fadeExtent_;
  bool fadeTop_ = false;
  bool fadeBottom_ = false;
  bool scheduled_ = false;
};

}  // namespace frambo
