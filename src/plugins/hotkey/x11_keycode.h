#pragma once

#include "plugins/hotkey/hotkey.h"

#include <optional>

namespace frambo {

// The X11 key code of a record's key, through the key table (logical keys
// through their physical key); none when the keyboard has no such key.
// A value of its own, beside the record: the application asks the host's
// shortcut probe about a key by this code.
std::optional<quint32> x11KeycodeOf(const Hotkey &hotkey);

}  // namespace frambo
