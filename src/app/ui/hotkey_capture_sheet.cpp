/*
 * Records one shortcut in a bottom sheet. While the sheet exists, its handler at HardwareKeyboard
 * receives the key events and passes them to _onKey, and an event filter on the application holds
 * back shortcut matching. HotkeyCaptureStep::of classifies a single event without touching the
 * sheet; _onKey then ignores it, shows the hint or ends the sheet through _pop. _pop works once,
 * so the caller of showHotkeyCaptureSheet gets one answer.
 */
#include "app/ui/hotkey_capture_sheet.h"

#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/theme.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/hotkey_format.h"
#include "toolkit/keys/key_table.h"
#include "toolkit/nav/route.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace frambo {

namespace {

constexpr quint32 kPrintScreen = hidKeyboardUsage(0x46);
constexpr quint32 kCapsLock = hidKeyboardUsage(0x39);
constexpr quint32 kFn = 0x00000012;

// Qt's key name is tried first, then the physical key, which catches a modifier that the layout
// reports under another name. On the HID keyboard page the modifiers have the ids 0xe0 to 0xe7, so
// 0xe1, the left Shift, counts as one.
bool isModifierKey(int qtKey, std::optional<quint32> usage) {
  switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
      return true;
    default: break;
  }
  if (!usage) return false;
  const quint32 id = *usage & 0xffff;
  const bool keyboardPage = (*usage & 0xffff0000) == kHidKeyboardPage;
  return *usage == kCapsLock || *usage == kFn || (keyboardPage && id >= 0xe0 && id <= 0xe7);
}

QFont titleFont(const QWidget *w) { return themeOf(w).textTheme.titleLarge.font(); }
QFont bodyFont(const QWidget *w) { return themeOf(w).textTheme.bodyLarge.font(); }
QColor onSurface(const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.onSurface); }
QColor errorColor(const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.error); }

}  // namespace

// The order of the tests matters. Repeats and releases go first, so a held key counts once; Escape
// comes before the modifier tests, so it cancels even with Ctrl held; and a modifier pressed alone
// is swallowed while the user is still building the combination.
HotkeyCaptureStep HotkeyCaptureStep::of(const QKeyEvent &event) {
  const int key = event.key();
  const std::optional<KeyTableEntry> physical = keyForEvent(event);
  std::optional<quint32> usage;
  if (physical) usage = physical->usbHid;
  const bool printScreen = key == Qt::Key_Print || usage == kPrintScreen;
  // Print Screen recognised only by its Qt key gets its usage here, so it can be stored even when
  // the key table has no entry for the event.
  if (printScreen) usage = kPrintScreen;

  if (event.isAutoRepeat()) return {};
  // Some keyboards send Print Screen's key-down to the system alone.
  const bool down = event.type() == QEvent::KeyPress;
  if (!down && !(printScreen && event.type() == QEvent::KeyRelease)) return {};
  if (key == Qt::Key_Escape) return {Kind::cancel};
  if (isModifierKey(key, usage)) return {};

  const Qt::KeyboardModifiers held = event.modifiers();
  // The list order is fixed here and doesn't follow the order of pressing: Meta, then Ctrl, then a
  // key gives control, meta.
  QList<HotkeyModifier> modifiers;
  if (held & Qt::ControlModifier) modifiers << HotkeyModifier::control;
  if (held & Qt::AltModifier) modifiers << HotkeyModifier::alt;
  if (held & Qt::ShiftModifier) modifiers << HotkeyModifier::shift;
  if (held & Qt::MetaModifier) modifiers << HotkeyModifier::meta;
  // Shift is left out because it does not make a combination by itself. Shift with a key that
  // isBareHotkeyKey refuses gives needModifier, while Ctrl and Shift with that key is accepted
  // with both modifiers.
  const bool chord = held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const bool bare = usage && (printScreen || isBareHotkeyKey(*usage));
  if (!chord && !bare) return {Kind::needModifier};
  // A key outside the table has no physical key to store.
  if (!usage) return {};
  return {Kind::accept, Hotkey{QStringLiteral("capture"), PhysicalKey{*usage}, modifiers, HotkeyScope::system}};
}

