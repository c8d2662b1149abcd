/*
 * Builds the sheet that asks whether to shelve or discard a capture, and gives it keyboard
 * control. buildCloseSheet puts a title bar, two action rows and a remember switch in a column and
 * wraps them in CloseSheetKeys. Rows and keys share the same pick and dismiss functions, so both
 * ways close the sheet with the same result. CloseSheetKeys listens through the application's
 * HardwareKeyboard handlers and passes a key on only while its own route is the current one.
 */
#include "app/capture/overlay/close_sheet.h"

#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/settings.h"
#include "app/capture/overlay/overlay_key_texts.h"
#include "toolkit/icons/stock_icons.h"
#include "app/l10n/app_localizations.h"
#include "toolkit/keys/hardware_keyboard.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

namespace frambo {

namespace {

constexpr QRgb kBlue = 0xFF2196F3;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kPurple = 0xFF9C27B0;

// A row's leading icon in its own colour.
class RowGlyph : public QWidget {
 public:
  RowGlyph(QString name, QRgb color) : name_(std::move(name)), color_(color) {
    setFixedSize(24, 24);
    // Lets clicks on the icon through to the row, so the whole row can be tapped.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    StockIcons::paint(p, QRectF(rect()), name_, QColor::fromRgba(color_));
  }

 private:
  QString name_;
  QRgb color_;
};

}  // namespace

CloseSheetKeys::CloseSheetKeys(OnKey onKey, QWidget *child) : onKey_(std::move(onKey)) {
  setObjectName(QStringLiteral("close-sheet-keys"));
  setFocusPolicy(Qt::StrongFocus);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  QPointer<CloseSheetKeys> self(this);
  // The handler is registered outside the widget tree, so it holds a guarded pointer and reports
  // the key as not handled once the widget is gone. The destructor removes it by the stored
  // handler_.
  handler_ = HardwareKeyboard::instance().addHandler([self](QKeyEvent *event) {
    return self && self->_handle(event);
  });
}

CloseSheetKeys::~CloseSheetKeys() { HardwareKeyboard::instance().removeHandler(handler_); }

bool CloseSheetKeys::event(QEvent *event) {
  // The enclosing route, looked up again whenever the widget is moved.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
    route_ = Route::of(this);
    if (event->type() == QEvent::Show) {
      // Rows measured before they were styled report their final heights
      // only now; the card is sized from these layouts while it opens.
      for (QWidget *w : findChildren<QWidget *>()) w->updateGeometry();
    }
    // Takes the focus when the sheet appears, unless a widget inside it already has it.
    if (event->type() == QEvent::Show && !hasFocus() && !isAncestorOf(QApplication::focusWidget())) {
      setFocus(Qt::OtherFocusReason);
    }
  }
  return QWidget::event(event);
}

// Returns true only when onKey_ used the key; false leaves it to others.
bool CloseSheetKeys::_handle(QKeyEvent *event) {
  // Presses only: holding Esc a moment too long must not dismiss the sheet
  // its first press opened.
  if (event->type() != QEvent::KeyPress || event->isAutoRepeat() || !onKey_) return false;
  // The route may not have been found when the widget was shown, so it is looked up once more
  // here. A sheet covered by another route stays silent.
  if (!route_) route_ = Route::of(this);
  if (!route_ || !route_->isCurrent()) return false;
  const Qt::KeyboardModifiers m = event->modifiers();
  // Meta and Control are passed as one flag, so a shortcut works with either key. Qt reports the
  // Command key on macOS as ControlModifier.
  return onKey_(event->key(), m & (Qt::MetaModifier | Qt::ControlModifier), m & Qt::ShiftModifier);
}

// Returns the key wrapper with the sheet's content inside it. In shelf mode only the title and the
// discard text differ; the actions are the same.
QWidget *buildCloseSheet(bool shelfMode) {
  const AppLocalizations &l10n = AppLocalizations::of();
  auto *body = new QWidget;
  body->setObjectName(QStringLiteral("close-sheet"));
  auto *column = new QVBoxLayout(body);
  column->setContentsMargins(16, 8, 16, 0);
  column->setSpacing(0);

  // `remember` lives with the content; every pick reads it.
  auto remember = std::make_shared<bool>(false);
  // The functions below outlive this call and may run after the sheet is gone, so they reach it
  // through a guarded pointer and then do nothing.
  QPointer<QWidget> guard(body);
  const auto pick = [guard, remember](EscAction action) {
    // The switch is read at the moment of the pick, so turning it on just before choosing still
    // counts.
    if (guard) closeSheet(guard.data(), CloseSheetResult{action, *remember});
  };
  // Carries no action and no remember value, so a switch that was turned on is dropped with the
  // sheet.
  const auto dismiss = [guard] {
    if (guard) dismissSheet(guard.data());
  };

  // Its close button dismisses the sheet without a result.
  column->addWidget(new SheetTitleBar(shelfMode ? l10n.closeSheetTitleShelf() : l10n.closeSheetTitle()));
  column->addSpacing(12);
  column->addWidget(new SettingsListRow({.title = l10n.actionShelve(),
                                         .subtitle = l10n.closeShelveSubtitle(overlay_keys::finish()),
                                         .subtitleMaxLines = 3,
                                         .leading = new RowGlyph(QStringLiteral("bookmark_add_outlined"), kBlue),
                                         .showChevron = true,
                                         .onTap = [pick] { pick(EscAction::shelve); }}));
  column->addWidget(settingsSectionDivider());
  const QString discardSubtitle = shelfMode ? l10n.closeDiscardSubtitleShelf(overlay_keys::remove())
                                            : l10n.closeDiscardSubtitle(overlay_keys::remove());
  column->addWidget(new SettingsListRow({.title = l10n.closeDiscard(),
                                         .subtitle = discardSubtitle,
                                         .subtitleMaxLines = 3,
                                         .leading = new RowGlyph(QStringLiteral("delete_outline"), kRed),
                                         .showChevron = true,
                                         .onTap = [pick] { pick(EscAction::discard); }}));
  column->addWidget(settingsSectionDivider());
  auto *toggle = new SettingsSwitch(false, nullptr);
  QPointer<SettingsSwitch> toggleRef(toggle);
  // Used by both the switch and its row, so the stored value and the switch on screen stay the
  // same.
  const auto setRemember = [remember, toggleRef](bool on) {
    *remember = on;
    if (toggleRef) toggleRef->setValue(on);
  };
  // Set after construction, because the callback needs a pointer to the switch itself.
  toggle->setOnChanged(setRemember);
  // A tap anywhere on the row flips the stored value: from false, the first tap gives true and the
  // second false again.
  column->addWidget(new SettingsListRow({.title = l10n.closeRemember(),
                                         .leading = new RowGlyph(QStringLiteral("push_pin"), kPurple),
                                         .trailing = toggle,
                                         .onTap = [setRemember, remember] { setRemember(!*remember); }}));
  column->addSpacing(8);

  return new CloseSheetKeys(
      [pick, dismiss](int key, bool meta, bool shift) {
        if (key == Qt::Key_Escape) {
          dismiss();
          return true;
        }
        // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so
        // both are tested. D shelves only together with Shift and Control or Meta; a plain D falls
        // through to the final false.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_D && meta && shift)) {
          pick(EscAction::shelve);
          return true;
        }
        // Both delete keys discard at once, just like a tap on the discard row, and the remember
        // switch applies here too.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
          pick(EscAction::discard);
          return true;
        }
        return false;
      },
      body);
}

}  // namespace frambo
