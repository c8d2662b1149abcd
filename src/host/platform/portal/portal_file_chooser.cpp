/*
 * Shows save and folder dialogs through the desktop portal and reads the path out of the answer.
 * The chooser settles once whether the portal is used, either at once when forced or by an
 * asynchronous version query, and offered() makes callers wait for that. The selector then names a
 * parent window, sends the request and interprets the response, handing over to the fallback
 * selector when the portal is not offered or gives no usable path. The requests are coroutines, so
 * the event loop keeps running while a dialog is up.
 */
#include "host/platform/portal/portal_file_chooser.h"

#include "plugins/file_selector/dialog_start_folder.h"
#include "toolkit/core/debug_print.h"

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <mutex>

namespace frambo::portal_filters {

// A filter of the FileChooser's "filters" option, (sa(us)): its label and
// its patterns, each a kind (0: glob, 1: MIME type) and the pattern.
struct Pattern {
  // Unsigned on purpose: it goes out as D-Bus type u, and a signed int would change the signature
  // to (is).
  uint kind = 0;
  QString pattern;
};
struct Filter {
  QString label;
  QList<Pattern> patterns;
};

// The members are written in signature order, and the reader below must take them in the same
// order.
QDBusArgument &operator<<(QDBusArgument &out, const Pattern &pattern) {
  out.beginStructure();
  out << pattern.kind << pattern.pattern;
  out.endStructure();
  return out;
}
const QDBusArgument &operator>>(const QDBusArgument &in, Pattern &pattern) {
  in.beginStructure();
  in >> pattern.kind >> pattern.pattern;
  in.endStructure();
  return in;
}
// The pattern list is written through the operator above, which gives the nested a(us).
QDBusArgument &operator<<(QDBusArgument &out, const Filter &filter) {
  out.beginStructure();
  out << filter.label << filter.patterns;
  out.endStructure();
  return out;
}
const QDBusArgument &operator>>(const QDBusArgument &in, Filter &filter) {
  in.beginStructure();
  in >> filter.label >> filter.patterns;
  in.endStructure();
  return in;
}

}  // namespace frambo::portal_filters

Q_DECLARE_METATYPE(frambo::portal_filters::Pattern)
Q_DECLARE_METATYPE(frambo::portal_filters::Filter)

namespace frambo {

const QString PortalFileChooser::kInterface = QStringLiteral("org.freedesktop.portal.FileChooser");

namespace {

using portal_filters::Filter;
using portal_filters::Pattern;

// A portal that the bus starts for the question takes a moment at login;
// until it answers, a dialog waits for it.
constexpr int kProbeMs = 5000;
// The dialog is the user's for as long as they keep it up; the limit only
// keeps a request that is never answered from waiting for ever.
constexpr std::chrono::hours kDialogOpenFor{12};

// QtDBus can only marshal types it knows, so this must run before a filter is sent. The lists are
// registered as well as their elements, since the options carry both. Several choosers may be
// made; the registration happens once in the process.
void registerFilterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qDBusRegisterMetaType<Pattern>();
    qDBusRegisterMetaType<QList<Pattern>>();
    qDBusRegisterMetaType<Filter>();
    qDBusRegisterMetaType<QList<Filter>>();
  });
}

// The portal takes paths as bytes with their terminating NUL: a file name
// need not be text.
QByteArray pathBytes(const QString &path) { return QFile::encodeName(path) + '\0'; }

}  // namespace

// The match is exact and case-sensitive: "Portal" or an empty value gives automatic.
DialogBackend dialogBackendFrom(const QByteArray &forced) {
  if (forced == "portal") return DialogBackend::portal;
  if (forced == "qt") return DialogBackend::qt;
  return DialogBackend::automatic;
}

// A forced backend settles offered_ here, so offered() returns without waiting; only automatic
// leaves it unset until the reply comes.
PortalFileChooser::PortalFileChooser(QDBusConnection bus, DialogBackend backend, QObject *parent)
    : QObject(parent), bus_(bus), requests_(bus) {
  registerFilterTypes();
  switch (backend) {
    case DialogBackend::portal:
      offered_ = true;
      debugPrint(QStringLiteral("[save] file dialogs through the desktop portal's FileChooser (forced)"));
      break;
    case DialogBackend::qt:
      offered_ = false;
      debugPrint(QStringLiteral("[save] file dialogs are Qt's own (forced)"));
      break;
    case DialogBackend::automatic:
      _probe();
      break;
  }
}

void PortalFileChooser::_probe() {
  // Settled without emitting answered(): this runs inside the constructor, so nobody can be
  // waiting yet.
  if (!bus_.isConnected()) {
    offered_ = false;
    debugPrint(QStringLiteral("[save] file dialogs are Qt's own: no session bus"));
    return;
  }
  QDBusMessage get = QDBusMessage::createMethodCall(PortalRequest::kService, PortalRequest::kDesktopPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << kInterface << QStringLiteral("version");
  // The watcher is a child of the chooser and the chooser is the connection's context, so a reply
  // that comes after its destruction runs nothing.
  auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(get, kProbeMs), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
    done->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *done;
    // An error, such as a missing service or the timeout, counts as version 0 and so as not
    // offered.
    const uint version = reply.isError() ? 0 : reply.value().variant().toUInt();
    offered_ = version >= 1;
    if (*offered_) {
      debugPrint(QStringLiteral("[save] file dialogs through the desktop portal's FileChooser, version %1").arg(version));
    } else {
      debugPrint(QStringLiteral("[save] file dialogs are Qt's own: the session has no desktop portal FileChooser (%1)")
                     .arg(reply.isError() ? reply.error().message() : QStringLiteral("version 0")));
    }
    // Must come after offered_ is set, because the coroutines this wakes read it straight away.
    Q_EMIT answered();
  });
}

