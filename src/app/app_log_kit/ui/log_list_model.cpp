/*
 * Feeds log entries to a list view and paints each as a row. The delegate bypasses data() and
 * reads the entry straight from the model's list by row number, so it works only on an index that
 * belongs to LogListModel itself. Row geometry is shared between sizeHint(), which reserves the
 * height, and paint(), which fills it with the same paddings; changing one means changing the
 * other. Both take their width from the view's viewport.
 */
#include "app/app_log_kit/ui/log_list_model.h"

#include "app/app_log_kit/ui/log_view_state.h"
#include "app/app_ui_kit/search_highlight.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QAbstractScrollArea>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

namespace frambo {

void LogListModel::setEntries(LogEntries entries) {
  // A reset invalidates the indexes, selection and current item that views hold, so no row number
  // from the old list is carried over to the new one.
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

// A valid parent is a row, and rows have no children in a flat list.
int LogListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant LogListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const LogEntry &entry = entries_[index.row()];
  switch (role) {
    case Qt::DisplayRole: return entry.message();
    case Qt::ToolTipRole: return entry.text();
    // Gives the row number, not the entry; the entry is then looked up through entries().
    case kEntryRole: return QVariant::fromValue(index.row());
    default: return {};
  }
}

LogRowDelegate::LogRowDelegate(QWidget *view) : QStyledItemDelegate(view), view_(view) {}

QString LogRowDelegate::rowTime(const LogEntry &entry) {
  return entry.time().toLocalDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString LogRowDelegate::levelIcon(AppLogLevel level) {
  switch (level) {
    case AppLogLevel::debug: return QStringLiteral("bug_report_outlined");
    case AppLogLevel::info: return QStringLiteral("info_outlined");
    case AppLogLevel::warning: return QStringLiteral("warning_amber_outlined");
    case AppLogLevel::error: return QStringLiteral("error_outline");
  }
  return QStringLiteral("info_outlined");
}

namespace {

// Lays out at most two lines of text; the second is elided when more follows.
QList<QTextLayout::FormatRange> highlightRanges(const QString &text, const QString &query) {
  // Each match becomes a range with only a background set, so font and text colour still come from
  // the layout and the pen. Offsets count UTF-16 units of the text passed in.
  QList<QTextLayout::FormatRange> ranges;
  for (const TextHighlight &h : searchHighlights(text, query)) {
    QTextLayout::FormatRange range;
    range.start = h.start;
    range.length = h.length;
    range.format.setBackground(QColor::fromRgba(kSearchHighlightColor));
    ranges.append(range);
  }
  return ranges;
}

bool _sharedScript(QChar::Script script) {
  return script <= QChar::Script_Latin;  // Unknown, Inherited, Common, Latin
}

// The families the glyphs of sample are drawn from.
QString _drawnFamilies(const QString &sample, const QFont &font) {
  // Glyph runs report the raw fonts chosen after fallback, which QFont's own family name would not
  // reveal. Several families are joined into one string so that two results can be compared
  // directly.
  QTextLayout layout(sample, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  QStringList families;
  for (const QGlyphRun &run : layout.glyphRuns()) families << run.rawFont().familyName();
  return families.join(QLatin1Char('/'));
}

}  // namespace

// Scans the text for scripts beyond the shared ones and asks, for each, whether normal weight
// would draw it from another family. The first script for which it would decides the font of the
// whole text, so one message is never set in two weights. Plain Latin text passes through without
// a lookup.
QFont LogRowDelegate::messageFont(const QFont &font, QStringView text) {
  if (font.weight() == QFont::Normal) return font;
  // A light face often covers Latin alone (DejaVu Sans ExtraLight has no
  // Arabic). Qt's fallback then skips the family's other faces and takes the
  // next family that has the glyphs, DejaVu Sans Mono, whose fixed advances
  // spread Arabic letters apart. Decided once per face and script.
  static QHash<QString, bool> regularFor;
  // Remembers only the last script examined: a run of Arabic letters costs one lookup, while text
  // alternating between two scripts goes back to the hash at each change.
  QChar::Script checked = QChar::Script_Unknown;
  QString key;
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // Characters outside the basic plane take two units; they are combined here because a lone
    // surrogate has no useful script.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    const QChar::Script script = QChar::script(c);
    if (_sharedScript(script) || script == checked) continue;
    checked = script;
    if (key.isEmpty()) key = font.key();
    const QString cacheKey = key + QLatin1Char('|') + QString::number(int(script));
    auto hit = regularFor.constFind(cacheKey);
    if (hit == regularFor.constEnd()) {
      // The first character met stands for its whole script, and the cached answer is used for
      // later texts as well.
      const QString sample = QString::fromUcs4(&c, 1);
      QFont regular = font;
      regular.setWeight(QFont::Normal);
      // True when the two weights end up in different families, as when the light face falls back
      // to another family and the regular one does not.
      hit = regularFor.insert(cacheKey, _drawnFamilies(sample, font) != _drawnFamilies(sample, regular));
    }
    if (*hit) {
      QFont regular = font;
      regular.setWeight(QFont::Normal);
      return regular;
    }
  }
  return font;
}

void LogRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = qobject_cast<const LogListModel *>(index.model());
  // Any other model, a proxy included, leaves the row blank.
  if (!model || index.row() >= model->entries().size()) return;
  const LogEntry &entry = model->entries()[index.row()];
  // Rows keep the width they were measured with; cut them to the viewport
  // so the time never lies under the scroll bar.
  QRect r = option.rect;
  if (const auto *area = qobject_cast<const QAbstractScrollArea *>(view_)) {
    r.setWidth(std::min(r.width(), area->viewport()->width() - r.left()));
  }
  const bool rtl = option.direction == Qt::RightToLeft;
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (option.state & QStyle::State_MouseOver) p->fillRect(r, withAlpha(ListItemTextColors::itemText(view_), 0.04));

  const QColor colour = log_view::levelColor(entry.level(), ListColors::secondary(view_));
  // QRect::right() is left + width - 1, hence the + 1. For a row at 0 that is 400 wide, the
  // right-to-left avatar column starts at 399 + 1 - 72 = 328.
  const QRectF lead(rtl ? r.right() + 1 - kLeadingWidth : r.left(), r.top(), kLeadingWidth, r.height());
  const QPointF centre = lead.center();
  p->setPen(Qt::NoPen);
  p->setBrush(withAlpha(colour, 0.14));
  p->drawEllipse(centre, 24, 24);
  StockIcons::paint(*p, QRectF(centre.x() - 12, centre.y() - 12, 24, 24), levelIcon(entry.level()), colour);

  const QRectF body = QRectF(r).adjusted(rtl ? 12 : kLeadingWidth, 8, rtl ? -kLeadingWidth : -12, -8);
  const KitTextStyle timeStyle = chatListItemTimeStyle(view_);
  const QString time = rowTime(entry);
  const QFont timeFont = timeStyle.font();
  const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
  // The time is measured first because the label gets what remains. With a body 316 wide and a
  // time 80 wide, the label has 316 - 80 - 8 = 228.
  const QRectF timeRect(rtl ? body.left() : body.right() - timeWidth, body.top(), timeWidth, 16);
  p->setFont(timeFont);
  p->setPen(QColor::fromRgba(timeStyle.color));
  p->drawText(timeRect, Qt::AlignVCenter | Qt::AlignLeft, time);

  KitTextStyle labelStyle = themeOf(view_).textTheme.bodyLarge;
  labelStyle.size = 16;
  labelStyle.weight = 400;
  labelStyle.lineHeight = 16;
  QFont labelFont = labelStyle.font();
  p->setFont(labelFont);
  p->setPen(ListItemTextColors::itemText(view_));
  const QRectF labelRect(rtl ? body.left() + timeWidth + 8 : body.left(), body.top(),
                         std::max(0.0, body.width() - timeWidth - 8), 16);
  p->drawText(labelRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
              QFontMetricsF(labelFont).elidedText(entry.label(), Qt::ElideRight, labelRect.width()));

  const KitTextStyle subStyle = chatListItemSubtitleStyle(view_);
  const QFont subFont = messageFont(subStyle.font(), entry.message());
  QString message = entry.message();
  // QTextLayout breaks lines at a line separator but not at a line feed. One character replaces
  // one, so match offsets found in the original message still fit here.
  message.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(message, subFont);
  QTextOption textOption;
  textOption.setTextDirection(option.direction);
  textOption.setAlignment(rtl ? Qt::AlignRight : Qt::AlignLeft);
  textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(textOption);
  layout.setFormats(highlightRanges(entry.message(), query_));
  layout.beginLayout();
  double y = 0;
  int lines = 0;
  bool more = false;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // A third line is created only to learn that text remains; it is never sized or drawn.
    if (lines == 2) {
      more = true;
      break;
    }
    line.setLineWidth(body.width());
    line.setPosition(QPointF(0, y));
    y += subStyle.lineHeight;
    ++lines;
  }
  layout.endLayout();
  p->setPen(QColor::fromRgba(subStyle.color));
  const QPointF origin(body.left(), body.top() + 16 + 4);
  if (!more) {
    layout.draw(p, origin);
  } else {
    layout.lineAt(0).draw(p, origin);
    // The last shown line is elided at its end; marks on it are dropped.
    const QTextLine second = layout.lineAt(1);
    // Takes everything from the second line's start, not just that line, so the elision has an
    // overflow to cut. simplified() turns the remaining line breaks into spaces, which keeps it on
    // one line.
    const QString rest = message.mid(second.textStart()).simplified();
    p->setFont(subFont);
    p->drawText(QRectF(origin.x(), origin.y() + second.y(), body.width(), subStyle.lineHeight),
                Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                QFontMetricsF(subFont).elidedText(rest, Qt::ElideRight, body.width()));
  }

  // Divider, indented past the avatar column.
  p->setPen(Qt::NoPen);
  p->setBrush(ListColors::separator(view_));
  // QRect::bottom() is the last pixel row inside the rectangle, so the divider stays within this
  // item.
  p->drawRect(QRectF(rtl ? r.left() : r.left() + kLeadingWidth, r.bottom(), r.width() - kLeadingWidth, 1));
  p->restore();
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
  // The viewport's width: the row never reaches under the scroll bar.
  const auto *area = qobject_cast<const QAbstractScrollArea *>(view_);
  // At least 1, as the viewport may have no width before it is laid out.
  const int width = std::max(1, area ? area->viewport()->width() : view_->width());
  const KitTextStyle subStyle = chatListItemSubtitleStyle(view_);
  // Top padding, label row, gap, two message lines, bottom padding and divider. A line height of
  // 20 gives 77; one of 16 gives 69, raised to 72. Two lines are reserved even for a short
  // message, so rows are equally high.
  const int height = int(std::ceil(8 + 16 + 4 + subStyle.lineHeight * 2 + 8 + 1));
  return QSize(width, std::max(kMinHeight, height));
}

}  // namespace frambo
