/*
 * Builds the capture tool bar and handles taps and drags on it, including the more-tools menu. The
 * constructor lays the buttons out once from parts_, and an event filter on the buttons and menu
 * rows sees the mouse before they do. A press is noted in press_, a drag lives in drag_, _track
 * moves the tile and the target frame, and _drop works out the new order. The bar never reorders
 * itself: it hands the order to parts_.onOrder. Callbacks are copied before they are called, since
 * a handler may replace the bar and with it parts_.
 */
#include "app/capture/overlay/capture_overlay_toolbar.h"

#include "app/capture/capture_session.h"
#include "app/capture/overlay/overlay_key_texts.h"
#include "app/capture/overlay/panel_popover.h"
#include "app/capture/overlay/tool_keys.h"
#include "app/capture/tool_icons.h"
#include "app/l10n/app_localizations.h"
#include "toolkit/core/async.h"
#include "toolkit/icons/stock_icons.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace frambo {

namespace {

// There is no default case, so a compiler that warns about unhandled enum values can point out a
// tool added later without an icon.
QString stockIconOf(Tool tool) {
  switch (tool) {
    case Tool::none: return QStringLiteral("highlight_alt");
    case Tool::arrow: return QStringLiteral("north_east");
    case Tool::line: return QStringLiteral("remove");
    case Tool::polyline: return QStringLiteral("timeline");
    case Tool::rect: return QStringLiteral("crop_square");
    case Tool::ellipse: return QStringLiteral("circle_outlined");
    case Tool::text: return QStringLiteral("title");
    case Tool::number: return QStringLiteral("looks_one_outlined");
    case Tool::marker: return QStringLiteral("brush");
    case Tool::mask: return QStringLiteral("sticky_note_2_outlined");
    case Tool::cross: return QStringLiteral("close");
    case Tool::check: return QStringLiteral("check");
  }
  return {};
}

// The drawn icon when the tool has one, else the stock glyph.
void paintToolIcon(QPainter &p, const QRectF &r, Tool tool, const QColor &color) {
  if (PathBuilder builder = ToolIcons::pathOf(tool)) {
    p.save();
    // The paths are drawn in a 20 x 20 box, so the origin moves to 10 left of and above the
    // centre: in a 40 x 40 tile the icon covers 10 to 30.
    p.translate(r.center() - QPointF(10, 10));
    PathIconPainter(color.rgba(), builder).paint(p, QSizeF(20, 20));
    p.restore();
  } else {
    StockIcons::paint(p, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)), stockIconOf(tool), color);
  }
}

// Returns an empty builder for a tool without a drawn path. The builder keeps a reference to the
// theme, so the theme must outlive the button. The select tool is painted in the theme's
// foreground whatever colour is passed in.
IconButton::ContentBuilder iconBuilderOf(Tool tool, const PanelTheme &theme) {
  if (!ToolIcons::pathOf(tool)) return {};
  return [tool, &theme](QPainter &p, const QRectF &r, const QColor &color) {
    paintToolIcon(p, r, tool, tool == Tool::none ? theme.foreground() : color);
  };
}

// The tile under the pointer while a tool is dragged.
class DragFeedback : public QWidget {
 public:
  DragFeedback(Tool tool, const PanelTheme &theme, QWidget *parent) : QWidget(parent), tool_(tool), theme_(theme) {
    // The tile sits right under the pointer, so it must not take the mouse events that drive the
    // drag.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The 40 px tile has 6 px around it for the shadow, 52 px in all.
    setFixedSize(40 + 2 * margin, 40 + 2 * margin);
  }
  static constexpr int margin = 6;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(margin, margin, 40, 40);
    // Elevation 6, drawn as a soft offset shadow.
    for (int i = 3; i >= 1; --i) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 18));
      // The largest of the three layers, i = 3, reaches 3 px out at the sides and 3 + 2 = 5 px
      // below the tile, which still fits the margin of 6. The layers overlap, so the shadow is
      // darkest near the tile.
      p.drawRoundedRect(tile.adjusted(-i, -i + 2, i, i + 2), 6 + i, 6 + i);
    }
    p.setBrush(theme_.background());
    p.drawRoundedRect(tile, 6, 6);
    paintToolIcon(p, tile, tool_, theme_.foreground());
  }

 private:
  Tool tool_;
  const PanelTheme &theme_;
};

