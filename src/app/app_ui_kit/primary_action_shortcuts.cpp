/*
 * Maps Enter and Escape to a sheet's main and cancel callbacks. Each live instance registers its
 * own keyboard handler and joins one shared stack; _onKey() then refuses the key unless this is
 * the newest instance whose route is still active. The route comes from event(), which looks it up
 * again on every show or parent change.
 */
#include "app/app_ui_kit/primary_action_shortcuts.h"

#include "app/app_ui_kit/sheet_host.h"
#include "toolkit/nav/route.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <vector>

namespace frambo {

namespace {
// Live instances in creation order; only the last one takes keys.
std::vector<PrimaryActionShortcuts *> &_stack() {
  static std::vector<PrimaryActionShortcuts *> stack;
  return stack;
}
}  // namespace

bool focusIsInEditableText(const QWidget *focus) {
  // Climbs the parents because a compound control can leave the focus on an inner child. The
  // nearest recognised control decides, so a read-only line edit gives false at once; a null focus
  // gives false too.
  for (const QWidget *w = focus; w; w = w->parentWidget()) {
    if (auto *line = qobject_cast<const QLineEdit *>(w)) return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(w)) return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(w)) return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox *>(w)) return true;
    if (auto *combo = qobject_cast<const QComboBox *>(w)) return combo->isEditable();
    if (w->isWindow()) break;
  }
  return false;
}

PrimaryActionShortcuts::PrimaryActionShortcuts(std::function<void()> onPrimary, std::function<void()> onCancel,
                                               QWidget *child, QWidget *parent)
    : QWidget(parent), onPrimary_(std::move(onPrimary)), onCancel_(std::move(onCancel)) {
  setFocusPolicy(Qt::StrongFocus);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  _stack().push_back(this);
  handler_ = HardwareKeyboard::instance().addHandler([this](QKeyEvent *event) { return _onKey(event); });
}

PrimaryActionShortcuts::~PrimaryActionShortcuts() {
  // The handler's lambda captures this, so it must go before the object does.
  HardwareKeyboard::instance().removeHandler(handler_);
  std::erase(_stack(), this);
}

bool PrimaryActionShortcuts::event(QEvent *event) {
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) route_ = Route::of(this);
  return QWidget::event(event);
}

void PrimaryActionShortcuts::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Only the first show takes the focus; a later one leaves it where the user put it.
  if (!focused_) {
    focused_ = true;
    setFocus(Qt::OtherFocusReason);
  }
}

bool PrimaryActionShortcuts::_onKey(QKeyEvent *event) {
  // Ignoring auto-repeat keeps an Enter still held from opening the sheet from answering it as
  // well.
  if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
  const int key = event->key();
  const bool primary = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool cancel = key == Qt::Key_Escape;
  if (!primary && !cancel) return false;
  // A sheet playing its closing transition has had its answer.
  PrimaryActionShortcuts *newest = nullptr;
  // Searches from the newest back, skipping instances whose route is no longer active. One without
  // a route counts as eligible. Every instance runs this same search, so at most one gets past the
  // check below.
  for (auto it = _stack().rbegin(); it != _stack().rend() && !newest; ++it) {
    if (!(*it)->route_ || (*it)->route_->isActive()) newest = *it;
  }
  if (newest != this) return false;
  // A nested sheet lives on the sheet's own navigator, so this route stays
  // current: a nested sheet without shortcuts leaves the keys to this one.
  if (route_ && !route_->isCurrent()) return false;
  QWidget *focus = window()->focusWidget();
  if (focusIsInEditableText(focus)) return false;
  // Tabbed to one of the sheet's buttons (or a nested sheet's): Enter is
  // that button's.
  const QWidget *sheet = CenteredSheetScope::hostOf(this);
  if (!sheet) sheet = this;
  // A disabled button, or focus on this widget itself, falls through to the main action. Escape
  // skips this block and cancels even with a button focused.
  if (primary && focus && sheet->isAncestorOf(focus)) {
    if (auto *button = qobject_cast<QAbstractButton *>(focus); button && button->isEnabled()) {
      button->click();
      return true;
    }
  }
  if (primary) {
    if (onPrimary_) onPrimary_();
  } else if (onCancel_) {
    onCancel_();
  }
  return true;
}

}  // namespace frambo
