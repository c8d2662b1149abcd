#pragma once

#include "app/settings/settings_enums.h"
#include "plugins/hotkey/hotkey.h"
#include "toolkit/core/notifiers.h"
#include "toolkit/prefs/preferences.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace frambo {

// Tool name -> that tool's style JSON object, kept as stored; the capture
// session interprets the entries. Never null; always a JSON object.
using ToolStyles = std::shared_ptr<const nlohmann::ordered_json>;

using Hotkeys = QList<Hotkey>;

// Every persistent preference of the application, held in memory over the
// preferences store. Setters change the in-memory value first (observers see
// it at once) and then write their key, once load() has run; writes run in
// the order the setters were called. A failed write fails the setter's task
// and leaves the new value in memory.
class AppSettings {
 public:
  static AppSettings &instance();
  // Replaces the process-wide instance with a fresh, unloaded one. Tests
  // only: references to the old instance dangle afterwards.
  static void resetForTests();

  // Obtains the process-wide store and reads every key.
  QCoro::Task<> load();
  QCoro::Task<> load(std::shared_ptr<Preferences> store);

  // Observable values.
  ValueNotifier<Hotkeys> &hotkeys() { return hotkeys_; }
  ValueNotifier<Hotkeys> &shareHotkeys() { return shareHotkeys_; }
  ValueNotifier<Hotkeys> &windowHotkeys() { return windowHotkeys_; }
  ValueNotifier<Hotkeys> &screenHotkeys() { return screenHotkeys_; }
  ValueNotifier<bool> &launchAtStartup() { return launchAtStartup_; }
  ValueNotifier<bool> &twoClickDrawing() { return twoClickDrawing_; }
  // None follows the system's language.
  ValueNotifier<std::optional<QString>> &localeCode() { return localeCode_; }
  // "light", "dark" or "system".
  ValueNotifier<QString> &themeModeKey() { return themeModeKey_; }
  ValueNotifier<EscAction> &escAction() { return escAction_; }
  ValueNotifier<qint64> &notifiedUpdateBuild() { return notifiedUpdateBuild_; }
  ValueNotifier<SaveMode> &saveMode() { return saveMode_; }
  ValueNotifier<std::optional<QString>> &saveFolder() { return saveFolder_; }
  ValueNotifier<bool> &copyPathAfterSave() { return copyPathAfterSave_; }
  // Empty means the default order.
  ValueNotifier<QStringList> &toolOrder() { return toolOrder_; }
  ValueNotifier<qint64> &toolVisibleCount() { return toolVisibleCount_; }

  // Plain values; nobody is notified of their changes.
  const std::optional<QString> &saveFolderBookmark() const { return saveFolderBookmark_; }
  const ToolStyles &toolStyles() const { return toolStyles_; }
  const std::optional<QString> &lastTool() const { return lastTool_; }
  std::optional<quint32> customColor() const { return customColor_; }
  bool onboardingShown() const { return onboardingShown_; }

  // The first shortcut of a slot, as the tray shows it; the slot's default
  // when the list is empty (an empty list reads back as the default).
  Hotkey hotkey() const;
  Hotkey windowHotkey() const;
  Hotkey screenHotkey() const;

  // Whether the store holds "launch_at_startup" at all; false before load.
  bool launchAtStartupStored() const;

  QCoro::Task<> setHotkeys(Hotkeys list);
  QCoro::Task<> setShareHotkeys(Hotkeys list);
  QCoro::Task<> setWindowHotkeys(Hotkeys list);
  QCoro::Task<> setScreenHotkeys(Hotkeys list);
  QCoro::Task<> setLaunchAtStartup(bool value);
  QCoro::Task<> setTwoClickDrawing(bool value);
  QCoro::Task<> setLocaleCode(std::optional<QString> code);
  QCoro::Task<> setThemeModeKey(QString key);
  QCoro::Task<> setEscAction(EscAction value);
  QCoro::Task<> setNotifiedUpdateBuild(qint64 build);
  QCoro::Task<> setSaveMode(SaveMode value);
  QCoro::Task<> setSaveFolder(QString path, std::optional<QString> bookmark);
  QCoro::Task<> setCopyPathAfterSave(bool value);
  QCoro::Task<> setToolOrder(QStringList names);
  QCoro::Task<> setToolVisibleCount(qint64 count);
  QCoro::Task<> setToolStyle(QString tool, nlohmann::ordered_json style);
  QCoro::Task<> setLastTool(QString tool);
  QCoro::Task<> setCustomColor(quint32 argb);
  QCoro::Task<> markOnboardingShown();

  static Hotkey defaultHotkey();
  static Hotkey defaultShareHotkey();
  static Hotkey defaultWindowHotkey();
  static Hotkey defaultScreenHotkey();

  // Copies of the records with the slot's identifiers: prefix, prefix#2,
  // prefix#3, ... by position, and scope system.
  static Hotkeys withIds(const Hotkeys &list, const QString &prefix);

  AppSettings(const AppSettings &) = delete;
  AppSettings &operator=(const AppSettings &) = delete;

 private:
  AppSettings() = default;

  static Hotkey _hotkey(QString identifier, HotkeyKey key, QList<HotkeyModifier> modifiers);
  static Hotkey _ctrlShift(QString identifier, PhysicalKey key);

  QCoro::Task<> _storeHotkeys(ValueNotifier<Hotkeys> &slot, QString key, QString prefix,
                              Hotkeys list);
  std::optional<Hotkeys> _readHotkeys(const QString &key, const QString &prefix) const;
  static nlohmann::ordered_json _readToolStyles(const std::optional<QString> &text);

  std::shared_ptr<Preferences> store_;

  ValueNotifier<Hotkeys> hotkeys_{{defaultHotkey()}};
  ValueNotifier<Hotkeys> shareHotkeys_{{defaultShareHotkey()}};
  ValueNotifier<Hotkeys> windowHotkeys_{{defaultWindowHotkey()}};
  ValueNotifier<Hotkeys> screenHotkeys_{{defaultScreenHotkey()}};
  ValueNotifier<bool> launchAtStartup_{true};
  ValueNotifier<bool> twoClickDrawing_{true};
  ValueNotifier<std::optional<QString>> localeCode_;
  ValueNotifier<QString> themeModeKey_{QStringLiteral("system")};
  ValueNotifier<EscAction> escAction_{EscAction::ask};
  ValueNotifier<qint64> notifiedUpdateBuild_{0};
  ValueNotifier<SaveMode> saveMode_{SaveMode::ask};
  ValueNotifier<std::optional<QString>> saveFolder_;
  ValueNotifier<bool> copyPathAfterSave_{false};
  ValueNotifier<QStringList> toolOrder_;
  ValueNotifier<qint64> toolVisibleCount_{7};

  std::optional<QString> saveFolderBookmark_;
  ToolStyles toolStyles_ = std::make_shared<const nlohmann::ordered_json>(
      nlohmann::ordered_json::object());
  std::optional<QString> lastTool_;
  std::optional<quint32> customColor_;
  bool onboardingShown_ = false;
};

}  // namespace frambo
