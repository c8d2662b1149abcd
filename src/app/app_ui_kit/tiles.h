#pragma once

// The rounded list container that holds the rows of every page.

#include <QMargins>
#include <QWidget>

class QVBoxLayout;

namespace frambo {

// A box inset by its margin, filled with the list item colour, corner
// radius 12; the ripples of the rows inside are clipped to its shape.
class ListItemTile : public QWidget {
  Q_OBJECT
 public:
  static QMargins defaultMargin() { return QMargins(12, 0, 12, 0); }
  static constexpr double kRadius = 12;

  explicit ListItemTile(QMargins margin = defaultMargin(), QWidget *parent = nullptr);

  // Appends a child below the others.
  void addChild(QWidget *child);
  QWidget *box() const { return box_; }
  QVBoxLayout *column() const { return column_; }
  QMargins margin() const { return margin_; }

 private:
  QWidget *box_;
  QVBoxLayout *column_;
  QMargins margin_;
};

ListItemTile *listItemTile(QWidget *child, QMargins margin = ListItemTile::defaultMargin());
ListItemTile *listSection(const QList<QWidget *> &children, QMargins margin = ListItemTile::defaultMargin());

}  // namespace frambo