QCoro::Task<bool> PortalFileChooser::offered() {
  // The signal comes once, so it is awaited only while the answer is still open; a later caller
  // would otherwise wait for ever.
  if (!offered_) co_await qCoro(this, &PortalFileChooser::answered);
  co_return offered_.value_or(false);
}

// The arguments are taken by value so that they live in the coroutine's frame while the dialog is
// up.
QCoro::Task<PortalResponse> PortalFileChooser::saveFile(QString parentWindow, QString title, QString suggestedName,
                                                        QString folder, QList<FileTypeGroup> types) {
  QVariantMap options{
      {QStringLiteral("modal"), true},
      {QStringLiteral("current_name"), suggestedName},
      {QStringLiteral("current_folder"), pathBytes(folder)},
  };
  QList<Filter> filters;
  for (const FileTypeGroup &group : types) {
    Filter filter{group.label, {}};
    // The extensions png and jpg become the globs (0, "*.png") and (0, "*.jpg").
    for (const QString &extension : group.extensions) filter.patterns.append({0, QStringLiteral("*.") + extension});
    filters.append(filter);
  }
  // Without groups both options are left out; first() also needs a list that is not empty.
  if (!filters.isEmpty()) {
    options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
    options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.first()));
  }
  co_return co_await requests_.call(kInterface, QStringLiteral("SaveFile"), {parentWindow, title}, options,
                                    kDialogOpenFor);
}

QCoro::Task<PortalResponse> PortalFileChooser::chooseFolder(QString parentWindow, QString title, QString folder) {
  const QVariantMap options{
      {QStringLiteral("modal"), false},
      {QStringLiteral("multiple"), false},
      {QStringLiteral("directory"), true},
      {QStringLiteral("current_folder"), pathBytes(folder)},
  };
  co_return co_await requests_.call(kInterface, QStringLiteral("OpenFile"), {parentWindow, title}, options,
                                    kDialogOpenFor);
}

std::optional<QString> PortalFileChooser::chosenPath(const PortalResponse &response) {
  if (!response.succeeded()) return std::nullopt;
  const QVariant value = response.results.value(QStringLiteral("uris"));
  // The list may arrive still marshalled, as a QDBusArgument, or already as strings. A missing
  // "uris" gives an empty list and so no path.
  const QStringList uris =
      value.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(value.value<QDBusArgument>()) : value.toStringList();
  if (uris.isEmpty()) return std::nullopt;
  const QUrl url(uris.first());
  if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return std::nullopt;
  return url.toLocalFile();
}

// The id is written in hexadecimal without a prefix: 60817415 becomes "x11:3a00007".
QString x11PortalParent(quint64 id) { return QStringLiteral("x11:") + QString::number(id, 16); }

PortalParentWindow PortalFileChooser::parentFor(QWindow *window) {
  // The focus stays with a window just hidden until the desktop moves it.
  if (window == nullptr || !window->isVisible()) {
    // A save from the overlay, which is gone by then, or no window up.
    if (!toldNoWindow_) {
      // Keeps the message to one per chooser, however many dialogs open without a parent.
      toldNoWindow_ = true;
      debugPrint(QStringLiteral("[save] no window of ours is up: the file dialog has no parent"));
    }
    return {};
  }
  if (QGuiApplication::platformName() == QLatin1String("xcb")) return PortalParentWindow(x11PortalParent(window->winId()));
  // The exporter is optional; without it the dialog opens with an empty parent name.
  if (wayland_) return wayland_->exportWindow(window);
  return {};
}

PortalFileSelector::PortalFileSelector(std::shared_ptr<PortalFileChooser> portal, std::shared_ptr<FileSelector> fallback)
    : portal_(std::move(portal)), fallback_(std::move(fallback)) {}

QCoro::Task<std::optional<QString>> PortalFileSelector::getSaveLocation(QString suggestedName,
                                                                        std::optional<QString> initialDirectory,
                                                                        QList<FileTypeGroup> acceptedTypes) {
  if (co_await portal_->offered()) {
    // Qt's own title for its save dialog, so both dialogs read alike.
    // Held until the answer: the desktop finds the window by it meanwhile.
    const PortalParentWindow parent = portal_->parentFor(QGuiApplication::focusWindow());
    const PortalResponse response = co_await portal_->saveFile(parent.name(), QFileDialog::tr("Save As"), suggestedName,
                                                               dialogStartFolder(initialDirectory), acceptedTypes);
    // A cancel is the user's answer and ends here; going on would put a second dialog in front of
    // them.
    if (response.code == PortalResponse::kCancelled) co_return std::nullopt;
    // An answer that succeeded can still hold no local path, and then falls through to the
    // fallback like a failed one.
    if (std::optional<QString> path = PortalFileChooser::chosenPath(response)) co_return path;
    debugPrint(QStringLiteral("[save] the desktop's save dialog ") +
               (response.succeeded() ? QStringLiteral("chose no local file") : response.describe()) +
               QStringLiteral(": Qt's dialog instead"));
  }
  // Moving is right only here, at the last use: saveFile was given copies, so the values are still
  // whole after a failed portal dialog.
  co_return co_await fallback_->getSaveLocation(std::move(suggestedName), std::move(initialDirectory),
                                                std::move(acceptedTypes));
}

}  // namespace frambo
