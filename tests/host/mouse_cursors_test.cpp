/*
 * Checks the drawn diagonal resize cursors without showing a window. The first tests ask
 * MouseCursors directly and compare pointers to see that cursors are shared, the next installs the
 * lookup in the toolkit's process-wide Cursors and puts the previous one back, and the last reads
 * single pixels of the arrow image.
 */
#include "host/mouse_cursors.h"
#include "toolkit/core/cursors.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(MouseCursors, TheSixDiagonalKindsShareTwoCursorsMadeOnce) {
  const QCursor *nwse = MouseCursors::diagonal(QStringLiteral("resizeUpLeft"));
  ASSERT_NE(nwse, nullptr);
  EXPECT_EQ(MouseCursors::diagonal(QStringLiteral("resizeUpLeft")), nwse);
  EXPECT_EQ(MouseCursors::diagonal(QStringLiteral("resizeDownRight")), nwse);
  EXPECT_EQ(MouseCursors::diagonal(QStringLiteral("resizeUpLeftDownRight")), nwse);
  const QCursor *nesw = MouseCursors::diagonal(QStringLiteral("resizeUpRightDownLeft"));
  ASSERT_NE(nesw, nullptr);
  EXPECT_NE(nesw, nwse);
  EXPECT_EQ(MouseCursors::diagonal(QStringLiteral("resizeUpRight")), nesw);
  EXPECT_EQ(MouseCursors::diagonal(QStringLiteral("resizeDownLeft")), nesw);
  EXPECT_EQ(nwse->shape(), Qt::BitmapCursor);
  // The middle of a cursor 24 points wide and high.
  EXPECT_EQ(nwse->hotSpot(), QPoint(12, 12));
}

TEST(MouseCursors, OtherKindsGetTheToolkitsOwnCursor) {
  // "ResizeUpLeft" shows that the match is case-sensitive, and the empty name must fall through
  // like an unknown one.
  for (const char *kind : {"basic", "resizeLeftRight", "resizeUpDown", "ResizeUpLeft", ""}) {
    EXPECT_EQ(MouseCursors::diagonal(QString::fromLatin1(kind)), nullptr) << kind;
    const QCursor fallback = MouseCursors::cursorFor(QString::fromLatin1(kind), [](const QString &) {
      return QCursor(Qt::WaitCursor);
    });
    EXPECT_EQ(fallback.shape(), Qt::WaitCursor) << kind;
  }
  EXPECT_EQ(MouseCursors::cursorFor(QStringLiteral("text")).shape(), Qt::IBeamCursor);
  EXPECT_EQ(MouseCursors::cursorFor(QStringLiteral("resizeLeftRight")).shape(), Qt::SizeHorCursor);
}

TEST(MouseCursors, InstalledTheyAnswerTheToolkitsLookupForTheDiagonalKindsOnly) {
  // An empty lookup leaves the toolkit its own cursors for the first check. The one it replaces is
  // restored at the end, so other tests are not affected.
  const Cursors::Lookup previous = Cursors::setLookup({});
  EXPECT_EQ(Cursors::forKind(QStringLiteral("resizeUpLeft")).shape(), Qt::SizeFDiagCursor) << "before install";
  MouseCursors::install();
  EXPECT_EQ(Cursors::forKind(QStringLiteral("resizeDownLeft")).shape(), Qt::BitmapCursor);
  // Copies of a pixmap share its cache key, so equal keys show that the toolkit hands out the same
  // drawn image.
  EXPECT_EQ(Cursors::forKind(QStringLiteral("resizeDownLeft")).pixmap().cacheKey(),
            MouseCursors::diagonal(QStringLiteral("resizeUpRight"))->pixmap().cacheKey());
  EXPECT_EQ(Cursors::forKind(QStringLiteral("resizeUpLeftDownRight")).pixmap().cacheKey(),
            MouseCursors::diagonal(QStringLiteral("resizeUpLeft"))->pixmap().cacheKey());
  EXPECT_EQ(Cursors::forKind(QStringLiteral("text")).shape(), Qt::IBeamCursor);
  EXPECT_EQ(Cursors::forKind(QStringLiteral("ResizeUpLeft")).shape(), Qt::ArrowCursor);
  Cursors::setLookup(previous);
}

// Pixels of the arrow image at pixel ratio 2, in points.
QRgb at(const QImage &image, double x, double y) {
  // 13.55 points become 27.1, which is cut to pixel 27.
  return image.pixel(static_cast<int>(x * 2), static_cast<int>(y * 2));
}
// The arrow is black and white, so red alone tells them apart; the alpha limit keeps out
// half-covered edge pixels.
bool black(QRgb c) { return qAlpha(c) > 230 && qRed(c) < 30; }
bool white(QRgb c) { return qAlpha(c) > 230 && qRed(c) > 225; }
bool clear(QRgb c) { return qAlpha(c) < 10; }

TEST(MouseCursors, TheArrowRunsAlongItsDiagonalWithAWhiteRim) {
  const QImage nesw = MouseCursors::arrowImage(45, 2);
  ASSERT_EQ(nesw.size(), QSize(48, 48));
  EXPECT_TRUE(black(at(nesw, 12.1, 12.1)));
  EXPECT_TRUE(black(at(nesw, 17.0, 7.0))) << "head towards the top-right corner";
  EXPECT_TRUE(black(at(nesw, 7.0, 17.0))) << "head towards the bottom-left corner";
  EXPECT_TRUE(clear(at(nesw, 6.0, 6.0)));
  EXPECT_TRUE(clear(at(nesw, 18.0, 18.0)));
  // Distances count from the centre line through (12, 12). At 13.55 it is 1.55 x 1.414 = 2.19
  // points, between the shaft's half width of 1.5 and the rim's end at 2.75. At 14.5 it is 3.54,
  // outside both.
  EXPECT_TRUE(white(at(nesw, 13.55, 13.55))) << "rim beside the 3-point shaft";
  EXPECT_TRUE(clear(at(nesw, 14.5, 14.5))) << "the rim is 1.25 points wide";

  const QImage nwse = MouseCursors::arrowImage(-45, 2);
  EXPECT_TRUE(black(at(nwse, 7.0, 7.0)));
  EXPECT_TRUE(black(at(nwse, 17.0, 17.0)));
  EXPECT_TRUE(clear(at(nwse, 17.5, 6.5)));
}

}  // namespace
}  // namespace frambo
