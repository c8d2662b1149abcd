/*
 * Turns icon names into glyphs of one font and paints them. A name goes first through the fallback
 * table, which may swap it for another name, and then through the codepoint table. Both lookups
 * are binary searches, so a new row must go in at its sorted place or the build fails. The font is
 * loaded when something first asks for its family; glyph() and names() read only the tables and
 * work without it.
 */
#include "toolkit/icons/stock_icons.h"

#include "toolkit/core/debug_print.h"

#include <QFontDatabase>
#include <QPainter>
#include <algorithm>
#include <array>
#include <string_view>

#ifndef FRAMBO_ICON_FONT
#error "FRAMBO_ICON_FONT must name the Material Icons font file"
#endif

namespace frambo {

namespace {

// The view points at a string literal, so it stays valid for the whole run.
struct Codepoint {
  std::u16string_view name;
  char32_t codepoint;
};

// The icons the program uses, with their codepoints from the package's
// /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss
// (version 6.7.0). Sorted by name.
constexpr Codepoint kCodepoints[] = {
    {u"add", 0xe145},
    {u"ads_click", 0xe762},
    {u"approval", 0xe982},
    {u"apps", 0xe5c3},
    {u"arrow_downward", 0xe5db},
    {u"arrow_forward", 0xe5c8},
    {u"arrow_upward", 0xe5d8},
    {u"bookmark_add", 0xe598},
    {u"bookmark_remove", 0xe59a},
    {u"brush", 0xe3ae},
    {u"bug_report", 0xe868},
    {u"build", 0xe869},
    {u"calendar_today", 0xe935},
    {u"chat_bubble", 0xe0ca},
    {u"check", 0xe5ca},
    {u"chevron_right", 0xe5cc},
    {u"clear", 0xe14c},
    {u"close", 0xe5cd},
    {u"content_copy", 0xe14d},
    {u"content_paste", 0xe14f},
    {u"crop_free", 0xe3c2},
    {u"crop_square", 0xe3c6},
    {u"delete", 0xe872},
    {u"delete_outline", 0xe92e},
    {u"desktop_windows", 0xe30c},
    {u"error_outline", 0xe001},
    {u"expand_more", 0xe5cf},
    {u"folder", 0xe2c7},
    {u"format_bold", 0xe238},
    {u"format_color_fill", 0xe23a},
    {u"format_italic", 0xe23f},
    {u"format_size", 0xe245},
    {u"format_strikethrough", 0xe246},
    {u"format_underline", 0xe249},
    {u"gavel", 0xe90e},
    {u"grid_on", 0xe3ec},
    {u"handyman", 0xf10b},
    {u"help_outline", 0xe8fd},
    {u"highlight_alt", 0xef52},
    {u"history", 0xe889},
    {u"info_outline", 0xe88f},
    {u"ios_share", 0xe6b8},
    {u"keyboard", 0xe312},
    {u"keyboard_control", 0xe5d3},
    {u"keyboard_return", 0xe31b},
    {u"label_outline", 0xe893},
    {u"language", 0xe894},
    {u"lock_outline", 0xe899},
    {u"looks_one", 0xe400},
    {u"more_vert", 0xe5d4},
    {u"north_east", 0xf1e1},
    {u"opacity", 0xe91c},
    {u"palette", 0xe40a},
    {u"power_settings_new", 0xe8ac},
    {u"privacy_tip", 0xf0dc},
    {u"push_pin", 0xf10d},
    {u"radio_button_unchecked", 0xe836},
    {u"redo", 0xe15a},
    {u"refresh", 0xe5d5},
    {u"remove", 0xe15b},
    {u"save_alt", 0xe171},
    {u"science", 0xea4b},
    {u"screenshot_monitor", 0xec08},
    {u"search", 0xe8b6},
    {u"share", 0xe80d},
    {u"signal_cellular_alt", 0xe202},
    {u"sticky_note_2", 0xf1fc},
    {u"system_update", 0xe62a},
    {u"tag", 0xe9ef},
    {u"terminal", 0xeb8e},
    {u"timeline", 0xe922},
    {u"title", 0xe264},
    {u"tune", 0xe429},
    {u"undo", 0xe166},
    {u"warning_amber", 0xf083},
    {u"web_asset", 0xe069},
};

// The glyph field is a name, not a codepoint, and must itself be in kCodepoints: glyph() does not
// search this table a second time, so a target missing there would yield 0.
struct Fallback {
  std::u16string_view name;
  std::u16string_view glyph;
};

// Names the program uses that the font has no glyph for (its outlined and
// rounded variants are a separate font that Debian does not ship), each
// drawn with the nearest glyph it has. Sorted by name.
constexpr Fallback kFallbacks[] = {
    {u"bookmark_add_outlined", u"bookmark_add"},
    {u"bookmark_remove_outlined", u"bookmark_remove"},
    {u"bug_report_outlined", u"bug_report"},
    {u"circle_outlined", u"radio_button_unchecked"},
    {u"content_copy_outlined", u"content_copy"},
    {u"info_outlined", u"info_outline"},
    {u"looks_one_outlined", u"looks_one"},
    {u"save_alt_outlined", u"save_alt"},
    {u"screenshot_monitor_outlined", u"screenshot_monitor"},
    {u"share_outlined", u"share"},
    {u"sticky_note_2_outlined", u"sticky_note_2"},
    {u"warning_amber_outlined", u"warning_amber"},
    {u"warning_amber_rounded", u"warning_amber"},
};

// constexpr so that the assertion below can run it at compile time. The order is by UTF-16 code
// unit with a prefix first: "delete" comes before "delete_outline".
constexpr bool sortedByName() {
  const auto byName = [](const auto &a, const auto &b) { return a.name < b.name; };
  return std::is_sorted(std::begin(kCodepoints), std::end(kCodepoints), byName) &&
         std::is_sorted(std::begin(kFallbacks), std::end(kFallbacks), byName);
}
static_assert(sortedByName(), "icon tables must stay sorted for the binary search");

// lower_bound stops at the first row whose name is not less than the one sought, so an unknown
// name lands on a neighbour or at the end. The equality check turns both into null: "cut" stops at
// "delete" and gives null.
template <typename Entry, std::size_t N>
const Entry *find(const Entry (&table)[N], std::u16string_view name) {
  const auto it = std::lower_bound(std::begin(table), std::end(table), name,
                                   [](const Entry &e, std::u16string_view n) { return e.name < n; });
  return it != std::end(table) && it->name == name ? it : nullptr;
}

// Makes no copy: the result points into the characters behind s and must not outlive them.
std::u16string_view view(QStringView s) {
  return {reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size())};
}

const QString &iconFamily() {
  // The static keeps an empty family too, so a font that fails to load is logged once and not
  // tried again.
  static const QString family = StockIcons::loadFontFile(QStringLiteral(FRAMBO_ICON_FONT));
  return family;
}

}  // namespace

