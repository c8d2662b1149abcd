#include "plugins/share/gio_share_sheet.h"

#include "toolkit/core/errors.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <gio/gio.h>
#include <QFile>
#include <cmath>
#include <memory>
#include <vector>

namespace frambo {

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

struct GListFree {
  void operator()(GList *list) const { g_list_free_full(list, g_object_unref); }
};

QString text(const char *utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }


using AppList = std::unique_ptr<GList, GListFree>;

// The applications that open the type and may be shown, without repeats.
std::vector<GAppInfo *> _shown(const AppList &all) {
  std::vector<GAppInfo *> out;
  QStringList seen;
  for (GList *node = all.get(); node; node = node->next) {
    auto *info = G_APP_INFO(node->data);
    const QString id = text(g_app_info_get_id(info));
    if (!g_app_info_should_show(info) || id.isEmpty() || seen.contains(id)) continue;
    seen << id;
    out.push_back(info);
  }
  return out;
}

AppList _allFor(const QString &mimeType) { return AppList(g_app_info_get_all_for_type(mimeType.toUtf8().constData())); }

void _launch(GAppInfo *info, const QString &path) {
  GRef<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
  GList files{file.get(), nullptr, nullptr};
  GError *error = nullptr;
  if (!g_app_info_launch(info, &files, nullptr, &error)) {
    const QString reason = error ? text(error->message) : QString();
    if (error) g_error_free(error);
    throw StateError(QStringLiteral("cannot start ") + text(g_app_info_get_id(info)) + QStringLiteral(": ") + reason);
  }
}

}  // namespace

QStringList GioShareSheet::applicationsFor(const QString &mimeType) {
  const AppList all = _allFor(mimeType);
  QStringList ids;
  for (GAppInfo *info : _shown(all)) ids << text(g_app_info_get_id(info));
  return ids;
}

void GioShareSheet::launch(const QString &desktopId, const QString &mimeType, const QString &path) {
  const AppList all = _allFor(mimeType);
  for (GAppInfo *info : _shown(all)) {
    if (text(g_app_info_get_id(info)) == desktopId) return _launch(info, path);
  }
  throw StateError(QStringLiteral("no application ") + desktopId + QStringLiteral(" for ") + mimeType);
}

QCoro::Task<bool> GioShareSheet::shareFile(QString path, QString mimeType, Rect anchor) {
  auto all = std::make_shared<AppList>(_allFor(mimeType));
  const auto apps = _shown(*all);
  if (apps.empty()) throw StateError(QStringLiteral("no application opens ") + mimeType);

  QPointer<QMenu> menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto chosen = std::make_shared<GAppInfo *>(nullptr);
  for (GAppInfo *info : apps) {
    auto *action = menu->addAction(text(g_app_info_get_display_name(info)));
    if (GIcon *icon = g_app_info_get_icon(info); icon && G_IS_THEMED_ICON(icon)) {
      const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
      if (names && names[0]) action->setIcon(QIcon::fromTheme(QString::fromUtf8(names[0])));
    }
    QObject::connect(action, &QAction::triggered, menu.data(), [chosen, info] { *chosen = info; });
  }

  // The anchor is in the active window's coordinates; the chooser hangs
  // below it, or sits at the pointer when there is no window.
  QPoint at = QCursor::pos();
  if (QWidget *window = QApplication::activeWindow()) {
    at = window->mapToGlobal(QPoint(int(std::round(anchor.left)), int(std::round(anchor.bottom))));
  }
  menu->popup(at);
  co_await qCoro(menu.data(), &QMenu::aboutToHide);
  // An item's triggered signal follows aboutToHide in the same turn.
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  if (!*chosen) co_return false;
  _launch(*chosen, path);  // `all` still owns the application records
  co_return true;
}

}  // namespace frambo
