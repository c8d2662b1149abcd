// Gallery pages of the kit's buttons.
#include "app/app_ui_kit/action_button_pair.h"
#include "app/app_ui_kit/buttons.h"
#include "app/app_ui_kit/fab.h"
#include "tests/gallery/gallery.h"

#include <QHBoxLayout>

namespace frambo::gallery {

// Registers one page that stacks the button variants in a single column: with a callback, without
// one, with a progress value, floating and paired. The build function makes new widgets on each
// call and takes its labels through the context, so one layout serves both languages.
FRAMBO_GALLERY_PAGES(buttons) {
  addGalleryPage({QStringLiteral("buttons"), 420, [](const GalleryContext &c) {
                    auto *progress = new ValueNotifier<double>(0.6);
                    auto *countdown =
                        new SecondaryButton(c.text("Close (6)", "إغلاق (6)"), [] {}, progress);
                    // The button needs the notifier at construction, so ownership can only follow
                    // here. The notifier then goes when the button goes, and the eight builds of a
                    // run leave none behind.
                    progress->setParent(countdown);
                    auto *fabs = new QWidget;
                    auto *row = new QHBoxLayout(fabs);
                    // Room for the floating buttons' shadows.
                    row->setContentsMargins(0, 4, 0, 24);
                    row->setSpacing(24);
                    row->addWidget(new PrimaryFab([] {}, c.text("Share", "مشاركة"), QStringLiteral("ios_share")));
                    row->addWidget(new PrimaryFab([] {}, c.text("Share", "مشاركة"), QStringLiteral("ios_share"), true));
                    // The stretch takes the spare width, so both floating buttons stay together at
                    // the leading edge.
                    row->addStretch();
                    return galleryColumn({
                        new PrimaryButton(c.text("Install update", "تثبيت التحديث"), [] {}),
                        new PrimaryButton(c.text("Disabled", "معطّل")),
                        new SecondaryButton(c.text("Not now", "ليس الآن"), [] {}),
                        countdown,
                        new ActionButtonPair(new PrimaryButton(c.text("Delete", "حذف"), [] {}),
                                             new SecondaryButton(c.text("Cancel", "إلغاء"), [] {})),
                        new ActionButtonPair(
                            new PrimaryButton(c.text("Open the privacy settings", "افتح إعدادات الخصوصية الآن"), [] {}),
                            new SecondaryButton(c.text("Remind me later", "ذكرني لاحقاً"), [] {})),
                        fabs,
                    });
                  }});
}

}  // namespace frambo::gallery
