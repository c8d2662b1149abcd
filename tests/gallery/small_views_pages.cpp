// Gallery pages of the kit's bars, fields, scroll view and highlights.
#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/edge_faded_scroll.h"
#include "app/app_ui_kit/form_fields.h"
#include "app/app_ui_kit/search_field.h"
#include "app/app_ui_kit/search_highlight.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/gallery/gallery.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace frambo::gallery {

namespace {

// The field is returned without a parent, so the caller has to hand it on to a layout or to a
// widget that takes it in.
QLineEdit *field(const QString &text) {
  auto *edit = new QLineEdit;
  edit->setText(text);
  return edit;
}

}  // namespace

FRAMBO_GALLERY_PAGES(small_views) {
  addGalleryPage({QStringLiteral("bars"), 420, [](const GalleryContext &c) {
                    auto *pushed = new QWidget;
                    // Without the zero margins the bar would be inset from the edges of its page
                    // by the style's default layout margins.
                    auto *pushedLayout = new QVBoxLayout(pushed);
                    pushedLayout->setContentsMargins(0, 0, 0, 0);
                    auto *searchLine = field(c.text("capture", "التقاط"));
                    pushedLayout->addWidget(appScreenBar(
                        {.title = c.text("Logs", "السجلات"),
                         .actions = {new KitIconButton(QStringLiteral("content_copy"), [] {}),
                                     new KitIconButton(QStringLiteral("more_vert"), [] {})},
                         .bottom = new AppBarSearchField(searchLine, c.text("Search", "بحث"))}));
                    // A blank widget of a fixed size takes the title's place, which shows where
                    // the bar puts a custom title and how much room it gets.
                    auto *title = new QWidget;
                    title->setFixedSize(120, 28);
                    return galleryColumn(
                        {appScreenBar({.title = c.text("Settings", "الإعدادات")}), pushedPage(pushed),
                         appScreenBar({.title = QString(), .titleWidget = title}),
                         new CardHeaderBar(c.text("Update available", "تحديث متاح"))},
                        0, 8);
                  }});
  addGalleryPage({QStringLiteral("form_fields"), 420, [](const GalleryContext &c) {
                    // Left empty so that the hint text can be seen. The next field holds a value
                    // and therefore gets no hint.
                    auto *plain = field(QString());
                    appFormFieldDecoration(plain, {.contentPadding = QMargins(12, 8, 12, 8),
                                                   .hintText = QStringLiteral("#RRGGBB")});
                    auto *filled = field(QStringLiteral("#326AFB"));
                    appFormFieldDecoration(filled, {.contentPadding = QMargins(12, 8, 12, 8)});
                    // The name is how the step after the build finds this field among the others
                    // on the page; both strings have to stay equal.
                    filled->setObjectName(QStringLiteral("focused"));
                    // The error look comes from `hasError` alone. The short value just makes a
                    // plausible example, and nothing here checks it.
                    auto *error = field(QStringLiteral("#12"));
                    appFormFieldDecoration(error, {.contentPadding = QMargins(12, 8, 12, 8), .hasError = true});
                    // The search field in both states: empty, where the placeholder shows, and
                    // holding a query.
                    auto *emptySearch = new AppBarSearchField(field(QString()), c.text("Search logs", "ابحث في السجلات"));
                    auto *fullSearch = new AppBarSearchField(field(c.text("shortcut", "اختصار")), c.text("Search", "بحث"));
                    // The caller's style: the page's own theme (the views join it later).
                    const KitTextStyle style = buildAppTheme(c.brightness).textTheme.bodyMedium;
                    // The English query ends in a space, and the text has the word in brackets,
                    // with a capital letter and in lower case. A change in how spaces, case or
                    // punctuation are matched would therefore show in the picture.
                    auto *highlighted = buildHighlightedText(
                        c.text("[capture] Capture started; the capture overlay is up", "[التقاط] بدأ الالتقاط؛ واجهة الالتقاط ظاهرة"),
                        c.text("capture ", "الالتقاط"), style);
                    return galleryColumn({plain, filled, error, emptySearch, fullSearch, highlighted});
                  },
                  0, [](QWidget *content) {
                    // Focus is requested once the whole column exists. One field at a time can
                    // have it, so the other fields show their unfocused look.
                    if (auto *f = content->findChild<QLineEdit *>(QStringLiteral("focused"))) f->setFocus();
                  }});
  addGalleryPage({QStringLiteral("edge_faded_scroll"), 420,
                  [](const GalleryContext &c) {
                    QList<QWidget *> rows;
                    for (int i = 1; i <= 12; ++i) {
                      // A divider goes before each entry but the first, so the list neither starts
                      // nor ends with one: 12 entries give 11 dividers, 23 widgets in all.
                      if (i > 1) rows << settingsSectionDivider();
                      rows << new SettingsListRow({.title = c.text("Entry", "عنصر") + QStringLiteral(" %1").arg(i),
                                                   .icon = QStringLiteral("history")});
                    }
                    auto *scroll = new EdgeFadedVerticalScroll(listSection(rows));
                    scroll->setObjectName(QStringLiteral("scroll"));
                    // The list has to be taller than this. If all rows fitted into 300 px, there
                    // would be no scroll range and no middle position to show.
                    scroll->setFixedHeight(300);
                    return galleryColumn({scroll}, 0, 0);
                  },
                  0, [](QWidget *content) {
                    // In the middle, so that both edges fade.
                    auto *scroll = content->findChild<EdgeFadedVerticalScroll *>(QStringLiteral("scroll"));
                    if (!scroll) return;
                    // This relies on the page being laid out already, since the maximum comes from
                    // the heights of the list and the view. A list 700 px high in a 300 px view
                    // gives a maximum of 400 and a position of 200.
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
                    // Handles the events that are pending after the scroll, such as repaints,
                    // before this step returns.
                    QCoreApplication::processEvents();
                  }});
}

}  // namespace frambo::gallery

