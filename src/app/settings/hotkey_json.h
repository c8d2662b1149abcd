#pragma once

#include "plugins/hotkey/hotkey.h"

#include <QList>
#include <QString>

namespace frambo {

// A slot's stored text: a JSON array of shortcut objects, no blanks.
QString encodeHotkeys(const QList<Hotkey> &records);

// Reads a slot's stored text. A JSON value that is not an array counts as an
// array of that one value; elements that are not objects are skipped. Throws
// (with a readable what()) on bad JSON or any unreadable object, so that one
// bad element fails the whole slot.
QList<Hotkey> decodeHotkeys(const QString &text);

}  // namespace frambo
