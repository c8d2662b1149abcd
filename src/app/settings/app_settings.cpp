/*
 * Holds the user's settings in memory and writes each change to a Preferences store. load attaches
 * the store and fills the fields, putting defaults in place of most missing or unreadable values.
 * The setters change memory first and then wait for the write, so a reader sees the new value
 * before it is stored. Until a store is attached they change memory only. Hotkeys travel as lists
 * whose identifiers are assigned anew by withIds, both when read and when set.
 */
#include "app/settings/app_settings.h"

#include "app/settings/hotkey_json.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/keys/key_table.h"
#include "toolkit/prefs/bounded_json.h"

namespace frambo {

namespace {

using Json = nlohmann::ordered_json;

// These names are the storage format: after a rename, values saved under the old name are no
// longer found and load falls back as if they had never been set.
const QString kCaptureHotkey = QStringLiteral("capture_hotkey");
const QString kShareHotkey = QStringLiteral("share_hotkey");
const QString kWindowHotkey = QStringLiteral("window_hotkey");
const QString kScreenHotkey = QStringLiteral("screen_hotkey");
const QString kLaunchAtStartup = QStringLiteral("launch_at_startup");
const QString kTwoClickDrawing = QStringLiteral("two_click_drawing");
const QString kUiLocale = QStringLiteral("ui_locale");
const QString kThemeMode = QStringLiteral("theme_mode");
const QString kEscAction = QStringLiteral("esc_action");
const QString kOnboardingShown = QStringLiteral("onboarding_shown");
const QString kToolOrder = QStringLiteral("tool_order");
const QString kToolVisibleCount = QStringLiteral("tool_visible_count");
const QString kToolStyles = QStringLiteral("tool_styles");
const QString kLastTool = QStringLiteral("last_tool");
const QString kCustomColor = QStringLiteral("custom_color");
const QString kUpdateNotifiedBuild = QStringLiteral("update_notified_build");
const QString kSaveMode = QStringLiteral("save_mode");
const QString kSaveFolder = QStringLiteral("save_folder");
const QString kSaveFolderBookmark = QStringLiteral("save_folder_bookmark");
const QString kCopyPathAfterSave = QStringLiteral("copy_path_after_save");

// USB HID usages name key positions, not characters, and the digit row runs upward from 1 at 0x1E,
// which puts 3 at 0x20 and 6 at 0x23.
constexpr quint32 kDigit3 = hidKeyboardUsage(0x20);
constexpr quint32 kDigit4 = hidKeyboardUsage(0x21);
constexpr quint32 kDigit5 = hidKeyboardUsage(0x22);
constexpr quint32 kDigit6 = hidKeyboardUsage(0x23);

// Never freed: listeners and in-flight writes may still reach it while the
// program ends.
AppSettings *&slot() {
  // Handed out by reference so that instance() and resetForTests() can replace the pointer itself.
  static AppSettings *current = nullptr;
  return current;
}

}  // namespace

// The object made on first use has no store yet; it needs load() before it reflects saved values.
AppSettings &AppSettings::instance() {
  AppSettings *&current = slot();
  if (!current) current = new AppSettings;
  return *current;
}

// Destroys the current object, so references taken from instance() earlier must not be used
// afterwards. The new one starts without a store.
void AppSettings::resetForTests() {
  delete slot();
  slot() = new AppSettings;
}

Hotkey AppSettings::_hotkey(QString identifier, HotkeyKey key, QList<HotkeyModifier> modifiers) {
  return Hotkey{std::move(identifier), key, std::move(modifiers), HotkeyScope::system};
}

Hotkey AppSettings::_ctrlShift(QString identifier, PhysicalKey key) {
  return _hotkey(std::move(identifier), key, {HotkeyModifier::control, HotkeyModifier::shift});
}

// The identifier equals the prefix that load and setHotkeys pass to withIds, so the default and
// the first stored hotkey go by the same name. The other three defaults follow the same rule.
Hotkey AppSettings::defaultHotkey() {
  return _ctrlShift(QStringLiteral("capture"), PhysicalKey{kDigit4});
}
Hotkey AppSettings::defaultShareHotkey() {
  return _ctrlShift(QStringLiteral("share"), PhysicalKey{kDigit6});
}
Hotkey AppSettings::defaultWindowHotkey() {
  return _ctrlShift(QStringLiteral("window"), PhysicalKey{kDigit5});
}
Hotkey AppSettings::defaultScreenHotkey() {
  return _ctrlShift(QStringLiteral("screen"), PhysicalKey{kDigit3});
}

// An empty list still yields a hotkey here, namely the default; code that must know whether the
// list is empty has to look at the list itself.
Hotkey AppSettings::hotkey() const {
  return hotkeys_.value().isEmpty() ? defaultHotkey() : hotkeys_.value().first();
}
Hotkey AppSettings::windowHotkey() const {
  return windowHotkeys_.value().isEmpty() ? defaultWindowHotkey() : windowHotkeys_.value().first();
}
Hotkey AppSettings::screenHotkey() const {
  return screenHotkeys_.value().isEmpty() ? defaultScreenHotkey() : screenHotkeys_.value().first();
}

// Tells a saved choice from the default of true that load fills in when nothing is stored. False
// as long as no store is attached.
bool AppSettings::launchAtStartupStored() const {
  return store_ && store_->contains(kLaunchAtStartup);
}

// Identifiers depend on position alone; those in the input are dropped, and the scope is forced to
// system. With the prefix "capture", three hotkeys become "capture", "capture#2" and "capture#3",
// so removing the first one renames the rest.
Hotkeys AppSettings::withIds(const Hotkeys &list, const QString &prefix) {
  Hotkeys result;
  result.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QString id = i == 0 ? prefix : prefix + QLatin1Char('#') + QString::number(i + 1);
    result.append(Hotkey{id, list[i].key, list[i].modifiers, HotkeyScope::system});
  }
  return result;
}

