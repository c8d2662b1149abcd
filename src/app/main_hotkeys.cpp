#include "app/main_app.h"

#include "app/l10n/app_localizations.h"
#include "app/services/screen_capture.h"
#include "app/settings/hotkey_format.h"
#include "app/settings/hotkey_status.h"
#include "plugins/hotkey/hotkey_manager.h"
#include "plugins/hotkey/x11_keycode.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"

#include <QCoro/QCoroSignal>
#include <QSet>

namespace frambo {

ValueNotifier<bool> &FramboAppState::shortcutsHeld() {
  static ValueNotifier<bool> held(false);
  return held;
}

QCoro::Task<> FramboAppState::registerHotkeys() {
  // Runs go one at a time, so the last one asked for is the last to finish
  // and decides what is grabbed and what the status shows.
  // Probed now, keys an ending copy still holds would read as taken. The
  // wait comes before the turn: a root gone meanwhile has no gate.
  QPointer<FramboAppState> self(this);
  while (shortcutsHeld().value()) {
    co_await qCoro(&shortcutsHeld(), &ChangeNotifier::changed);
    if (!self) co_return;
  }
  auto turn = registrationGate_.acquire();
  co_await turn;
  // A root destroyed during the run took its gate with it.
  struct Release {
    QPointer<FramboAppState> self;
    SerialGate *gate;
    ~Release() {
      if (self) gate->release();
    }
  } release{self, &registrationGate_};
  co_await _registerRun();
}

QCoro::Task<> FramboAppState::_registerRun() {
  if (options_.hotkeys) co_await options_.hotkeys->unregisterAll();
  // The plug-in said so once at start; four failed registrations add nothing.
  if (options_.hotkeys && !options_.hotkeys->registersShortcuts()) co_return;

  AppSettings &settings = AppSettings::instance();
  QPointer<FramboAppState> self(this);
  const auto action = [self](CaptureIntent intent, CaptureMode mode) {
    return [self, intent, mode] {
      if (self) detach(self->capture(intent, mode));
    };
  };
  struct Pair {
    Hotkey hotkey;
    std::function<void()> run;
    QString description;  // for a desktop that shows the user what it binds
  };
  QList<Pair> pairs;
  const AppLocalizations &l = AppLocalizations::of();
  const auto slot = [&pairs](const Hotkeys &list, std::function<void()> run, const QString &label) {
    for (qsizetype i = 0; i < list.size(); ++i) {
      pairs.append({list[i], run, i == 0 ? label : label + QStringLiteral(" (%1)").arg(i + 1)});
    }
  };
  slot(settings.hotkeys().value(), action(CaptureIntent::capture, CaptureMode::region), l.hotkeyCaptureLabel());
  slot(settings.windowHotkeys().value(), action(CaptureIntent::capture, CaptureMode::window), l.hotkeyWindowLabel());
  slot(settings.screenHotkeys().value(), action(CaptureIntent::capture, CaptureMode::screen), l.hotkeyScreenLabel());
  slot(settings.shareHotkeys().value(), action(CaptureIntent::share, CaptureMode::region), l.hotkeyShareLabel());

  // A desktop that binds the set as a whole gets the run's shortcuts in one
  // bind, after the checks, and answers for each.
  const bool asSet = options_.hotkeys && options_.hotkeys->bindsAsSet();
  QList<HotkeyBinding> set;
  QMap<QString, Hotkey> byIdentifier;
  QMap<QString, HotkeyConflict> conflicts;
  QSet<QString> seen;
  for (const auto &[hotkey, run, description] : pairs) {
    const QString identity = hotkeyIdentity(hotkey);
    if (seen.contains(identity)) {
      conflicts.insert(hotkey.identifier, HotkeyConflict::duplicate);
      continue;
    }
    seen.insert(identity);
    QStringList modifiers;
    for (HotkeyModifier m : hotkey.modifiers.value_or(QList<HotkeyModifier>{})) modifiers << hotkeyModifierName(m);
    const auto keycode = x11KeycodeOf(hotkey);
    const std::optional<qint64> code = keycode ? std::optional<qint64>(*keycode) : std::nullopt;
    const std::optional<bool> free = co_await ScreenCapture::probeHotkey(code, modifiers);
    if (!self) co_return;
    if (free == false) {
      conflicts.insert(hotkey.identifier, HotkeyConflict::taken);
      debugPrint(QStringLiteral("[hotkey] ") + hotkeyLogText(hotkey) + QStringLiteral(" is taken"));
      continue;
    }
    if (asSet) {
      set.append({hotkey, description, [run](const Hotkey &) { run(); }});
      byIdentifier.insert(hotkey.identifier, hotkey);
      continue;
    }
    co_await _register(hotkey, run);
    if (!self) co_return;
  }
  if (asSet && !set.isEmpty()) {
    const HotkeySetOutcome outcome = co_await options_.hotkeys->registerHotkeys(std::move(set));
    if (!self) co_return;
    // A shortcut the desktop assigned no keys is not known to be taken:
    // its answer gives no reason, and the user may assign keys there.
    for (auto it = outcome.unassigned.cbegin(); it != outcome.unassigned.cend(); ++it) {
      conflicts.insert(it.key(), HotkeyConflict::unassigned);
      debugPrint(QStringLiteral("[hotkey] ") + hotkeyLogText(byIdentifier.value(it.key())) +
                 QStringLiteral(" has no keys from the desktop (") + it.value() +
                 QStringLiteral("); they can be assigned in the desktop's shortcut settings"));
    }
    for (auto it = outcome.failed.cbegin(); it != outcome.failed.cend(); ++it) {
      debugPrint(QStringLiteral("[hotkey] register failed: ") + hotkeyLogText(byIdentifier.value(it.key())) +
                 QStringLiteral(": ") + it.value());
    }
  }
  HotkeyStatus::instance().setValue(conflicts);
}

QCoro::Task<> FramboAppState::_register(Hotkey hotkey, std::function<void()> action) {
  try {
    if (!options_.hotkeys) throw HotkeyRegistrationError("no global-shortcut plug-in");
    co_await options_.hotkeys->registerHotkey(hotkey, [action](const Hotkey &) { action(); });
  } catch (const std::exception &error) {
    debugPrint(QStringLiteral("[hotkey] register failed: ") + QString::fromUtf8(error.what()));
  }
}

QCoro::Task<> FramboAppState::onHotkeyEditing(bool editing) {
  if (!editing) co_return co_await registerHotkeys();
  auto turn = registrationGate_.acquire();
  co_await turn;
  SerialGate::Hold hold(registrationGate_);
  if (options_.hotkeys) co_await options_.hotkeys->unregisterAll();
}

}  // namespace frambo
