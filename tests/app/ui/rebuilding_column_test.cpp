// A rebuilt column keeps the page where the user left it.
#include "app/ui/section_screen.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// A focused row near the top (or the end) of a page taller than its scroll area: the
// rebuild that a switch in that row starts must not scroll the page to
// wherever the focus would wander while the old rows go.
TEST(RebuildingColumn, ARebuildWithAFocusedRowLeavesThePageWhereItWas) {
  QScrollArea area;
  area.setWidgetResizable(true);
  area.resize(300, 200);
  QPointer<QPushButton> first;
  auto *column = new RebuildingColumn([&first](QWidget *) {
    QList<QWidget *> rows;
    for (int i = 0; i < 12; ++i) {
      auto *row = new QPushButton(QStringLiteral("Row %1").arg(i));
      row->setFixedHeight(60);
      row->setFocusPolicy(Qt::StrongFocus);
      if (i == 0) first = row;
      rows << row;
    }
    return rows;
  });
  area.setWidget(column);
  area.show();
  area.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
  first->setFocus();
  ASSERT_TRUE(first->hasFocus());
  ASSERT_EQ(area.verticalScrollBar()->value(), 0);
  column->rebuildNow();
  QCoreApplication::processEvents();
  EXPECT_EQ(area.verticalScrollBar()->value(), 0);
  QWidget *focused = QApplication::focusWidget();
  EXPECT_TRUE(focused == nullptr || focused == column || !focused->isHidden());

  // Scrolled to its end, with the focus on the last row, it stays there.
  QScrollBar *bar = area.verticalScrollBar();
  bar->setValue(bar->maximum());
  const int end = bar->value();
  ASSERT_GT(end, 0);
  column->findChildren<QPushButton *>().last()->setFocus();
  column->rebuildNow();
  // Laid out over a few passes: the new rows show after the current event.
  QTest::qWait(100);
  ASSERT_EQ(bar->maximum(), end);
  EXPECT_EQ(bar->value(), end);
}

}  // namespace
}  // namespace frambo
