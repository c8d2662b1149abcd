#include "plugins/share/gio_share_sheet.h"

#include "plugins/share/mime_applications.h"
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

// The applications that open the type in the order a file manager offers
// them (the freedesktop.org lookup, which reads the entries themselves: GIO
// alone trusts a folder's type cache, and misses an entry installed without
// it), as GIO's records, which start them.
AppList _allFor(const QString &mimeType) {
  const QStringList ids = applicationsOpening(mimeType, MimeAppFolders::fromEnvironment());
  AppList all(g_app_info_get_all());
  GList *ordered = nullptr;
  for (const QString &id : ids) {
    for (GList *node = all.get(); node; node = node->next) {
      auto *info = G_APP_INFO(node->data);
      if (text(g_app_info_get_id(info)) != id) continue;
      ordered = g_list_prepend(ordered, g_object_ref(info));
      break;
    }
  }
  return AppList(g_list_reverse(ordered));
}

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

// The application's own icon: a themed name (the first the theme has), or
// a file an entry names by its path.
QIcon _iconOf(GAppInfo *info) {
  GIcon *icon = g_app_info_get_icon(info);
  if (!icon) return {};
  if (G_IS_THEMED_ICON(icon)) {
    const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    for (int i = 0; names && names[i]; ++i) {
      const QString name = QString::fromUtf8(names[i]);
      if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    }
    return {};
  }
  if (G_IS_FILE_ICON(icon)) {
    GFile *file = g_file_icon_get_file(G_FILE_ICON(icon));
    char *local = file ? g_file_get_path(file) : nullptr;
    const QString path = local ? QFile::decodeName(local) : QString();
    g_free(local);
    if (!path.isEmpty() && QFile::exists(path)) return QIcon(path);
  }
  return {};
}

// Without a window that draws its own chooser: a menu at the anchor.
QCoro::Task<std::optional<int>> _chooseFromMenu(QList<ShareTarget> targets, Rect anchor) {
  QPointer<QMenu> menu = new QMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  auto chosen = std::make_shared<std::optional<int>>();
  for (int i = 0; i < targets.size(); ++i) {
    auto *action = menu->addAction(targets[i].icon, targets[i].name);
    QObject::connect(action, &QAction::triggered, menu.data(), [chosen, i] { *chosen = i; });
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
  co_return *chosen;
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

  QList<ShareTarget> targets;
  for (GAppInfo *info : apps) {
    targets.append({text(g_app_info_get_id(info)), text(g_app_info_get_display_name(info)), _iconOf(info)});
  }
  std::optional<int> chosen;
  if (const ShareChooser &choose = chooser()) {
    chosen = co_await choose(targets, anchor);
  } else {
    chosen = co_await _chooseFromMenu(targets, anchor);
  }
  if (!chosen || *chosen < 0 || std::size_t(*chosen) >= apps.size()) co_return false;
  _launch(apps[std::size_t(*chosen)], path);  // `all` still owns the application records
  co_return true;
}

}  // namespace frambo
