/*
 * Builds the shortcuts page and supplies the data for the page that edits one slot's list. A
 * static table ties each slot to its label, settings notifier, setter and command, and the rows
 * and list fields are read from it. Where the session registers shortcuts, a tap on a row hands
 * its slot to the caller's callback; elsewhere the page lists commands to bind in the compositor.
 * Changes in the lists, conflicts or session state rebuild the rows. installHotkeyPages puts both
 * pages into ShellPages, through which the main shell opens a list.
 */
#include "app/ui/hotkey_picker.h"

#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/pill_hint_text.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/toast.h"
#include "app/app_ui_kit/tokens.h"
#include "app/l10n/app_localizations.h"
#include "app/services/session_desktop.h"
#include "app/settings/hotkey_format.h"
#include "app/ui/main_shell.h"
#include "plugins/clipboard/text_clipboard.h"
#include "toolkit/core/async.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/icons/stock_icons.h"

#include <QPainter>
#include <QVBoxLayout>

namespace frambo {

namespace {

// Member pointers instead of values: label, list and setter are looked up on the current
// localizations and settings at the moment of use, so one static row serves every language.
struct SlotInfo {
  HotkeySlot slot;
  const char *icon;
  QString (AppLocalizations::*title)() const;
  ValueNotifier<Hotkeys> &(AppSettings::*list)();
  Hotkey (*defaultKey)();
  QCoro::Task<> (AppSettings::*set)(Hotkeys);
  const char *command;  // what a compositor binds to a key for this slot
};

// The order here is the order of the rows on the page. The table is static, so references to its
// entries stay valid after a call returns.
const std::array<SlotInfo, 4> &slotTable() {
  static const std::array<SlotInfo, 4> table{{
      {HotkeySlot::capture, "crop_free", &AppLocalizations::hotkeyCaptureLabel, &AppSettings::hotkeys,
       &AppSettings::defaultHotkey, &AppSettings::setHotkeys, "frambo capture area"},
      {HotkeySlot::window, "web_asset", &AppLocalizations::hotkeyWindowLabel, &AppSettings::windowHotkeys,
       &AppSettings::defaultWindowHotkey, &AppSettings::setWindowHotkeys, "frambo capture window"},
      {HotkeySlot::screen, "desktop_windows", &AppLocalizations::hotkeyScreenLabel, &AppSettings::screenHotkeys,
       &AppSettings::defaultScreenHotkey, &AppSettings::setScreenHotkeys, "frambo capture screen"},
      {HotkeySlot::share, "ios_share", &AppLocalizations::hotkeyShareLabel, &AppSettings::shareHotkeys,
       &AppSettings::defaultShareHotkey, &AppSettings::setShareHotkeys, "frambo capture share"},
  }};
  return table;
}

const SlotInfo &infoOf(HotkeySlot slot) {
  for (const SlotInfo &info : slotTable()) {
    if (info.slot == slot) return info;
  }
  // A slot without an entry is treated as the first one, capture, so callers always get a usable
  // reference.
  return slotTable().front();
}

// The copy part of a command row.
class CopyIcon : public QWidget {
 public:
  CopyIcon() { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    StockIcons::paint(p, rect(), u"content_copy_outlined", ListColors::secondary(this));
  }
};

// The arguments are taken by value because the coroutine can outlive the tap and the row that
// started it. Without a clipboard plug-in it throws before anything is copied.
QCoro::Task<> copyCommand(QPointer<QWidget> page, QString command) {
  const auto clipboard = PluginRegistry::get<TextClipboard>();
  if (!clipboard) throw StateError(QStringLiteral("no text clipboard plug-in"));
  co_await clipboard->setText(command);
  // The page may have closed during the wait; the text is copied by then and just the toast is
  // dropped.
  if (page) showAppToast(page, AppLocalizations::of().hotkeyCommandCopied());
}

}  // namespace

QString compositorNoteText(const AppLocalizations &l, const QString &currentDesktop) {
  switch (SessionDesktop::shortcutSettingsOf(currentDesktop)) {
    case SessionDesktop::ShortcutSettings::gnome: return l.hotkeyCompositorNoteGnome();
    case SessionDesktop::ShortcutSettings::kde: return l.hotkeyCompositorNoteKde();
    case SessionDesktop::ShortcutSettings::compositor: break;
  }
  return l.hotkeyCompositorNote();
}

QString compositorCommand(HotkeySlot slot) { return QString::fromLatin1(infoOf(slot).command); }

QList<QWidget *> compositorCommandItems(QWidget *context) {
  const AppLocalizations &l = AppLocalizations::of();
  // The tap handlers hold this guarded pointer, since a copy may finish after the page has gone.
  QPointer<QWidget> page(context);
  QList<QWidget *> rows;
  for (const SlotInfo &info : slotTable()) {
    const QString command = QString::fromLatin1(info.command);
    auto *row = new SettingsListRow({.title = (l.*info.title)(), .subtitle = command,
                                     .icon = QString::fromLatin1(info.icon), .trailing = new CopyIcon,
                                     .splitTrailing = true, .onTrailingTap = [page, command] {
                                       detach(copyCommand(page, command));
                                     }});
    row->setObjectName(QStringLiteral("commandRow"));
    row->trailingSurface()->setToolTip(l.actionCopy());
    rows << row;
  }
  auto *note = new PillHintText(compositorNoteText(l, SessionDesktop::current().currentDesktop), {},
                                QMargins(16, 4, 16, 12));
  note->setObjectName(QStringLiteral("compositorNote"));
  // The note stays outside the section, so no divider is drawn between it and the first command.
  return {note, plainSection(rows)};
}

QString hotkeyShownText(const Hotkey &hotkey) {
  // An identifier missing from the map yields an empty string, which selects the shortcut's own
  // description below.
  const QString desktop = HotkeyStatus::desktopTriggers().value().value(hotkey.identifier);
  return desktop.isEmpty() ? describeHotkey(hotkey) : desktop;
}

QString hotkeyConflictText(HotkeyConflict conflict) {
  const AppLocalizations &l = AppLocalizations::of();
  switch (conflict) {
    case HotkeyConflict::duplicate:
      return l.hotkeyDuplicate();
    case HotkeyConflict::unassigned:
      return l.hotkeyUnassignedByDesktop();
    case HotkeyConflict::none:
    // No conflict shares the text for a taken shortcut; hotkeyConflictRow returns before asking
    // for a text in that case.
    case HotkeyConflict::taken:
      break;
  }
  return l.hotkeyTakenByApp();
}

// Callers must add the returned widget, not the row: with a conflict the row becomes a child of a
// new column.
QWidget *hotkeyConflictRow(SettingsListRow *row, HotkeyConflict conflict, bool colourTitle) {
  if (conflict == HotkeyConflict::none) return row;
  // Resolved where the row lives: a page is built before it joins the window.
  onThemeChange(row, [row, colourTitle] {
    // The options are copied, changed in one style and set again as a whole, so the row's title,
    // icon and tap handler survive the recolouring.
    SettingsListRowOptions options = row->options();
    const TextStyleOverride error{.color = themeOf(row).colorScheme.roles.error};
    (colourTitle ? options.titleStyle : options.valueStyle) = error;
    row->setOptions(std::move(options));
  });
  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(row);
  auto *hint = new PillHintText(hotkeyConflictText(conflict), {});
  hint->setObjectName(QStringLiteral("conflictHint"));
  layout->addWidget(hint);
  return column;
}

// An empty list gives an empty text, and a single shortcut gets no separator; texts A and B become
// "A · B".
QString HotkeysScreen::valueText(const Hotkeys &hotkeys) {
  QStringList texts;
  for (const Hotkey &hotkey : hotkeys) texts << hotkeyShownText(hotkey);
  return texts.join(QStringLiteral(" \u00B7 "));
}

// List order decides, not severity: for none, taken, duplicate the result is taken.
HotkeyConflict HotkeysScreen::conflictOf(const Hotkeys &hotkeys) {
  for (const Hotkey &hotkey : hotkeys) {
    const HotkeyConflict conflict = HotkeyStatus::instance().of(hotkey.identifier);
    if (conflict != HotkeyConflict::none) return conflict;
  }
  return HotkeyConflict::none;
}

// The base constructor already runs the builder, before this object is complete. The builder
// therefore captures just the callback and reaches the rest through statics and its context
// argument.
HotkeysScreen::HotkeysScreen(EditHotkey onEditHotkey, QWidget *parent)
    : SectionScreen([] { return AppLocalizations::of().sectionHotkeys(); },
                    [onEditHotkey](QWidget *context) -> QList<QWidget *> {
                      // Checked on each rebuild, so the page switches between commands and
                      // shortcut rows when the session state changes.
                      if (!HotkeyStatus::sessionRegisters().value()) return compositorCommandItems(context);
                      const AppLocalizations &l = AppLocalizations::of();
                      AppSettings &settings = AppSettings::instance();
                      QPointer<QWidget> page(context);
                      QList<QWidget *> rows;
                      for (const SlotInfo &info : slotTable()) {
                        // The reference is used during this build alone; the tap handler keeps the
                        // slot, so it never works on an outdated list.
                        const Hotkeys &list = (settings.*info.list)().value();
                        auto *row = new SettingsListRow(
                            {.title = (l.*info.title)(), .icon = QString::fromLatin1(info.icon),
                             .valueText = valueText(list), .showChevron = true,
                             .onTap = [page, onEditHotkey, slot = info.slot] {
                               if (page && onEditHotkey) detach(onEditHotkey(page, slot));
                             }});
                        rows << hotkeyConflictRow(row, conflictOf(list), false);
                      }
                      return {plainSection(rows)};
                    },
                    parent) {
  AppSettings &settings = AppSettings::instance();
  // Several changes within one event lead to a single rebuild, because the column ignores further
  // requests while one is pending.
  for (const SlotInfo &info : slotTable()) watch((settings.*info.list)());
  watch(HotkeyStatus::instance());
  watch(HotkeyStatus::sessionRegisters());
  watch(HotkeyStatus::desktopTriggers());
}

// The title is a function so that it follows a language change, while the default key is read once
// here. The notifier pointer refers to the settings singleton, so the fields may outlive the page
// that asked for them.
HotkeyListFields hotkeyListFields(HotkeySlot slot, HotkeyListFields::Editing onHotkeyEditing) {
  const SlotInfo &info = infoOf(slot);
  return HotkeyListFields{
      .title = [title = info.title] { return (AppLocalizations::of().*title)(); },
      .hotkeys = &(AppSettings::instance().*info.list)(),
      .defaultKey = info.defaultKey(),
      .saveHotkeys = [set = info.set](Hotkeys list) { return (AppSettings::instance().*set)(std::move(list)); },
      .onHotkeyEditing = std::move(onHotkeyEditing),
  };
}

QCoro::Task<> openHotkeyList(QWidget *context, HotkeyListFields fields) {
  // The lambda owns a copy of the fields, so the new page does not depend on the caller's
  // argument.
  co_await pushSection(context, [fields] { return new HotkeyListScreen(fields); });
}

// Has to run before a shell is asked to edit a shortcut: while openHotkeyList is empty,
// MainShell::editHotkey returns without opening anything.
void installHotkeyPages() {
  ShellPages &pages = ShellPages::instance();
  pages.openHotkeyList = [](QWidget *context, HotkeySlot slot, std::function<QCoro::Task<>(bool)> onHotkeyEditing) {
    return openHotkeyList(context, hotkeyListFields(slot, std::move(onHotkeyEditing)));
  };
  pages.hotkeysScreen = [](std::function<QCoro::Task<>(QWidget *, HotkeySlot)> onEditHotkey) -> QWidget * {
    return new HotkeysScreen(std::move(onEditHotkey));
  };
}

}  // namespace frambo
