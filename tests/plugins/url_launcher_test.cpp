#include "plugins/url_launcher/qt_url_launcher.h"
#include "tests/support/await.h"

#include <QDesktopServices>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// Stands in for the desktop's handler of one scheme, so that nothing is
// really opened.
class SchemeHandler : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public Q_SLOTS:
  void open(const QUrl &url) { opened << url; }
};

TEST(QtUrlLauncher, HandsAddressesToTheDesktopHandlerOfTheirScheme) {
  SchemeHandler handler;
  QDesktopServices::setUrlHandler(QStringLiteral("frambo-test"), &handler, "open");
  QtUrlLauncher launcher;
  const QUrl page(QStringLiteral("frambo-test://store/app/id1?mt=12"));
  EXPECT_TRUE(testing::await(launcher.launchUrl(page)));
  EXPECT_EQ(handler.opened, QList<QUrl>{page});
  // Nothing to open: refused without asking the desktop.
  EXPECT_FALSE(testing::await(launcher.launchUrl(QUrl())));
  EXPECT_FALSE(testing::await(launcher.launchUrl(QUrl(QStringLiteral("no-scheme")))));
  EXPECT_EQ(handler.opened.size(), 1);
  QDesktopServices::unsetUrlHandler(QStringLiteral("frambo-test"));
}

}  // namespace
}  // namespace frambo

#include "url_launcher_test.moc"
