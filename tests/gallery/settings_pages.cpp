// Gallery pages of the settings rows and sections.
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tiles.h"
#include "tests/gallery/gallery.h"

#include <QPainter>

namespace frambo::gallery {

namespace {

// A small red badge for the trailing slot.
class Badge : public QWidget {
 public:
  // The text is fixed at construction; both the size hint and the painting work from it.
  explicit Badge(QString text) : text_(std::move(text)) {}
  // The 14 px beyond the text leave 7 px on each side of the centred text. A text 10 px wide, for
  // example, asks for 24 x 20.
  QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(text_) + 14, 20); }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xDE, 0x3B, 0x3B));
    // The radius is half of the hinted height of 20, which turns the short sides into half
    // circles. A change of the height in `sizeHint` needs a matching radius here.
    p.drawRoundedRect(rect(), 10, 10);
    // The pen was switched off so that the badge has no outline. It has to be set again before the
    // text, which is drawn with the pen and would otherwise not appear.
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

}  // namespace

FRAMBO_GALLERY_PAGES(settings) {
  addGalleryPage({QStringLiteral("settings_rows"), 420, [](const GalleryContext &c) {
    // Built ahead of the list because it needs an object name, by which the step after the build
    // finds it among the other rows.
    auto *pressed = new SettingsListRow({.title = c.text("Pressed row", "صف مضغوط"), .icon = QStringLiteral("tune"),
                                         .showChevron = true, .onTap = [] {}});
    pressed->setObjectName(QStringLiteral("pressed"));
    // The everyday rows: a switch in each state, a value with a chevron, and a long title
    // competing with a value for the line. The pressed row comes last.
    const QList<QWidget *> general{
        new SettingsListRow({.title = c.text("Launch at login", "التشغيل عند تسجيل الدخول"),
                             .icon = QStringLiteral("power_settings_new"),
                             .trailing = new SettingsSwitch(true, [](bool) {})}),
        new SettingsListRow({.title = c.text("Play sounds", "تشغيل الأصوات"), .icon = QStringLiteral("opacity"),
                             .trailing = new SettingsSwitch(false, [](bool) {})}),
        new SettingsListRow({.title = c.text("Save folder", "مجلد الحفظ"),
                             .icon = QStringLiteral("folder"), .valueText = QStringLiteral("~/Pictures"),
                             .showChevron = true, .onTap = [] {}}),
        new SettingsListRow({.title = c.text("A long title that needs the whole line", "عنوان طويل يحتاج إلى السطر كله"),
                             .icon = QStringLiteral("language"), .valueText = c.text("English", "العربية"),
                             .showChevron = true, .onTap = [] {}}),
        pressed,
    };
    // The rarer variants: a subtitle with a split trailing part that has its own tap handler, a
    // custom badge widget as trailing, a switch with a null callback to show it disabled, and a
    // dangerous action.
    const QList<QWidget *> more{
        new SettingsListRow({.title = c.text("Capture shortcut", "اختصار الالتقاط"),
                             .subtitle = c.text("Press to record a new combination of keys for taking a capture",
                                                "اضغط لتسجيل مجموعة مفاتيح جديدة للالتقاط"),
                             .icon = QStringLiteral("keyboard"), .trailing = new SettingsSwitch(true, [](bool) {}),
                             .splitTrailing = true, .onTrailingTap = [] {}, .onTap = [] {}}),
        new SettingsListRow({.title = c.text("Update available", "تحديث متاح"),
                             .icon = QStringLiteral("system_update"), .trailing = new Badge(QStringLiteral("1")),
                             .showChevron = true, .onTap = [] {}}),
        new SettingsListRow({.title = c.text("Disabled switch", "مفتاح معطّل"),
                             .trailing = new SettingsSwitch(false, nullptr)}),
        new SettingsListRow({.title = c.text("Delete all captures", "حذف كل اللقطات"),
                             .subtitle = c.text("This cannot be undone", "لا يمكن التراجع عن ذلك"),
                             .icon = QStringLiteral("delete_outline"), .danger = true, .onTap = [] {}}),
    };
    return galleryColumn({settingsListSection(c.text("General", "عام"), general),
                          settingsListSection(c.text("More", "المزيد"), more)},
                         0, 0);
  },
                  0, [](QWidget *content) {
                    // The ripple is started on the finished page, not while the rows are being
                    // built. The point is fixed at 80, 24 so that the ripple starts from the same
                    // place in each run. The object name here must match the one given to the row
                    // above; if no row has it, the page is simply left without a ripple.
                    if (auto *row = content->findChild<SettingsListRow *>(QStringLiteral("pressed")))
                      row->mainSurface()->showRippleAt(QPointF(80, 24));
                  }});
}

}  // namespace frambo::gallery
