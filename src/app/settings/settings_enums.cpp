/*
 * Maps the settings enumerations to their names and back. The valueName switches are the single
 * source of the names: toString puts the type in front, and the FromName functions search with
 * them, so reading and writing cannot drift apart. Renaming a value here makes a stored older name
 * unreadable.
 */
#include "app/settings/settings_enums.h"

namespace frambo {

namespace {

// Compares the name with valueName of each listed value, case-sensitively, so "Ask" finds nothing.
// A new value must also be added to its array in the header, or it can be written but not read
// back.
template <typename E, size_t N>
std::optional<E> fromName(const std::array<E, N> &values, QStringView name) {
  for (E value : values) {
    if (valueName(value) == name) return value;
  }
  return std::nullopt;
}

}  // namespace

QString valueName(EscAction value) {
  switch (value) {
    case EscAction::ask: return QStringLiteral("ask");
    case EscAction::shelve: return QStringLiteral("shelve");
    case EscAction::discard: return QStringLiteral("discard");
  }
  return {};
}

QString valueName(SaveMode value) {
  switch (value) {
    case SaveMode::ask: return QStringLiteral("ask");
    case SaveMode::folder: return QStringLiteral("folder");
  }
  return {};
}

QString valueName(HotkeySlot value) {
  switch (value) {
    case HotkeySlot::capture: return QStringLiteral("capture");
    case HotkeySlot::window: return QStringLiteral("window");
    case HotkeySlot::screen: return QStringLiteral("screen");
    case HotkeySlot::share: return QStringLiteral("share");
  }
  return {};
}

QString toString(EscAction value) { return QStringLiteral("EscAction.") + valueName(value); }
QString toString(SaveMode value) { return QStringLiteral("SaveMode.") + valueName(value); }
QString toString(HotkeySlot value) { return QStringLiteral("HotkeySlot.") + valueName(value); }

std::optional<EscAction> escActionFromName(QStringView name) { return fromName(kEscActions, name); }
std::optional<SaveMode> saveModeFromName(QStringView name) { return fromName(kSaveModes, name); }

}  // namespace frambo
