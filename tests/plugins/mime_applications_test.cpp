// Which applications open a type, read from the folders as a file manager
// reads them: own MimeType= lines, mimeapps.list defaults, added and removed
// associations, no type cache needed.
#include "plugins/share/mime_applications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace frambo {
namespace {

class MimeApplicationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    folders.config = {path("config"), path("etc")};
    folders.data = {path("home"), path("usr")};
    folders.desktops = {QStringLiteral("sway")};
  }
  QString path(const QString &name) const { return root.path() + QLatin1Char('/') + name; }
  void write(const QString &relative, const QString &text) {
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
  // An application entry in DATA/applications/NAME.
  void app(const QString &data, const QString &name, const QString &mime, const QString &more = QString()) {
    write(data + QStringLiteral("/applications/") + name,
          QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=viewer %f\n").arg(name) +
              (mime.isEmpty() ? QString() : QStringLiteral("MimeType=%1;\n").arg(mime)) + more);
  }
  QStringList opening(const QString &mime = QStringLiteral("image/png")) { return applicationsOpening(mime, folders); }

  QTemporaryDir root;
  MimeAppFolders folders;
};

TEST_F(MimeApplicationsTest, FindsEntriesByTheirOwnTypesWithoutACache) {
  app("home", "viewer.desktop", "image/png");
  app("usr", "editor.desktop", "image/jpeg;image/png");
  app("usr", "player.desktop", "video/mp4");
  app("usr", "kde/gallery.desktop", "image/png");
  // The user's folder is read first; the system's follow in id order.
  EXPECT_EQ(opening(), (QStringList{"viewer.desktop", "editor.desktop", "kde-gallery.desktop"}));
  EXPECT_EQ(opening(QStringLiteral("video/mp4")), QStringList{"player.desktop"});
  EXPECT_TRUE(opening(QStringLiteral("application/x-nothing")).isEmpty());
}

TEST_F(MimeApplicationsTest, LeavesOutWhatAMenuMayNotShow) {
  const struct {
    const char *name;
    QString more;
  } hidden[] = {
      {"nodisplay.desktop", QStringLiteral("NoDisplay=true\n")},
      {"hidden.desktop", QStringLiteral("Hidden=true\n")},
      {"elsewhere.desktop", QStringLiteral("OnlyShowIn=GNOME;KDE;\n")},
      {"nothere.desktop", QStringLiteral("NotShowIn=sway;\n")},
      {"missing.desktop", QStringLiteral("TryExec=/nonexistent/viewer\n")},
  };
  for (const auto &h : hidden) app("usr", QString::fromUtf8(h.name), "image/png", h.more);
  app("usr", "here.desktop", "image/png", QStringLiteral("OnlyShowIn=Sway;\nTryExec=sh\n"));
  write("usr/applications/link.desktop", "[Desktop Entry]\nType=Link\nURL=x\nMimeType=image/png;\n");
  EXPECT_EQ(opening(), QStringList{"here.desktop"});

  // The user's hidden copy of an id hides the system's entry of that id.
  app("usr", "masked.desktop", "image/png");
  EXPECT_TRUE(opening().contains(QStringLiteral("masked.desktop")));
  app("home", "masked.desktop", "image/png", QStringLiteral("Hidden=true\n"));
  EXPECT_FALSE(opening().contains(QStringLiteral("masked.desktop")));
}

TEST_F(MimeApplicationsTest, DefaultsComeFirstAndAssociationsAddAndRemove) {
  app("usr", "a.desktop", "image/png");
  app("usr", "b.desktop", "image/png");
  app("usr", "c.desktop", "image/png");
  app("usr", "other.desktop", "");
  app("usr", "gone.desktop", "image/png");
  // The desktop's own list is read before the common one, the user's
  // before the system's; a default that is not installed is passed over.
  write("config/sway-mimeapps.list", "[Default Applications]\nimage/png=absent.desktop;c.desktop;\n");
  write("config/mimeapps.list",
        "[Default Applications]\nimage/png=b.desktop\n"
        "[Added Associations]\nimage/png=other.desktop;\n"
        "[Removed Associations]\nimage/png=gone.desktop;\n");
  EXPECT_EQ(opening(), (QStringList{"c.desktop", "b.desktop", "other.desktop", "a.desktop"}));

  // A removal in the user's list holds against what the system's list adds.
  write("usr/applications/mimeapps.list", "[Added Associations]\nimage/png=gone.desktop;\n");
  EXPECT_FALSE(opening().contains(QStringLiteral("gone.desktop")));
}

TEST_F(MimeApplicationsTest, AnApplicationOfAParentTypeOpensTheKind) {
  app("usr", "text.desktop", "text/plain");
  EXPECT_EQ(opening(QStringLiteral("text/x-csrc")), QStringList{"text.desktop"});
  // What opens any file at all is no application for a picture.
  app("usr", "hex.desktop", "application/octet-stream");
  EXPECT_TRUE(opening().isEmpty());
}

}  // namespace
}  // namespace frambo