QString StockIcons::loadFontFile(const QString &path) {
  const int id = QFontDatabase::addApplicationFont(path);
  // A failed load gives an id of -1. That and a file without families both end in the log line
  // below.
  const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty()) {
    debugPrint(QStringLiteral("[icons] icon font not loaded from %1; icons will not show "
                              "(package fonts-material-design-icons-iconfont)")
                   .arg(path));
    return {};
  }
  return families.first();
}

QFont StockIcons::font(double pixelSize) {
  QFont f(iconFamily());
  // QFont rejects pixel sizes of zero or less, hence the floor of 1: 0.3 rounds to 0 and becomes
  // 1, while 23.5 becomes 24.
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  // Glyphs the icon font lacks must not be filled in from text fonts.
  f.setStyleStrategy(QFont::NoFontMerging);
  return f;
}

bool StockIcons::fontAvailable() { return !iconFamily().isEmpty(); }

char32_t StockIcons::glyph(QStringView name) {
  std::u16string_view key = view(name);
  // "share_outlined" becomes "share", which the next search maps to 0xe80d. A name without a
  // fallback goes on unchanged.
  if (const Fallback *fallback = find(kFallbacks, key)) key = fallback->glyph;
  const Codepoint *entry = find(kCodepoints, key);
  return entry ? entry->codepoint : 0;
}

void StockIcons::paint(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color) {
  const char32_t codepoint = glyph(name);
  // Leaves before font() is called, so an unknown name or an empty rectangle neither loads the
  // font nor touches the painter.
  if (codepoint == 0 || rect.isEmpty()) return;
  // The font and pen set below are undone by restore(), so the caller's painter state survives.
  painter.save();
  painter.setFont(font(std::min(rect.width(), rect.height())));
  painter.setPen(color);
  // The count of 1 is needed because a single char32_t has no terminator after it.
  painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&codepoint, 1));
  painter.restore();
}

// The two tables follow one another, so the list as a whole is not sorted.
QStringList StockIcons::names() {
  QStringList all;
  for (const Codepoint &c : kCodepoints) all << QString::fromUtf16(c.name.data(), qsizetype(c.name.size()));
  for (const Fallback &f : kFallbacks) all << QString::fromUtf16(f.name.data(), qsizetype(f.name.size()));
  return all;
}

}  // namespace frambo