// The 2 px frame over the drop target under a drag.
class DropFrame : public QWidget {
 public:
  DropFrame(const PanelTheme &theme, QWidget *parent) : QWidget(parent), theme_(theme) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colorWithOpacity(theme_.foreground(), 0.7), 2));
    // Drawn 5 px inside the widget, which gets the geometry of its target: a 40 x 40 button shows
    // a 30 x 30 frame.
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(5, 5, -5, -5), 6, 6);
  }

 private:
  const PanelTheme &theme_;
};

// A menu row's leading 20 x 20 icon.
class MenuGlyph : public QWidget {
 public:
  MenuGlyph(Tool tool, QColor color) : tool_(tool), color_(color) {
    setFixedSize(20, 20);
    // Presses on the icon go to the row beneath it, where the toolbar's event filter is installed.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintToolIcon(p, QRectF(rect()), tool_, color_);
  }

 private:
  Tool tool_;
  QColor color_;
};

bool contains(const std::vector<Tool> &tools, Tool tool) {
  return std::find(tools.begin(), tools.end(), tool) != tools.end();
}

}  // namespace

// The 3 stands for select, undo and redo, 50 is the more-tools button, and 18 is left for insets
// and dividers. Five visible tools with some hidden give 8 * 40 + 50 + 18 = 388, and 338 with none
// hidden. Keep it in step with the constructor, which places each widget by its real width.
double CaptureToolbar::widthFor(const ToolLayout::Split &tools) {
  return double(tools.visible.size() + 3) * 40 + (tools.hidden.empty() ? 0 : 50) + 18;
}

QString CaptureToolbar::titleOf(const AppLocalizations &l10n, Tool tool) {
  switch (tool) {
    case Tool::none: return l10n.toolSelect();
    case Tool::arrow: return l10n.toolArrow();
    case Tool::line: return l10n.toolLine();
    case Tool::polyline: return l10n.toolPolyline();
    case Tool::rect: return l10n.toolRect();
    case Tool::ellipse: return l10n.toolEllipse();
    case Tool::text: return l10n.toolText();
    case Tool::number: return l10n.toolNumber();
    case Tool::marker: return l10n.toolMarker();
    case Tool::mask: return l10n.toolMask();
    case Tool::cross: return l10n.toolCross();
    case Tool::check: return l10n.toolCheck();
  }
  return {};
}

// The title with its shortcut letter; the select tool adds three lines of hints, each after a line
// break.
QString CaptureToolbar::tooltipOf(const AppLocalizations &l10n, Tool tool) {
  QString text = withShortcut(titleOf(l10n, tool), QString(toolLetterOf(tool)));
  if (tool == Tool::none) {
    text += QLatin1Char('\n') + l10n.toolSelectModifierHint(overlay_keys::pickModifier());
    text += QLatin1Char('\n') + l10n.toolSelectMultiHint();
    text += QLatin1Char('\n') + l10n.toolSelectArrowsHint();
  }
  return text;
}

CaptureToolbar::CaptureToolbar(Parts parts, const PanelTheme &theme, QWidget *parent)
    : PanelSurface(parent, &theme), parts_(std::move(parts)) {
  // The size comes first, because bodyRect is read from it on the next line.
  setBodySize(QSize(int(widthFor(parts_.tools)), height));
  const QRect body = bodyRect();
  int x = body.left() + 4;
  // Centres a widget vertically and moves x past it, so the order of the place calls is the order
  // on screen.
  const auto place = [&](QWidget *w) {
    w->move(x, body.top() + (height - w->height()) / 2);
    x += w->width();
  };
  place(_tool(Tool::none));
  place(new PanelDivider(false, theme, this));
  for (Tool tool : parts_.tools.visible) place(_tool(tool));
  if (!parts_.tools.hidden.empty()) place(more_ = _more());
  place(new PanelDivider(false, theme, this));
  CaptureSession *session = parts_.session;
  const AppLocalizations &l10n = *parts_.localizations;
  // Undo and redo get an empty onTap when the session has nothing to undo or redo. This is read
  // once here, so a change in the session shows only on a newly built bar.
  place(undo_ = _action(QStringLiteral("undo"), l10n.actionUndo(),
                        session->canUndo() ? std::function<void()>([session] { session->undo(); }) : nullptr));
  place(redo_ = _action(QStringLiteral("redo"), l10n.actionRedo(),
                        session->canRedo() ? std::function<void()>([session] { session->redo(); }) : nullptr));
}

