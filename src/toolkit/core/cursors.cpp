/*
 * Turns a cursor kind's name into a QCursor. forKind() asks the installed lookup first and falls
 * back to the fixed table in standard(), both when no lookup is installed and when it has no
 * cursor for that kind.
 */
#include "toolkit/core/cursors.h"

#include <QHash>

namespace frambo::Cursors {

namespace {

// A function-local static is built at its first use, so the order in which files' globals are
// initialized does not matter.
Lookup &installed() {
  static Lookup lookup;
  return lookup;
}

}  // namespace

// The exchange hands back the old lookup, which a caller can install again later to restore it.
Lookup setLookup(Lookup lookup) { return std::exchange(installed(), std::move(lookup)); }

QCursor forKind(const QString &kind) {
  // A reference, not a copy: the lookup must not call setLookup() while it runs, as that would
  // replace the function being executed.
  if (const Lookup &lookup = installed()) {
    if (std::optional<QCursor> own = lookup(kind)) return *own;
  }
  return standard(kind);
}

QCursor standard(const QString &kind) {
  static const QHash<QString, Qt::CursorShape> shapes{
      {QStringLiteral("none"), Qt::BlankCursor},
      {QStringLiteral("basic"), Qt::ArrowCursor},
      {QStringLiteral("click"), Qt::PointingHandCursor},
      {QStringLiteral("forbidden"), Qt::ForbiddenCursor},
      {QStringLiteral("wait"), Qt::WaitCursor},
      {QStringLiteral("progress"), Qt::BusyCursor},
      {QStringLiteral("help"), Qt::WhatsThisCursor},
      {QStringLiteral("text"), Qt::IBeamCursor},
      {QStringLiteral("precise"), Qt::CrossCursor},
      {QStringLiteral("move"), Qt::SizeAllCursor},
      {QStringLiteral("allScroll"), Qt::SizeAllCursor},
      {QStringLiteral("grab"), Qt::OpenHandCursor},
      {QStringLiteral("grabbing"), Qt::ClosedHandCursor},
      {QStringLiteral("resizeLeftRight"), Qt::SizeHorCursor},
      {QStringLiteral("resizeLeft"), Qt::SizeHorCursor},
      {QStringLiteral("resizeRight"), Qt::SizeHorCursor},
      {QStringLiteral("resizeColumn"), Qt::SplitHCursor},
      {QStringLiteral("resizeUpDown"), Qt::SizeVerCursor},
      {QStringLiteral("resizeUp"), Qt::SizeVerCursor},
      {QStringLiteral("resizeDown"), Qt::SizeVerCursor},
      {QStringLiteral("resizeRow"), Qt::SplitVCursor},
      {QStringLiteral("resizeUpLeftDownRight"), Qt::SizeFDiagCursor},
      {QStringLiteral("resizeUpLeft"), Qt::SizeFDiagCursor},
      {QStringLiteral("resizeDownRight"), Qt::SizeFDiagCursor},
      {QStringLiteral("resizeUpRightDownLeft"), Qt::SizeBDiagCursor},
      {QStringLiteral("resizeUpRight"), Qt::SizeBDiagCursor},
      {QStringLiteral("resizeDownLeft"), Qt::SizeBDiagCursor},
  };
  // Names match exactly, case included: "Click" misses the table and gets the arrow.
  return QCursor(shapes.value(kind, Qt::ArrowCursor));
}

}  // namespace frambo::Cursors
