#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace frambo {

// What closing the capture overlay with annotations does. The declaration
// order is the index order; the stored form is the value name.
enum class EscAction { ask, shelve, discard };

// Saving asks with a save dialog, or writes into the save folder.
enum class SaveMode { ask, folder };

// The four shortcut slots; never stored, the shortcut screens pick a slot
// with it.
enum class HotkeySlot { capture, window, screen, share };

inline constexpr std::array kEscActions = {EscAction::ask, EscAction::shelve, EscAction::discard};
inline constexpr std::array kSaveModes = {SaveMode::ask, SaveMode::folder};
inline constexpr std::array kHotkeySlots = {HotkeySlot::capture, HotkeySlot::window,
                                            HotkeySlot::screen, HotkeySlot::share};

QString valueName(EscAction value);
QString valueName(SaveMode value);
QString valueName(HotkeySlot value);

// The enumeration's name, a point and the value name ("EscAction.ask").
QString toString(EscAction value);
QString toString(SaveMode value);
QString toString(HotkeySlot value);

std::optional<EscAction> escActionFromName(QStringView name);
std::optional<SaveMode> saveModeFromName(QStringView name);

}  // namespace frambo
