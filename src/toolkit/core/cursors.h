#pragma once

#include <QCursor>
#include <QString>
#include <functional>
#include <optional>

namespace frambo {

// Mouse cursors by the toolkit's kind names ("basic", "click", "text",
// "resizeUpLeft", ...). The host may supply its own cursors for some kinds
// at start-up; every kind it leaves alone keeps the toolkit's own cursor.
namespace Cursors {

// Answers a cursor for the kinds it supplies, none for the rest.
using Lookup = std::function<std::optional<QCursor>(const QString &kind)>;

// Installs the host's lookup for the rest of the run (an empty one removes
// it); answers the previous one.
Lookup setLookup(Lookup lookup);

// The host's cursor for a kind when it has one, else the toolkit's.
QCursor forKind(const QString &kind);

// The toolkit's own cursor for a kind: Qt's shapes; an unknown kind gets the
// arrow.
QCursor standard(const QString &kind);

}  // namespace Cursors
}  // namespace frambo
