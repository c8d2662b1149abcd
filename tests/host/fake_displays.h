/*
 * Stands in for the display source, so tests can lay out screens and place the pointer by
 * assigning plain fields.
 */
#pragma once

#include "host/display.h"

namespace frambo::testing {

// Displays, pointer and buttons set by the test.
class FakeDisplays : public DisplaySource {
 public:
  QList<HostDisplay> list;
  int main = 0;
  QPointF cursor;
  Qt::MouseButtons buttons;

  QList<HostDisplay> displays() const override { return list; }
  // An empty list gives -1 whatever `main` holds.
  int mainIndex() const override { return list.isEmpty() ? -1 : main; }
  QPointF pointer() const override { return cursor; }
  Qt::MouseButtons pressedButtons() const override { return buttons; }

  static HostDisplay display(std::optional<quint32> id, QRect geometry, double scale = 1.0) {
    HostDisplay d;
    d.name = QStringLiteral("fake-%1").arg(id.value_or(0));
    d.displayId = id;
    d.geometry = geometry;
    d.scale = scale;
    // Scales the corner too: (1440, 0) at scale 2 starts at pixel 2880, so mixed scales may need
    // their own pixelRect.
    d.pixelRect = QRect(geometry.topLeft() * scale, geometry.size() * scale);
    return d;
  }
};

}  // namespace frambo::testing
