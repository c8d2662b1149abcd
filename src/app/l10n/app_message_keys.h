/*
 * Expands two lists of message names into the AppMessage enum, the number of keys and the test
 * that tells a fixed text from a message with an argument. A key's number comes from its position
 * alone, and the fixed texts come first, so comparing the number with kAppTextCount gives the
 * key's kind. The same numbers index the text arrays of CatalogueTexts and the names in
 * appMessageName. A name added to a list gains its key and accessor by expansion, but each
 * language table needs an entry for it too, or FRAMBO_CHECK_MESSAGE_TABLE fails on that table.
 */
#pragma once

// Every message of the catalogue, once. The enum, the accessors of
// AppLocalizations and the completeness checks of the language tables are all
// expanded from these two lists, so a key cannot exist in one and not the
// others.

// X(name): a fixed text.
#define FRAMBO_APP_TEXTS(X)                                                        \
  X(appLog) X(appLogAll) X(appLogClear) X(appLogCleared) X(appLogClearFailed) X(appLogCopied) \
  X(appLogCopy) X(appLogEmpty) X(appLogEntriesTitle) X(appLogLabelsTitle)          \
  X(appLogLevelDebug) X(appLogLevelErrors) X(appLogLevelInfo)                      \
  X(appLogLevelWarnings) X(appLogLevelsTitle) X(appLogLoggingOff)                  \
  X(appLogNewestFirst) X(appLogNothingToShare) X(appLogOldestFirst)                \
  X(appLogSaveToFile) X(appLogSaved) X(appLogSearchHint) X(appLogShare)            \
  X(appLogShareFailed) X(appLogShareToApp)                                        \
  X(styleArrowHeads) X(styleBold) X(styleBox) X(styleCaption) X(styleCaptionNone)  \
  X(styleEdgeStraight) X(styleEdgeTorn) X(styleFill) X(styleFontSize) X(styleInk)  \
  X(styleItalic) X(styleLine) X(styleLookMosaic) X(styleMaskLook) X(styleOpacity)  \
  X(stylePixelBlock) X(styleStrike) X(styleTextFrame) X(styleUnderline)            \
  X(styleWidth)                                                                    \
  X(toolbarToolsAll)                                                               \
  X(toolArrow) X(toolCheck) X(toolColor) X(toolCross) X(toolEllipse) X(toolLine)   \
  X(toolMarker) X(toolMask) X(toolMore) X(toolNumber) X(toolPolyline) X(toolRect)  \
  X(toolSelect) X(toolSelectArrowsHint) X(toolSelectMultiHint) X(toolText)         \
  X(hotkeyAdd) X(hotkeyCaptureLabel) X(hotkeyCaptureNeedModifier)                  \
  X(hotkeyCommandCopied) X(hotkeyCompositorNote) X(hotkeyCompositorNoteGnome)      \
  X(hotkeyCompositorNoteKde)                                                       \
  X(hotkeyCapturePrompt) X(hotkeyConflictTitle) X(hotkeyCustom) X(hotkeyDuplicate) \
  X(hotkeyKeepAnyway) X(hotkeyPickAnother) X(hotkeyRemove) X(hotkeyScreenLabel)    \
  X(hotkeyShareLabel) X(hotkeyTakenByApp) X(hotkeyUnassignedByDesktop)            \
  X(hotkeyWindowLabel)                                                             \
  X(settingsCopyPathAfterSave) X(settingsCopyPathAfterSaveSubtitle)                \
  X(settingsEscAction) X(settingsLanguage) X(settingsLanguageSystem)               \
  X(settingsLaunchAtStartup) X(settingsLaunchAtStartupNoLoginItems)               \
  X(settingsSaveFolder) X(settingsTheme)                                           \
  X(settingsToolbarTools) X(settingsTwoClickDrawing)                               \
  X(settingsTwoClickDrawingSubtitle)                                               \
  X(languageAr) X(languageEl) X(languageEnglish) X(languageFa) X(languageHe)       \
  X(languageHy) X(languageKa) X(languageKk) X(languageKo) X(languageRussian)       \
  X(languageTh)                                                                    \
  X(sectionAbout) X(sectionAgreements) X(sectionHotkeys) X(sectionHotkeysSubtitle) \
  X(sectionInfo) X(sectionInterface) X(sectionInterfaceSubtitle) X(sectionSaving)  \
  X(sectionSavingSubtitle)                                                         \
  X(actionClose) X(actionCopy) X(actionDelete) X(actionDuplicate) X(actionRedo)    \
  X(actionSave) X(actionShare) X(actionShelve) X(actionUndo) X(actionUnshelve)     \
  X(trayCaptureArea) X(trayCaptureScreen) X(trayCaptureWindow)                     \
  X(trayNoteNoPermission) X(trayNoteUpdate) X(trayOpenSettings) X(trayQuit)        \
  X(trayShelf) X(trayShelfClear) X(trayShelfEmpty)                                 \
  X(closeDiscard) X(closeRemember) X(closeSheetTitle) X(closeSheetTitleShelf)      \
  X(updateAvailableLabel) X(updateCheckClose) X(updateCheckFailed)                 \
  X(updateInstallAction) X(updateUpToDate)                                         \
  X(aboutHowSubtitle) X(aboutHowTitle) X(aboutPrivacySubtitle)                     \
  X(aboutPrivacyTitle) X(aboutSiteLabel)                                           \
  X(themeDark) X(themeLight) X(themeSystem)                                        \
  X(saveFolderAsk) X(saveFolderChoose) X(savedNotificationTitle)                   \
  X(savedNotificationAction)                                                      \
  X(saveFailedNotificationTitle) X(saveFolderGone) X(captureShareFailed)          \
  X(captureFailedNotificationTitle)                                               \
  X(permissionDenied) X(permissionGranted) X(permissionTitle)                      \
  X(permissionUnavailableNoService) X(permissionUnavailableXWayland)               \
  X(permissionRefusedNote) X(permissionUnanswered) X(permissionUnansweredNote)     \
  X(appTitle) X(betaLabel) X(buildDateLabel) X(buildLabel) X(cancel)               \
  X(checkUpdatesLabel) X(colorPickerTitle) X(diagnosticsSection) X(downloadLabel)  \
  X(escActionAsk) X(gotIt) X(hintPolyline) X(hintPolylineClose) X(no)              \
  X(notifyBetaLabel) X(notifyBetaSubtitle) X(ok) X(privacyPolicyLabel)             \
  X(shelfWhereHint) X(supportLabel) X(tabAbout) X(tabSettings) X(termsOfUseLabel)  \
  X(unshelveMessage) X(versionLabel) X(whatsNewLabel) X(yes)

