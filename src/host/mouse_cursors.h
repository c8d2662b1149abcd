#pragma once

#include <QCursor>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace frambo {

// The diagonal resize cursors the program draws itself: a black double
// arrow with a white rim, 24 x 24 points, hot spot in the middle. Desktop
// cursor themes often lack the diagonal shapes or draw them inconsistently.
namespace MouseCursors {

// The toolkit's own cursor for a kind name ("basic", "click", "text",
// "resizeLeftRight", ...).
using CursorLookup = std::function<QCursor(const QString &kind)>;

// The cursor for a kind name: the two drawn cursors for the six diagonal
// kinds, `fallback` (standardCursor when empty) for every other.
QCursor cursorFor(const QString &kind, const CursorLookup &fallback = {});

// One of the two drawn cursors for a diagonal kind, made once per process;
// none for any other kind.
const QCursor *diagonal(const QString &kind);

// The toolkit's own cursor for a kind name.
QCursor standardCursor(const QString &kind);

// Makes the toolkit's cursor lookup answer the six diagonal kinds with the
// drawn cursors for the rest of the run; every other kind keeps the
// toolkit's cursor. Called once at start-up, with the capture channel.
void install();

// The arrow image at `angle` degrees (positive turns counter-clockwise on
// screen), 24 x 24 points at the given pixel ratio.
QImage arrowImage(double angle, qreal devicePixelRatio);

}  // namespace MouseCursors

}  // namespace frambo
