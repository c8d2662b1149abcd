// Gallery pages of the toast and the attention indicators.
#include "app/app_ui_kit/attention_ping_icon.h"
#include "app/app_ui_kit/pulsing_dot.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/toast.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/gallery/gallery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>

namespace frambo::gallery {

// Registers two pages whose widgets move with time, and uses their prepare steps to bring them to
// a chosen moment before the picture is taken. The build step leaves what prepare needs on the
// widgets themselves, as object names or a property, because prepare receives only the content
// widget.
FRAMBO_GALLERY_PAGES(feedback) {
  addGalleryPage({QStringLiteral("indicators"), 420, [](const GalleryContext &c) {
                    auto *dots = new QWidget;
                    dots->setFixedHeight(40);
                    auto *layout = new QHBoxLayout(dots);
                    layout->setContentsMargins(24, 0, 24, 0);
                    layout->setSpacing(32);
                    for (int i = 0; i < 4; ++i) {
                      // Dots 0 to 2 pass no colour, and dot 3 passes the danger colour.
                      auto *dot = new PulsingDot(i == 3 ? std::optional<QColor>(QColor::fromRgba(AppColors::danger))
                                                        : std::nullopt);
                      // Prepare finds the dots again by these names, so both places must build
                      // them alike.
                      dot->setObjectName(QStringLiteral("dot%1").arg(i));
                      layout->addWidget(dot);
                    }
                    auto *ping = new AttentionPingIcon;
                    layout->addWidget(ping);
                    layout->addStretch();
                    auto *permission = new SettingsListRow(
                        {.title = c.text("Screen recording", "تسجيل الشاشة"),
                         .subtitle = c.text("Not allowed yet", "غير مسموح بعد"), .leading = new AttentionPingIcon,
                         .showChevron = true, .onTap = [] {}});
                    auto *update = new SettingsListRow({.title = c.text("Update available", "تحديث متاح"),
                                                        .icon = QStringLiteral("system_update"),
                                                        .trailing = new PulsingDot, .showChevron = true,
                                                        .onTap = [] {}});
                    return galleryColumn({dots, listSection({permission, settingsSectionDivider(), update})}, 12, 12);
                  },
                  0, [](QWidget *content) {
                    // Rings at a few phases of their period.
                    const double phases[] = {0.0, 0.15, 0.35, 0.5};
                    // Dot i stops at phases[i], so dot 2 stands at 0.35 and the danger dot at 0.5.
                    // The array needs one phase for each dot made above.
                    for (int i = 0; i < 4; ++i)
                      if (auto *d = content->findChild<PulsingDot *>(QStringLiteral("dot%1").arg(i))) d->freezeAt(phases[i]);
                    // Only rings with an empty object name get 0.2, which keeps the phases just
                    // set on dot0 to dot3.
                    for (auto *r : content->findChildren<RingIndicator *>())
                      if (r->objectName().isEmpty()) r->freezeAt(0.2);
                  }});
  addGalleryPage({QStringLiteral("toast"), 420, [](const GalleryContext &c) {
                    auto *row = new SettingsListRow({.title = c.text("Copy the log", "نسخ السجل"),
                                                     .icon = QStringLiteral("content_copy"), .onTap = [] {}});
                    auto *page = galleryColumn({listSection({row})}, 12, 12);
                    // The toast is opened in prepare, which has no context to choose the language
                    // by, so the text is chosen here and carried on the page.
                    page->setProperty("message", c.text("Copied 120 lines to the clipboard",
                                                        "تم نسخ 120 سطراً إلى الحافظة"));
                    return page;
                  },
                  220, [](QWidget *content) {
                    showAppToast(content, content->property("message").toString());
                    // Until the fade-in has ended.
                    QElapsedTimer clock;
                    // The wait is by the clock because processEvents may return early when nothing
                    // is pending. It costs at least 400 ms a picture, about 3.2 s for the page's
                    // eight.
                    clock.start();
                    while (clock.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                  }});
}

}  // namespace frambo::gallery
