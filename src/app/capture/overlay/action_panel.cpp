#include "app/capture/overlay/action_panel.h"

#include "app/capture/overlay/overlay_key_texts.h"
#include "app/l10n/app_localizations.h"
#include "toolkit/icons/stock_icons.h"

#include <QEvent>
#include <QMouseEvent>

namespace frambo {

namespace {

// The handler of a button: the panel's action, called through the panel
// so that a later reassignment of Actions is not needed.
std::function<void()> forward(const std::function<void()> &action) {
  return [action] {
    if (action) action();
  };
}

}  // namespace

ActionPanel::ActionPanel(const AppLocalizations &l10n, Actions actions, bool shelfMode, const PanelTheme &theme,
                         QWidget *parent)
    : PanelSurface(parent, &theme), actions_(std::move(actions)) {
  setBodySize(QSize(bodyWidth, bodyHeight));
  int y = bodyRect().top() + 4;
  _add({.icon = QStringLiteral("content_copy"),
        .tooltip = withShortcut(l10n.actionCopy(), overlay_keys::copy()),
        .onTap = forward(actions_.onCopy)},
       y);
  _add({.icon = QStringLiteral("save_alt"),
        .tooltip = withShortcut(l10n.actionSave(), overlay_keys::save()),
        .onTap = forward(actions_.onSave)},
       y);
  shareButton_ = _add({.icon = QStringLiteral("ios_share"),
                       .tooltip = withShortcut(l10n.actionShare(),
                                             actions_.shareOnEnter
                                                 ? overlay_keys::finish() + QStringLiteral(" \u00B7 ") + overlay_keys::share()
                                                 : overlay_keys::share()),
                       .onTap = forward(actions_.onShare)},
                      y);
  if (shelfMode) {
    // Red in every state: removing from the shelf is the one destructive action.
    _add({.icon = QStringLiteral("bookmark_remove_outlined"),
          .iconBuilder =
              [](QPainter &p, const QRectF &r, const QColor &) {
                StockIcons::paint(p, r, u"bookmark_remove_outlined", QColor::fromRgba(unshelveColor));
              },
          .tooltip = l10n.actionUnshelve(),
          .onTap = forward(actions_.onUnshelve)},
         y);
  } else {
    _add({.icon = QStringLiteral("bookmark_add_outlined"),
          .tooltip = withShortcut(l10n.actionShelve(), overlay_keys::shelve()) + QLatin1Char('\n') +
                     l10n.shelfWhereHint(),
          .onTap = forward(actions_.onShelve)},
         y);
  }
  auto *divider = new PanelDivider(true, theme, this);
  divider->move(bodyRect().left() + (bodyWidth - divider->width()) / 2, y);
  y += divider->height();
  closeButton_ = _add({.icon = QStringLiteral("close"),
                       .tooltip = withShortcut(l10n.cancel(), overlay_keys::cancel()),
                       .onTap = forward(actions_.onClose)},
                      y);
}

IconButton *ActionPanel::_add(IconButton::Options options, int &y) {
  auto *button = new IconButton(std::move(options), theme(), this);
  button->move(bodyRect().left() + (bodyWidth - button->width()) / 2, y);
  button->installEventFilter(this);
  y += button->height();
  buttons_.push_back(button);
  return button;
}

bool ActionPanel::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonPress && actions_.onPointerDown) actions_.onPointerDown();
  return PanelSurface::eventFilter(watched, event);
}

void ActionPanel::mousePressEvent(QMouseEvent *event) {
  // The shadow around the body is overlay, not panel: a press there goes on
  // to the overlay's gestures.
  if (!bodyRect().contains(event->position().toPoint())) {
    event->ignore();
    return;
  }
  // A press between the buttons must not reach the overlay's gestures.
  if (actions_.onPointerDown) actions_.onPointerDown();
  event->accept();
}

}  // namespace frambo
