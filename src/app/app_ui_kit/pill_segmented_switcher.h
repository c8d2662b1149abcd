#pragma once

// A pill-shaped segmented control: segments at their natural widths when
// they fit, otherwise sharing the width equally with wrapping labels.

#include <QColor>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace frambo {

class InkWell;
class PulsingDot;

enum class SegmentLayout { content, wrap };

struct PillSegmentedSwitcherOptions {
  QStringList labels;
  int selectedIndex = 0;
  std::function<void(int)> onChanged;
  std::optional<int> badgeIndex;
  QColor badgeColor = QColor(0xDE, 0x3B, 0x3B);
  bool badgePulses = false;
};

class PillSegmentedSwitcher : public QWidget {
  Q_OBJECT
 public:
  explicit PillSegmentedSwitcher(PillSegmentedSwitcherOptions options, QWidget *parent = nullptr);

  void setSelectedIndex(int index);
  int selectedIndex() const { return options_.selectedIndex; }
  void setBadge(std::optional<int> index, QColor color, bool pulses);

  // content when the offered width is unbounded or holds the natural width.
  static SegmentLayout chooseLayout(double offeredWidth, double naturalWidth);
  // 8, plus per label 44 and, for a non-empty label, 22 and its width.
  double contentWidth() const;
  SegmentLayout currentLayout() const { return geometry_.layout; }
  QRectF trackRect() const { return geometry_.track; }
  QRectF segmentRect(int i) const { return geometry_.segments.value(i).box; }
  QRectF labelRect(int i) const { return geometry_.segments.value(i).label; }
  int labelLines(int i) const;
  bool labelElided(int i) const;
  PulsingDot *badgeDot() const { return dot_; }
  QColor badgeDotColor() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  bool event(QEvent *) override;

 private:
  struct Segment {
    QRectF box, label, check;
    int lines = 0;
    bool elided = false;
  };
  struct Geometry {
    SegmentLayout layout = SegmentLayout::content;
    QRectF track;
    QList<Segment> segments;
    double height = 0;
  };
  Geometry compute(double width) const;
  void rebuild();
  void apply();
  void paintSegment(QPainter &p, int i);

  PillSegmentedSwitcherOptions options_;
  QList<InkWell *> inks_;
  QList<double> selection_;  // 0..1 per segment, animated
  QVariantAnimation *fade_;
  PulsingDot *dot_ = nullptr;
  Geometry geometry_;
};

}  // namespace frambo