_HotkeyCaptureSheet::_HotkeyCaptureSheet(QWidget *parent) : QWidget(parent) {
  const AppLocalizations &l = AppLocalizations::of();
  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new AppBottomSheetInfoIcon(QStringLiteral("keyboard")), 0, Qt::AlignHCenter);
  layout->addWidget(sheetGap(16));
  QLabel *title = sheetText(l.hotkeyCustom(), titleFont, onSurface, Qt::AlignHCenter);
  title->setObjectName(QStringLiteral("sheetTitle"));
  layout->addWidget(title);
  layout->addWidget(sheetGap(8));
  QLabel *prompt = sheetText(l.hotkeyCapturePrompt(), bodyFont, onSurface, Qt::AlignHCenter);
  prompt->setObjectName(QStringLiteral("sheetMessage"));
  layout->addWidget(prompt);
  hint_ = sheetText(l.hotkeyCaptureNeedModifier(), bodyFont, errorColor, Qt::AlignHCenter);
  hint_->setObjectName(QStringLiteral("needModifier"));
  hint_->setContentsMargins(0, 12, 0, 0);
  // Hidden until the first key that lacks a modifier; from then on it stays visible while the
  // sheet waits for another try.
  hint_->hide();
  layout->addWidget(hint_);
  layout->addWidget(sheetGap(24));
  auto *cancel = new SecondaryButton(l.cancel(), [this] { _pop(std::nullopt); });
  cancel->setObjectName(QStringLiteral("sheetSecondary"));
  // Keys are the recorder's alone: Space must not press the button.
  cancel->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(cancel);
  layout->addWidget(sheetGap(8));

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AppBottomSheetBody(column, QMargins(16, 8, 16, 0)));

  // Window shortcuts and menu accelerators would take a combination before
  // it arrives as a key press.
  QCoreApplication::instance()->installEventFilter(this);
  // The handler answers true whatever the step was, which marks the key as taken, and the guarded
  // pointer covers a call after the sheet is gone.
  QPointer<_HotkeyCaptureSheet> self(this);
  handler_ = HardwareKeyboard::instance().addHandler([self](QKeyEvent *event) {
    if (self) self->_onKey(event);
    return true;
  });
}

// Only the keyboard handler needs removing by hand; Qt drops the event filter together with the
// object.
_HotkeyCaptureSheet::~_HotkeyCaptureSheet() { HardwareKeyboard::instance().removeHandler(handler_); }

bool _HotkeyCaptureSheet::event(QEvent *event) {
  // The sheet is created without a parent, so its route can only be looked up once it has been
  // placed in one.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) route_ = Route::of(this);
  return QWidget::event(event);
}

bool _HotkeyCaptureSheet::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // An accepted ShortcutOverride makes Qt deliver the combination as an ordinary key press
    // instead of running the shortcut.
    event->accept();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool _HotkeyCaptureSheet::_onKey(QKeyEvent *event) {
  // A sheet closing by a click outside has had its answer.
  if (popped_ || (route_ && !route_->isActive())) return true;
  const HotkeyCaptureStep step = HotkeyCaptureStep::of(*event);
  switch (step.kind) {
    case HotkeyCaptureStep::Kind::swallow: break;
    case HotkeyCaptureStep::Kind::cancel: _pop(std::nullopt); break;
    case HotkeyCaptureStep::Kind::needModifier:
      needModifier_ = true;
      hint_->show();
      break;
    case HotkeyCaptureStep::Kind::accept: _pop(step.record); break;
  }
  return true;
}

// The flag is set before closing starts, so later events find the sheet already answered. Print
// Screen needs this: its press is accepted, and its release would be accepted again.
void _HotkeyCaptureSheet::_pop(std::optional<Hotkey> result) {
  if (popped_) return;
  popped_ = true;
  if (result) {
    closeSheet(this, *result);
  } else {
    dismissSheet(this);
  }
}

QCoro::Task<std::optional<Hotkey>> showHotkeyCaptureSheet(QWidget *context) {
  SheetContentBuilder builder = [](QWidget *) { return new _HotkeyCaptureSheet; };
  co_return co_await showAppBottomSheet<Hotkey>(context, std::move(builder));
}

}  // namespace frambo