// The drag tile is a child of the overlay and would stay on screen when the bar goes in the middle
// of a drag. Both pointers may be null, and deleting null does nothing.
CaptureToolbar::~CaptureToolbar() {
  delete feedback_.data();
  delete frame_.data();
}

IconButton *CaptureToolbar::_action(const QString &icon, const QString &tooltip, std::function<void()> onTap) {
  auto *button = new IconButton({.icon = icon, .iconWidth = 20, .tooltip = tooltip, .onTap = std::move(onTap)},
                                theme(), this);
  button->installEventFilter(this);
  return button;
}

IconButton *CaptureToolbar::_tool(Tool tool) {
  CaptureSession *session = parts_.session;
  auto *button = new IconButton({.icon = stockIconOf(tool),
                                 .iconWidth = 20,
                                 .iconBuilder = iconBuilderOf(tool, theme()),
                                 .tooltip = tooltipOf(*parts_.localizations, tool),
                                 .onTap = [session, tool] { session->setTool(tool); },
                                 .selected = session->tool() == tool},
                                theme(), this);
  button->setObjectName(QStringLiteral("tool-") + enumNameString(tool));
  button->installEventFilter(this);
  // The select button is in this list too, so the loops that look for drag sources and drop
  // targets have to skip Tool::none.
  buttons_.emplace_back(tool, button);
  return button;
}

// The remembered tool counts only while it is still hidden. Once it is dragged among the visible
// tools, the more button goes back to its general icon.
std::optional<Tool> CaptureToolbar::moreShown() const {
  if (parts_.moreTool && contains(parts_.tools.hidden, *parts_.moreTool)) return parts_.moreTool;
  return std::nullopt;
}

// The button shows the remembered hidden tool if there is one, but it is a menu button either way:
// a tap opens the menu. It is marked as selected when any hidden tool is active, even one other
// than the tool it shows.
IconButton *CaptureToolbar::_more() {
  const std::optional<Tool> shown = moreShown();
  const AppLocalizations &l10n = *parts_.localizations;
  QString tooltip = l10n.toolMore();
  if (shown) tooltip = tooltipOf(l10n, *shown) + QLatin1Char('\n') + l10n.toolMore();
  auto *button = new IconButton({.icon = shown ? stockIconOf(*shown) : QStringLiteral("keyboard_control"),
                                 .iconWidth = 20,
                                 .iconBuilder = shown ? iconBuilderOf(*shown, theme()) : nullptr,
                                 .tooltip = tooltip,
                                 .onTap = [this] { showMore(); },
                                 .selected = contains(parts_.tools.hidden, parts_.session->tool()),
                                 .dropdown = true},
                                theme(), this);
  button->setObjectName(QStringLiteral("tool-more"));
  button->installEventFilter(this);
  return button;
}

IconButton *CaptureToolbar::buttonOf(Tool tool) const {
  for (const auto &[t, button] : buttons_) {
    if (t == tool) return button;
  }
  return nullptr;
}

