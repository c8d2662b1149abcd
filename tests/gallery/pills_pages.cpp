// Gallery pages of the pills.
#include "app/app_ui_kit/hotkey_pill.h"
#include "app/app_ui_kit/pill_hint_text.h"
#include "app/app_ui_kit/pill_segmented_switcher.h"
#include "app/app_ui_kit/pulsing_dot.h"
#include "app/app_ui_kit/selected_pill.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/gallery/gallery.h"

#include <QHBoxLayout>
#include <QPainter>

namespace frambo::gallery {

namespace {

// A round avatar: a coloured disc.
class Avatar : public QWidget {
 public:
  // The fixed square size is what makes the painted ellipse a circle; with unequal sides the disc
  // would come out as an oval.
  explicit Avatar(QColor color) : color_(color) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without this the default pen would draw an outline around the disc.
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor color_;
};

// Lays the pills side by side, 8 px apart. Adding them to the layout makes them children of the
// row, so the row deletes them. The row itself is returned without a parent, and the caller has to
// put it into a page.
QWidget *pillRow(const QList<QWidget *> &pills) {
  auto *row = new QWidget;
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  for (QWidget *p : pills) layout->addWidget(p);
  // The stretch takes up the spare width at the end, so the pills stay together at the start
  // instead of spreading over the row.
  layout->addStretch();
  return row;
}

}  // namespace

FRAMBO_GALLERY_PAGES(pills) {
  addGalleryPage({QStringLiteral("pills"), 420, [](const GalleryContext &c) {
                    // The badge sits on a tab that is not selected: index 1, while index 0 is
                    // selected. The next switcher puts it on the selected tab, so both
                    // combinations are covered.
                    auto *tabs = new PillSegmentedSwitcher({.labels = {c.text("Capture", "التقاط"),
                                                                       c.text("Settings", "الإعدادات"),
                                                                       c.text("About", "حول")},
                                                            .selectedIndex = 0,
                                                            .badgeIndex = 1,
                                                            .badgeColor = QColor::fromRgba(AppColors::danger)});
                    auto *selectedBadge = new PillSegmentedSwitcher(
                        {.labels = {c.text("Capture", "التقاط"), c.text("Settings", "الإعدادات")},
                         .selectedIndex = 1,
                         .badgeIndex = 1,
                         .badgeColor = QColor::fromRgba(AppColors::primary)});
                    // Long labels for the narrow case, with the last tab selected and no badge.
                    auto *wrapped = new PillSegmentedSwitcher(
                        {.labels = {c.text("Keyboard shortcuts and capture", "اختصارات لوحة المفاتيح والالتقاط"),
                                    c.text("Saving and sharing of pictures", "حفظ الصور ومشاركتها"),
                                    c.text("Logs", "السجلات")},
                         .selectedIndex = 2});
                    // Caps the switcher 32 px below the page's width of 420, so the three long
                    // labels have to share at most 388 px.
                    wrapped->setMaximumWidth(388);
                    // Three forms of the pill: label with a trailing icon, label alone, and avatar
                    // with an icon but an empty label.
                    auto *chips = pillRow({new SelectedPill(new Avatar(QColor(0xDE, 0x3B, 0x3B)), c.text("Errors", "أخطاء"),
                                                            [] {}, QStringLiteral("close")),
                                           new SelectedPill(new Avatar(QColor(0x32, 0x6A, 0xFB)), c.text("Capture", "التقاط"),
                                                            [] {}),
                                           new SelectedPill(new Avatar(QColor(0xAB, 0x23, 0xD8)), QString(), [] {},
                                                            QStringLiteral("expand_more"))});
                    // The one span entry is keyed by the character `*`, which the text holds twice
                    // in both languages. A changed translation has to keep these characters,
                    // because they mark where the hotkey pills belong.
                    auto *hint = new PillHintText(
                        c.text("Press * to capture, or * to capture a window.",
                               "اضغط * للالتقاط، أو * لالتقاط نافذة."),
                        {{u'*', hotkeyPillSpan(QStringLiteral("Ctrl+Shift+2"), [] {})}}, QMargins(52, 0, 16, 12));
                    auto *row = new SettingsListRow({.title = c.text("Capture shortcut", "اختصار الالتقاط"),
                                                     .icon = QStringLiteral("keyboard")});
                    auto *keys = pillRow({new HotkeyPill(QStringLiteral("Ctrl+Shift+2"), [] {}),
                                          new HotkeyPill(QStringLiteral("Alt+Super+S"), [] {})});
                    return galleryColumn({tabs, selectedBadge, wrapped, chips, listSection({row, hint}, QMargins()), keys});
                  },
                  0, [](QWidget *content) {
                    // A pulsing dot looks different from moment to moment. Holding each one at the
                    // same point, 0.2, keeps the picture the same from run to run.
                    for (auto *dot : content->findChildren<PulsingDot *>()) dot->freezeAt(0.2);
                  }});
}

}  // namespace frambo::gallery
