/*
 * Builds the rounded list container from two nested widgets: the outer tile only keeps the margin,
 * while the inner box paints the fill and stacks the rows without gaps. The two free functions
 * return a tile without a parent, so the caller must place it in a layout or own it.
 */
#include "app/app_ui_kit/tiles.h"

#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/tokens.h"

#include <QPainter>
#include <QVBoxLayout>

namespace frambo {

namespace {

class TileBox : public QWidget {
 public:
  explicit TileBox(QWidget *parent) : QWidget(parent) { InkWell::setInkClip(this, ListItemTile::kRadius); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = ListColors::item(this);
    p.setPen(QPen(fill, 1));
    p.setBrush(fill);
    const double r = ListItemTile::kRadius;
    // The half-pixel inset keeps the 1-pixel outline inside the widget; the radius shrinks with
    // it, 12 to 11.5, so the stroke's outer edge has radius 12.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
  }
};

}  // namespace

ListItemTile::ListItemTile(QMargins margin, QWidget *parent)
    : QWidget(parent), box_(new TileBox(this)), column_(new QVBoxLayout(box_)), margin_(margin) {
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(margin);
  outer->setSpacing(0);
  outer->addWidget(box_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

void ListItemTile::addChild(QWidget *child) { column_->addWidget(child); }

ListItemTile *listItemTile(QWidget *child, QMargins margin) {
  auto *tile = new ListItemTile(margin);
  tile->addChild(child);
  return tile;
}

ListItemTile *listSection(const QList<QWidget *> &children, QMargins margin) {
  auto *tile = new ListItemTile(margin);
  for (QWidget *c : children) tile->addChild(c);
  return tile;
}

}  // namespace frambo