void CaptureToolbar::showMore() {
  QWidget *overlay = overlayOf(this);
  if (!more_ || !overlay) return;
  std::vector<QWidget *> rows;
  for (Tool tool : parts_.tools.hidden) {
    const bool current = parts_.session->tool() == tool;
    const QColor color = current ? theme().foreground() : colorWithOpacity(theme().foreground(), 0.7);
    auto *glyph = new MenuGlyph(tool, color);
    QWidget *row = popoverRow(tool, current,
                              {.leading = glyph,
                               .label = titleOf(*parts_.localizations, tool),
                               .trailing = QString(toolLetterOf(tool)),
                               .height = 36},
                              theme());
    row->setObjectName(QStringLiteral("more-") + enumNameString(tool));
    // The event filter knows a menu row by this property and reads the tool to drag from it.
    row->setProperty("frambo-tool", int(tool));
    row->installEventFilter(this);
    rows.push_back(row);
  }
  // The popover is placed in the overlay, so the button's corner is mapped to overlay coordinates.
  const QPoint at = more_->mapTo(overlay, QPoint(0, 0));
  const Rect anchor = Rect::fromLTWH(at.x(), at.y(), more_->width(), more_->height());
  QPointer<CaptureToolbar> self(this);
  // Everything is passed as a parameter and nothing captured: a coroutine copies its parameters
  // into its frame, while captures would die with the lambda at the end of showMore.
  auto task = [](QPointer<CaptureToolbar> self, QWidget *overlay, Rect anchor, QWidget *content,
                 const PanelTheme &theme) -> QCoro::Task<> {
    // The menu goes with the bar that opened it.
    const std::optional<Tool> picked =
        co_await showPanelPopover<Tool>(overlay, anchor, content, theme, self.data());
    // The bar may have been deleted while the menu was open, so self is checked again after the
    // wait.
    if (picked && self && self->parts_.onTool) {
      const auto onTool = self->parts_.onTool;
      onTool(*picked);
    }
  };
  detach(task(self, overlay, anchor, popoverList(rows), theme()));
}

// Sees the mouse events of the buttons and menu rows first. Returning false lets the widget handle
// the event as usual, so taps still work; returning true keeps it from the widget during a drag.
bool CaptureToolbar::eventFilter(QObject *watched, QEvent *event) {
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget) return PanelSurface::eventFilter(watched, event);
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
    return PanelSurface::eventFilter(watched, event);
  }
  auto *mouse = static_cast<QMouseEvent *>(event);
  const QPointF global = mouse->globalPosition();
  if (type == QEvent::MouseButtonPress) {
    // Menu rows live in the popover, not on the bar.
    if (!widget->property("frambo-tool").isValid()) _pointerDown();
    press_.reset();
    // Only a left press with no other button held can start a drag; the widget still gets the
    // others.
    if (mouse->button() != Qt::LeftButton || mouse->buttons() != Qt::LeftButton) return false;
    const QVariant menuTool = widget->property("frambo-tool");
    if (menuTool.isValid()) {
      press_ = _Press{Tool(menuTool.toInt()), _Source::menu, global};
    } else if (widget == more_) {
      // With no tool shown on the more button there is nothing to drag, and the press can only
      // open the menu.
      if (const auto shown = moreShown()) press_ = _Press{*shown, _Source::more, global};
    } else {
      for (const auto &[tool, button] : buttons_) {
        // Visible tools start dragging at once, without a threshold.
        if (button == widget && tool != Tool::none) {
          // press_ has to be set before _track runs: for a visible tool, _track measures from
          // globalStart and shows no tile until the pointer is 4 px away. A plain click therefore
          // draws nothing.
          press_ = _Press{tool, _Source::visible, global};
          drag_ = _Drag{tool, _Source::visible};
          _track(global);
        }
      }
    }
    return false;
  }
  if (type == QEvent::MouseMove) {
    if (drag_) {
      _track(global);
      return true;
    }
    // Tools from the more button or a menu row become a drag only after 4 px. A move of 2 px
    // across and 3 px down is about 3.6 px long and still counts as a tap.
    if (press_ && (mouse->buttons() & Qt::LeftButton) &&
        QLineF(press_->globalStart, global).length() >= dragThreshold) {
      if (press_->source == _Source::menu) {
        // The tool is copied before press_ is cleared. The row disappears with its popover, so
        // beginDrag has the bar grab the mouse, and later moves arrive in mouseMoveEvent instead
        // of here.
        const Tool tool = press_->tool;
        press_.reset();
        if (auto *route = PanelPopoverRoute::of(widget)) route->close(std::nullopt);
        beginDrag(tool, global);
        return true;
      }
      drag_ = _Drag{press_->tool, press_->source};
      if (more_ && press_->source == _Source::more) {
        // Dims the more button while its tool is being dragged; _endDrag takes the effect off
        // again.
        auto *fade = new QGraphicsOpacityEffect(more_);
        fade->setOpacity(0.3);
        more_->setGraphicsEffect(fade);
      }
      _track(global);
      return true;
    }
    return false;
  }
  // Release.
  if (!widget->property("frambo-tool").isValid()) _pointerUp();
  press_.reset();
  if (!drag_) return false;
  // The tile exists only once the pointer has passed the threshold, so it tells a drag from a tap.
  const bool moved = feedback_ != nullptr;
  const Tool tool = drag_->tool;
  const QWidget *target = _targetAt(global);
  // _targetAt leaves out the dragged tool's own button, so a drag that comes back to its start
  // also ends in _drop, which finds the slot unchanged. Returning true keeps the release from the
  // button, so the drag does not also count as a tap.
  if (moved && target != widget) {
    _drop(global);
    return true;
  }
  // A press and release on the same tool is a tap.
  _endDrag();
  (void)tool;
  return false;
}