// Gives none for a missing, damaged or empty list alike. It uses store_ unchecked, so load must
// have attached the store before.
std::optional<Hotkeys> AppSettings::_readHotkeys(const QString &key, const QString &prefix) const {
  const std::optional<QString> text = store_->getString(key);
  if (!text) return std::nullopt;
  try {
    const Hotkeys records = decodeHotkeys(*text);
    if (records.isEmpty()) return std::nullopt;
    return withIds(records, prefix);
  } catch (const std::exception &error) {
    // The bad text stays stored until the slot is set again.
    debugPrint(QStringLiteral("[settings] bad hotkey json (") + key +
               QStringLiteral("), using default: ") + QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}

// The result is an object in every case, which setToolStyle relies on when it indexes by tool
// name. Valid JSON of another kind, such as "[1]", is replaced by an empty object just like
// damaged text.
Json AppSettings::_readToolStyles(const std::optional<QString> &text) {
  if (!text || text->isEmpty()) return Json::object();
  try {
    Json decoded = parseBoundedJson(text->toStdString());
    return decoded.is_object() ? decoded : Json::object();
  } catch (const BoundedJsonError &) {
    return Json::object();
  }
}

QCoro::Task<> AppSettings::load() { co_await load(Preferences::instance()); }

// The store must not be null. It is attached before anything else because _readHotkeys reads
// through store_.
QCoro::Task<> AppSettings::load(std::shared_ptr<Preferences> store) {
  store_ = std::move(store);

  const auto readSlot = [this](ValueNotifier<Hotkeys> &slot, const QString &key,
                               const QString &prefix) {
    // A slot without usable records is left as it is, unlike the settings below, which are
    // overwritten with a default.
    if (auto records = _readHotkeys(key, prefix)) slot.setValue(std::move(*records));
  };
  readSlot(hotkeys_, kCaptureHotkey, QStringLiteral("capture"));
  readSlot(shareHotkeys_, kShareHotkey, QStringLiteral("share"));
  readSlot(windowHotkeys_, kWindowHotkey, QStringLiteral("window"));
  readSlot(screenHotkeys_, kScreenHotkey, QStringLiteral("screen"));

  launchAtStartup_.setValue(store_->getBool(kLaunchAtStartup).value_or(true));
  twoClickDrawing_.setValue(store_->getBool(kTwoClickDrawing).value_or(true));
  // No default is filled in here: none means that no language has been chosen, and
  // setLocaleCode(none) brings that state back by removing the key.
  localeCode_.setValue(store_->getString(kUiLocale));
  themeModeKey_.setValue(store_->getString(kThemeMode).value_or(QStringLiteral("system")));

  const auto escName = store_->getString(kEscAction);
  // A stored name that escActionFromName does not know counts as missing and becomes ask; the save
  // mode below is treated the same way.
  escAction_.setValue(escName ? escActionFromName(*escName).value_or(EscAction::ask)
                              : EscAction::ask);

  onboardingShown_ = store_->getBool(kOnboardingShown).value_or(false);

  toolOrder_.setValue(store_->getStringList(kToolOrder).value_or(QStringList{}));
  toolVisibleCount_.setValue(store_->getInt(kToolVisibleCount).value_or(7));

  toolStyles_ = std::make_shared<const Json>(_readToolStyles(store_->getString(kToolStyles)));
  lastTool_ = store_->getString(kLastTool);
  // The range is checked on the wide integer, before the cast: 4294967295 is accepted, while
  // 4294967296 would wrap to 0 and pass for a colour.
  const auto color = store_->getInt(kCustomColor);
  // Anything outside 32 bits is no ARGB colour.
  customColor_ = color && *color >= 0 && *color <= 0xffffffffLL
                     ? std::optional<quint32>(quint32(*color))
                     : std::nullopt;

  notifiedUpdateBuild_.setValue(store_->getInt(kUpdateNotifiedBuild).value_or(0));

  const auto saveName = store_->getString(kSaveMode);
  saveMode_.setValue(saveName ? saveModeFromName(*saveName).value_or(SaveMode::ask)
                              : SaveMode::ask);

  saveFolder_.setValue(store_->getString(kSaveFolder));
  saveFolderBookmark_ = store_->getString(kSaveFolderBookmark);
  copyPathAfterSave_.setValue(store_->getBool(kCopyPathAfterSave).value_or(false));
  // Nothing above waits; this statement is what makes the function a coroutine that can return a
  // Task.
  co_return;
}

// The key and prefix are taken by value so that they live in the coroutine across the wait. The
// slot is a reference and must outlast the write, which holds for the member slots passed by the
// four setters below.
QCoro::Task<> AppSettings::_storeHotkeys(ValueNotifier<Hotkeys> &slot, QString key, QString prefix,
                                         Hotkeys list) {
  // An empty list is installed and stored as well; _readHotkeys later reports it as none.
  slot.setValue(withIds(list, prefix));
  if (!store_) co_return;
  // Encode what was installed, so the stored identifiers are the new ones.
  co_await store_->setString(key, encodeHotkeys(slot.value()));
}

QCoro::Task<> AppSettings::setHotkeys(Hotkeys list) {
  return _storeHotkeys(hotkeys_, kCaptureHotkey, QStringLiteral("capture"), std::move(list));
}
QCoro::Task<> AppSettings::setShareHotkeys(Hotkeys list) {
  return _storeHotkeys(shareHotkeys_, kShareHotkey, QStringLiteral("share"), std::move(list));
}
QCoro::Task<> AppSettings::setWindowHotkeys(Hotkeys list) {
  return _storeHotkeys(windowHotkeys_, kWindowHotkey, QStringLiteral("window"), std::move(list));
}
QCoro::Task<> AppSettings::setScreenHotkeys(Hotkeys list) {
  return _storeHotkeys(screenHotkeys_, kScreenHotkey, QStringLiteral("screen"), std::move(list));
}

QCoro::Task<> AppSettings::setLaunchAtStartup(bool value) {
  launchAtStartup_.setValue(value);
  // Writing either value, even false, makes launchAtStartupStored() true from then on.
  if (store_) co_await store_->setBool(kLaunchAtStartup, value);
}

QCoro::Task<> AppSettings::setTwoClickDrawing(bool value) {
  twoClickDrawing_.setValue(value);
  if (store_) co_await store_->setBool(kTwoClickDrawing, value);
}

QCoro::Task<> AppSettings::setLocaleCode(std::optional<QString> code) {
  localeCode_.setValue(code);
  if (!store_) co_return;
  if (code) {
    co_await store_->setString(kUiLocale, *code);
  } else {
    // Removing the key, rather than storing an empty text, lets load read none again.
    co_await store_->remove(kUiLocale);
  }
}

QCoro::Task<> AppSettings::setThemeModeKey(QString key) {
  themeModeKey_.setValue(key);
  if (store_) co_await store_->setString(kThemeMode, key);
}

QCoro::Task<> AppSettings::setEscAction(EscAction value) {
  escAction_.setValue(value);
  // Stored by name, and load reads it back through escActionFromName, so the two mappings must
  // agree.
  if (store_) co_await store_->setString(kEscAction, valueName(value));
}

QCoro::Task<> AppSettings::setNotifiedUpdateBuild(qint64 build) {
  notifiedUpdateBuild_.setValue(build);
  if (store_) co_await store_->setInt(kUpdateNotifiedBuild, build);
}

QCoro::Task<> AppSettings::setSaveMode(SaveMode value) {
  saveMode_.setValue(value);
  if (store_) co_await store_->setString(kSaveMode, valueName(value));
}

QCoro::Task<> AppSettings::setSaveFolder(QString path, std::optional<QString> bookmark) {
  saveFolder_.setValue(path);
  // Path and bookmark are replaced as a pair. Without a new bookmark the old one is dropped, in
  // memory and in the store, since it belonged to the previous folder.
  saveFolderBookmark_ = bookmark;
  if (!store_) co_return;
  // The second write runs after a wait; keep the store it started with.
  const std::shared_ptr<Preferences> store = store_;
  co_await store->setString(kSaveFolder, path);
  if (bookmark) {
    co_await store->setString(kSaveFolderBookmark, *bookmark);
  } else {
    co_await store->remove(kSaveFolderBookmark);
  }
}

QCoro::Task<> AppSettings::setCopyPathAfterSave(bool value) {
  copyPathAfterSave_.setValue(value);
  if (store_) co_await store_->setBool(kCopyPathAfterSave, value);
}

QCoro::Task<> AppSettings::setToolOrder(QStringList names) {
  toolOrder_.setValue(names);
  if (store_) co_await store_->setStringList(kToolOrder, names);
}

QCoro::Task<> AppSettings::setToolVisibleCount(qint64 count) {
  toolVisibleCount_.setValue(count);
  if (store_) co_await store_->setInt(kToolVisibleCount, count);
}

QCoro::Task<> AppSettings::setToolStyle(QString tool, Json style) {
  // Changes a copy and then swaps the pointer, so whoever still holds the earlier document keeps
  // an unchanged one. Only this tool's entry is replaced; the styles of other tools are carried
  // over.
  Json next = *toolStyles_;
  next[tool.toStdString()] = std::move(style);
  toolStyles_ = std::make_shared<const Json>(std::move(next));
  if (!store_) co_return;
  // Invalid UTF-8 in a style is written as the replacement character; with the default handler
  // dump would throw, after the style had already changed in memory. The indent of -1 keeps the
  // text on one line.
  const QString text =
      QString::fromStdString(toolStyles_->dump(-1, ' ', false, Json::error_handler_t::replace));
  co_await store_->setString(kToolStyles, text);
}

QCoro::Task<> AppSettings::setLastTool(QString tool) {
  lastTool_ = tool;
  if (store_) co_await store_->setString(kLastTool, tool);
}

QCoro::Task<> AppSettings::setCustomColor(quint32 argb) {
  customColor_ = argb;
  // Widened from unsigned, so opaque colours stay positive: 0xffff0000 is stored as 4294901760. A
  // negative number would be refused by the range check in load.
  if (store_) co_await store_->setInt(kCustomColor, qint64(argb));
}

QCoro::Task<> AppSettings::markOnboardingShown() {
  onboardingShown_ = true;
  if (store_) co_await store_->setBool(kOnboardingShown, true);
}

}  // namespace frambo
