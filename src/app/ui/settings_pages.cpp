/*
 * Builds two pushed settings pages, one for the interface and one for saving, from rows that copy
 * their texts and switch states out of AppSettings while the column is being built. A tap on a
 * value row starts a coroutine that shows a single-choice sheet and then awaits the matching
 * setter, while a switch row goes to its setter directly. Because the rows hold copies, the
 * constructors watch the settings behind them, and a change makes the column build new rows. Taps
 * can arrive late, so their handlers hold the page weakly and do nothing once it is gone.
 */
#include "app/ui/settings_pages.h"

#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/sheets.h"
#include "app/l10n/app_localizations.h"
#include "app/services/screen_capture.h"
#include "app/settings/app_settings.h"
#include "toolkit/core/async.h"

#include <QRegularExpression>

namespace frambo {

namespace {

const AppLocalizations &texts() { return AppLocalizations::of(); }

SettingsListRow *valueRow(const QString &icon, const QString &title, const QString &value,
                          std::function<void()> onTap) {
  return new SettingsListRow({.title = title, .icon = icon, .valueText = value, .showChevron = true,
                              .onTap = std::move(onTap)});
}

// The switch and the rest of the row are two ways to the same setter: the switch passes on its new
// state, while a row tap inverts the value the notifier holds at that moment, not the one seen at
// build time. The notifier is captured by reference and must therefore outlive the row; the
// callers pass notifiers that belong to the AppSettings instance.
SettingsListRow *switchRow(const QString &icon, const QString &title, const QString &subtitle,
                           ValueNotifier<bool> &value, std::function<QCoro::Task<>(bool)> set) {
  auto *toggle = new SettingsSwitch(value.value(), [set](bool on) { detach(set(on)); });
  return new SettingsListRow({.title = title, .subtitle = subtitle, .icon = icon, .trailing = toggle,
                              .onTap = [&value, set] { detach(set(!value.value())); }});
}

}  // namespace

// The order here is the order in the language sheet, and the codes are what gets stored. Names are
// member pointers rather than texts because the table is built once, while the AppLocalizations
// object they are called on is chosen at each use.
const std::array<InterfaceScreen::Language, 11> &InterfaceScreen::languages() {
  static const std::array<Language, 11> table{{
      {"en", &AppLocalizations::languageEnglish},
      {"ru", &AppLocalizations::languageRussian},
      {"kk", &AppLocalizations::languageKk},
      {"he", &AppLocalizations::languageHe},
      {"el", &AppLocalizations::languageEl},
      {"th", &AppLocalizations::languageTh},
      {"hy", &AppLocalizations::languageHy},
      {"ka", &AppLocalizations::languageKa},
      {"ar", &AppLocalizations::languageAr},
      {"fa", &AppLocalizations::languageFa},
      {"ko", &AppLocalizations::languageKo},
  }};
  return table;
}

// A key other than "light" or "dark" reads as the system theme, so an unknown stored key still
// gets a label.
QString InterfaceScreen::themeLabel(const AppLocalizations &l, const QString &key) {
  if (key == QStringLiteral("light")) return l.themeLight();
  if (key == QStringLiteral("dark")) return l.themeDark();
  return l.themeSystem();
}

// A code missing from the table falls through to the system label, just as no code does: "ru"
// gives the Russian entry's name, "de" gives the system text.
QString InterfaceScreen::localeLabel(const AppLocalizations &l, const std::optional<QString> &code) {
  if (code) {
    for (const Language &language : languages()) {
      if (*code == QLatin1String(language.code)) return (l.*language.name)();
    }
  }
  return l.settingsLanguageSystem();
}

// Zero stands for no limit, not for an empty toolbar: 0 reads as all tools, 5 as the first 5.
QString InterfaceScreen::toolCountLabel(const AppLocalizations &l, qint64 count) {
  return count == 0 ? l.toolbarToolsAll() : l.toolbarToolsFirst(int(count));
}

QString InterfaceScreen::escActionLabel(const AppLocalizations &l, EscAction action) {
  switch (action) {
    case EscAction::ask: return l.escActionAsk();
    case EscAction::shelve: return l.actionShelve();
    case EscAction::discard: return l.closeDiscard();
  }
  // Reached only by a value outside the three actions, which then reads as asking. The switch has
  // no default label, so a compiler that checks enum switches can point at an action added later.
  return l.escActionAsk();
}

QCoro::Task<> InterfaceScreen::pickTheme(QWidget *context) {
  const AppLocalizations &l = texts();
  AppSettings &settings = AppSettings::instance();
  const std::vector<SheetOption<QString>> options{{l.themeSystem(), QStringLiteral("system")},
                                                  {l.themeLight(), QStringLiteral("light")},
                                                  {l.themeDark(), QStringLiteral("dark")}};
  const auto picked =
      co_await showSingleChoiceSheet<QString>(context, options, settings.themeModeKey().value(), l.settingsTheme());
  // An empty result means nothing was chosen, and the stored theme stays as it is.
  if (picked) co_await settings.setThemeModeKey(*picked);
}

QCoro::Task<> InterfaceScreen::pickLocale(QWidget *context) {
  const AppLocalizations &l = texts();
  AppSettings &settings = AppSettings::instance();
  std::vector<SheetOption<QString>> options{{l.settingsLanguageSystem(), QString()}};
  for (const Language &language : languages()) options.push_back({(l.*language.name)(), QLatin1String(language.code)});
  // No stored language becomes the same empty string that the system entry carries, so the sheet
  // can mark that entry as the current one.
  const QString current = settings.localeCode().value().value_or(QString());
  const auto picked = co_await showSingleChoiceSheet<QString>(context, options, current, l.settingsLanguage());
  // Two kinds of empty must stay apart here: no result leaves the setting alone, while a result
  // holding an empty string is the system entry and clears the stored language.
  if (!picked) co_return;
  // The system entry removes the stored language rather than storing "".
  std::optional<QString> code;
  if (!picked->isEmpty()) code = *picked;
  co_await settings.setLocaleCode(std::move(code));
}

QCoro::Task<> InterfaceScreen::pickToolCount(QWidget *context) {
  const AppLocalizations &l = texts();
  AppSettings &settings = AppSettings::instance();
  // The numbers are the stored values themselves, with 0 for all tools. A stored count such as 6
  // would match no entry, though its row would still read as the first 6.
  const std::vector<SheetOption<qint64>> options{
      {l.toolbarToolsAll(), 0}, {l.toolbarToolsFirst(5), 5}, {l.toolbarToolsFirst(7), 7}};
  const auto picked = co_await showSingleChoiceSheet<qint64>(context, options, settings.toolVisibleCount().value(),
                                                             l.settingsToolbarTools());
  if (picked) co_await settings.setToolVisibleCount(*picked);
}

QCoro::Task<> InterfaceScreen::pickEscAction(QWidget *context) {
  const AppLocalizations &l = texts();
  AppSettings &settings = AppSettings::instance();
  std::vector<SheetOption<EscAction>> options;
  for (EscAction action : kEscActions) options.push_back({escActionLabel(l, action), action});
  const auto picked =
      co_await showSingleChoiceSheet<EscAction>(context, options, settings.escAction().value(), l.settingsEscAction());
  if (picked) co_await settings.setEscAction(*picked);
}

InterfaceScreen::InterfaceScreen(QWidget *parent)
    : SectionScreen([] { return texts().sectionInterface(); },
                    [](QWidget *context) -> QList<QWidget *> {
                      const AppLocalizations &l = texts();
                      AppSettings &s = AppSettings::instance();
                      QPointer<QWidget> page(context);
                      // Turns a picker into a tap handler. The inner lambda copies both the weak
                      // page pointer and the function pointer, since it is called long after this
                      // builder has returned.
                      const auto run = [page](QCoro::Task<> (*pick)(QWidget *)) {
                        return [page, pick] {
                          if (page) detach(pick(page));
                        };
                      };
                      return {plainSection({
                          valueRow(QStringLiteral("palette"), l.settingsTheme(),
                                   themeLabel(l, s.themeModeKey().value()), run(&InterfaceScreen::pickTheme)),
                          valueRow(QStringLiteral("language"), l.settingsLanguage(),
                                   localeLabel(l, s.localeCode().value()), run(&InterfaceScreen::pickLocale)),
                          valueRow(QStringLiteral("handyman"), l.settingsToolbarTools(),
                                   toolCountLabel(l, s.toolVisibleCount().value()),
                                   run(&InterfaceScreen::pickToolCount)),
                          switchRow(QStringLiteral("ads_click"), l.settingsTwoClickDrawing(),
                                    l.settingsTwoClickDrawingSubtitle(), s.twoClickDrawing(),
                                    [](bool on) { return AppSettings::instance().setTwoClickDrawing(on); }),
                          valueRow(QStringLiteral("keyboard_return"), l.settingsEscAction(),
                                   escActionLabel(l, s.escAction().value()), run(&InterfaceScreen::pickEscAction)),
                      })};
                    },
                    parent) {
  AppSettings &s = AppSettings::instance();
  watch(s.themeModeKey());
  watch(s.toolVisibleCount());
  watch(s.twoClickDrawing());
  watch(s.escAction());
}

QString SavingScreen::folderName(const QString &path) {
  // Empty pieces are skipped, so a trailing separator does no harm: "/home/me/Shots/" splits into
  // home, me and Shots, and the last one is shown.
  static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
  const QStringList pieces = path.split(separators, Qt::SkipEmptyParts);
  return pieces.isEmpty() ? path : pieces.last();
}

// Folder mode without a stored folder reads as asking, the same rule pickTarget uses to mark the
// current entry.
QString SavingScreen::modeLabel(const AppLocalizations &l, SaveMode mode, const std::optional<QString> &folder) {
  if (mode == SaveMode::folder && folder) return folderName(*folder);
  return l.saveFolderAsk();
}

QCoro::Task<> SavingScreen::pickTarget(QWidget *context) {
  const AppLocalizations &l = texts();
  AppSettings &settings = AppSettings::instance();
  const std::optional<QString> folder = settings.saveFolder().value();
  // Both conditions are needed: the "current" entry exists only when a folder is stored, so
  // marking it by the mode alone could name an entry the sheet does not have.
  const bool inFolder = settings.saveMode().value() == SaveMode::folder && folder.has_value();
  std::vector<SheetOption<QString>> options{{l.saveFolderAsk(), QStringLiteral("ask")}};
  // The stored folder is offered in ask mode too, so the user can return to it without going
  // through the folder picker.
  if (folder) options.push_back({*folder, QStringLiteral("current")});
  options.push_back({l.saveFolderChoose(), QStringLiteral("choose")});
  const auto picked = co_await showSingleChoiceSheet<QString>(
      context, options, inFolder ? QStringLiteral("current") : QStringLiteral("ask"), l.settingsSaveFolder());
  if (!picked) co_return;
  if (*picked == QStringLiteral("ask")) {
    // Only the mode changes; the folder and its bookmark are not touched and remain on offer the
    // next time.
    co_await settings.setSaveMode(SaveMode::ask);
  } else if (*picked == QStringLiteral("current")) {
    co_await settings.setSaveMode(SaveMode::folder);
  } else {
    const std::optional<SaveFolderPick> chosen = co_await ScreenCapture::pickSaveFolder(folder);
    // Leaving the folder picker without a choice keeps both the earlier mode and the earlier
    // folder.
    if (!chosen) co_return;
    // The folder goes in before the mode. In the reverse order, a first choice would pass through
    // folder mode with no folder stored, and a row rebuilt between the two awaits would still say
    // that it asks.
    co_await settings.setSaveFolder(chosen->path, chosen->bookmark);
    co_await settings.setSaveMode(SaveMode::folder);
  }
}

SavingScreen::SavingScreen(QWidget *parent)
    : SectionScreen([] { return texts().sectionSaving(); },
                    [](QWidget *context) -> QList<QWidget *> {
                      const AppLocalizations &l = texts();
                      AppSettings &s = AppSettings::instance();
                      QPointer<QWidget> page(context);
                      return {plainSection({
                          valueRow(QStringLiteral("folder"), l.settingsSaveFolder(),
                                   modeLabel(l, s.saveMode().value(), s.saveFolder().value()),
                                   [page] {
                                     if (page) detach(SavingScreen::pickTarget(page));
                                   }),
                          switchRow(QStringLiteral("content_paste"), l.settingsCopyPathAfterSave(),
                                    l.settingsCopyPathAfterSaveSubtitle(), s.copyPathAfterSave(),
                                    [](bool on) { return AppSettings::instance().setCopyPathAfterSave(on); }),
                      })};
                    },
                    parent) {
  AppSettings &s = AppSettings::instance();
  // The target row depends on mode and folder together. Picking another folder while already in
  // folder mode changes the folder alone, so watching just the mode would leave the old name on
  // the row.
  watch(s.saveMode());
  watch(s.saveFolder());
  watch(s.copyPathAfterSave());
}

}  // namespace frambo