// No press_ is set here, so _track shows the tile at once. The mouse grab lasts until _endDrag
// releases it.
void CaptureToolbar::beginDrag(Tool tool, QPointF globalPos) {
  drag_ = _Drag{tool, _Source::menu};
  grabMouse();
  _track(globalPos);
}

void CaptureToolbar::_pointerDown() {
  // Set first: the hook may change the session, and the bar must stay.
  pointerDown_ = true;
  if (parts_.onPointerDown) {
    const auto hook = parts_.onPointerDown;
    hook();
  }
}

// The flag pairs each release hook with an earlier press hook. A drag from the menu ends on the
// bar without _pointerDown having run, and then no hook is called.
void CaptureToolbar::_pointerUp() {
  if (!pointerDown_) return;
  pointerDown_ = false;
  if (parts_.onPointerUp) {
    const auto hook = parts_.onPointerUp;
    hook();
  }
}

void CaptureToolbar::mousePressEvent(QMouseEvent *event) {
  // A press on the bar between buttons must not reach the overlay.
  if (!bodyRect().contains(event->position().toPoint())) {
    // The widget is larger than its visible body; a press on the outer margin is ignored and
    // passes on to the parent.
    event->ignore();
    return;
  }
  _pointerDown();
  event->accept();
}

void CaptureToolbar::mouseMoveEvent(QMouseEvent *event) {
  if (drag_) _track(event->globalPosition());
  event->accept();
}

void CaptureToolbar::mouseReleaseEvent(QMouseEvent *event) {
  _pointerUp();
  // Reached when the bar itself has the mouse, as in a drag that came from the menu.
  if (drag_) _drop(event->globalPosition());
  event->accept();
}

// Must be called only while drag_ is set. The more button is a target just for visible tools,
// since a tool from the menu is hidden already.
QWidget *CaptureToolbar::_targetAt(QPointF globalPos) const {
  const QPoint local = mapFromGlobal(globalPos.toPoint());
  for (const auto &[tool, button] : buttons_) {
    if (tool != Tool::none && tool != drag_->tool && button->geometry().contains(local)) return button;
  }
  if (more_ && more_->geometry().contains(local) && drag_->source == _Source::visible) return more_;
  return nullptr;
}

// Compares only x, so the height of the pointer does not matter. Left of the first tool gives slot
// 0, any other place outside the tools gives the last slot, and -1 means that no tools are
// visible.
int CaptureToolbar::_slotAt(QPointF globalPos) const {
  const QPoint local = mapFromGlobal(globalPos.toPoint());
  const auto &visible = parts_.tools.visible;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    if (IconButton *button = buttonOf(visible[i])) {
      const QRect g = button->geometry();
      if (local.x() >= g.left() && local.x() <= g.right()) return int(i);
    }
  }
  if (!visible.empty()) {
    if (IconButton *first = buttonOf(visible.front()); first && local.x() < first->x()) return 0;
    return int(visible.size()) - 1;
  }
  return -1;
}