// X(name, argument type, argument name): a text with one argument, written in
// the tables with "{}" where the argument goes.
#define FRAMBO_APP_MESSAGES_WITH_ARGUMENT(X)                 \
  X(toolbarToolsFirst, int, count)                           \
  X(toolSelectModifierHint, const QString &, modifier)       \
  X(hotkeyDefault, const QString &, hotkey)                  \
  X(sectionAboutSubtitle, const QString &, version)          \
  X(closeDiscardSubtitle, const QString &, key)              \
  X(closeDiscardSubtitleShelf, const QString &, key)         \
  X(closeShelveSubtitle, const QString &, key)               \
  X(updateInStoreAction, const QString &, store)             \
  X(updateNotificationBody, const QString &, version)        \
  X(aboutAppSubtitle, const QString &, hotkey)               \
  X(aboutAppSubtitleCommand, const QString &, command)       \
  X(aboutAppSubtitleNoTray, const QString &, hotkey)         \
  X(aboutAppSubtitleNoTrayCommand, const QString &, command) \
  X(saveFileName, const QString &, stamp)                    \
  X(releasedOnLabel, const QString &, date)

namespace frambo {

// The comma belongs to the expansion because the list has only spaces between its items: X(appLog)
// X(appLogAll) becomes "appLog, appLogAll,". Both helper macros are undefined after the enum, so
// they do not reach the files that include this header.
#define FRAMBO_KEY_OF_TEXT(name) name,
// Takes three parameters to fit the second list but keeps only the name. The type and argument
// name are dropped here and used by the accessors in AppLocalizations, which is why this header
// can mention QString in the list without including it.
#define FRAMBO_KEY_OF_MESSAGE(name, type, arg) name,
// No key has an explicit value, so they run from 0 without gaps and can serve as array indexes.
// Inserting or moving a name renumbers the keys after it, which makes a number unfit for storing
// between builds. appLog is 0, so a value-initialised MessageEntry carries that key;
// missingOrRepeatedKey in message_table.h takes this into account. count_ must stay last: it is
// the number of messages and not a message itself, and it must not be passed to
// AppLocalizations::text, whose arrays end just before it.
enum class AppMessage : int {
  FRAMBO_APP_TEXTS(FRAMBO_KEY_OF_TEXT)
  FRAMBO_APP_MESSAGES_WITH_ARGUMENT(FRAMBO_KEY_OF_MESSAGE)
  count_
};
#undef FRAMBO_KEY_OF_TEXT
#undef FRAMBO_KEY_OF_MESSAGE

// Valid keys run from 0 to kAppMessageCount - 1. This constant sizes MessageTable and both arrays
// of CatalogueTexts, and a static_assert in appMessageName compares it with the number of names,
// so these grow together when a message is added.
inline constexpr int kAppMessageCount = static_cast<int>(AppMessage::count_);

// Turns each list item into "+1", whatever its arguments. X(appLog) X(appLogAll) after the leading
// 0 gives 0 +1 +1, which is 2; the 0 also keeps the expression valid for an empty list.
#define FRAMBO_COUNT_ONE(...) +1
// Besides being a count, this is the number of the first key with an argument: the last fixed text
// has kAppTextCount - 1 and toolbarToolsFirst has kAppTextCount. That holds only while the enum
// expands FRAMBO_APP_TEXTS first. With the two expansions swapped, takesArgument would give wrong
// answers, and both the slot check of the tables and the splitting in buildCatalogueTexts depend
// on it.
inline constexpr int kAppTextCount = 0 FRAMBO_APP_TEXTS(FRAMBO_COUNT_ONE);
#undef FRAMBO_COUNT_ONE

// Keys below kAppTextCount are fixed texts, the rest take one argument.
constexpr bool takesArgument(AppMessage key) { return static_cast<int>(key) >= kAppTextCount; }

// The key's name as written in code, for diagnostics and tests.
const char *appMessageName(AppMessage key);

}  // namespace frambo