// Called for every move of a drag: creates the tile the first time, centres it on the pointer and
// updates the frame over the drop target.
void CaptureToolbar::_track(QPointF globalPos) {
  QWidget *overlay = overlayOf(this);
  if (!overlay || !drag_) return;
  if (press_ && drag_->source == _Source::visible && !feedback_ &&
      QLineF(press_->globalStart, globalPos).length() < dragThreshold) {
    return;
  }
  if (!feedback_) {
    feedback_ = new DragFeedback(drag_->tool, theme(), overlay);
    feedback_->show();
  }
  const QPoint at = overlay->mapFromGlobal(globalPos.toPoint());
  feedback_->move(at - QPoint(feedback_->width() / 2, feedback_->height() / 2));
  feedback_->raise();
  // A visible tool gets a frame only over the more button; when it is moved along the bar, no
  // target is marked.
  QWidget *target = drag_->source == _Source::visible ? nullptr : _targetAt(globalPos);
  if (drag_->source == _Source::visible && more_ && more_->geometry().contains(mapFromGlobal(globalPos.toPoint()))) {
    target = more_;
  }
  // The frame is rebuilt only when the target changes, not on every move.
  if (target != hovered_) {
    hovered_ = target;
    delete frame_.data();
    if (target) {
      frame_ = new DropFrame(theme(), this);
      frame_->setGeometry(target->geometry());
      frame_->show();
      frame_->raise();
    }
  }
}

void CaptureToolbar::_drop(QPointF globalPos) {
  if (!drag_) return;
  // Copied, and the tile checked, before _endDrag clears both.
  const _Drag drag = *drag_;
  const bool moved = feedback_ != nullptr;
  _endDrag();
  if (!moved) return;
  const QPoint local = mapFromGlobal(globalPos.toPoint());
  QStringList order;
  if (drag.source == _Source::visible) {
    // A visible tool dropped on the more button is hidden, and elsewhere on the bar it moves to
    // the slot under the pointer. Off the bar the order stays empty and nothing changes.
    if (more_ && more_->geometry().contains(local)) {
      order = ToolLayout::moveToHidden(parts_.storedOrder, drag.tool, qint64(parts_.tools.visible.size()));
    } else if (rect().contains(local)) {
      std::vector<Tool> visible = parts_.tools.visible;
      const auto it = std::find(visible.begin(), visible.end(), drag.tool);
      const int slot = _slotAt(globalPos);
      if (it == visible.end() || slot < 0) return;
      const int from = int(it - visible.begin());
      if (slot == from) return;
      visible.erase(it);
      // The slot is counted with the tool still in place, yet the tool lands in it in both
      // directions. In A B C D, moving A to slot 2 leaves B C D and gives B C A D; moving D to
      // slot 1 gives A D B C.
      visible.insert(visible.begin() + slot, drag.tool);
      order = ToolLayout::mergeOrder(visible, parts_.tools.hidden);
    }
  } else {
    // A tool from the menu or the more button has to land on a visible tool's button; a drop
    // anywhere else changes nothing.
    for (const auto &[tool, button] : buttons_) {
      if (tool != Tool::none && tool != drag.tool && button->geometry().contains(local)) {
        order = ToolLayout::moveTool(parts_.storedOrder, drag.tool, tool);
      }
    }
  }
  // An unchanged order is not reported, so such a drop causes no needless save or rebuild.
  if (!order.isEmpty() && order != parts_.storedOrder && parts_.onOrder) {
    const auto onOrder = parts_.onOrder;
    onOrder(order);
  }
}

// Clears all drag state and can be called when no drag is on. Removing the graphics effect also
// deletes it, and the mouse is released only if the bar holds the grab.
void CaptureToolbar::_endDrag() {
  drag_.reset();
  press_.reset();
  hovered_ = nullptr;
  delete feedback_.data();
  delete frame_.data();
  if (more_) more_->setGraphicsEffect(nullptr);
  if (mouseGrabber() == this) releaseMouse();
}

}  // namespace frambo
