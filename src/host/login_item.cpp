/*
 * Turns the program's start at login on and off by writing, reading and deleting one desktop entry
 * in the user's autostart folder. Nothing is cached: the file is the setting, and each query or
 * change goes back to the disk, after folding in an entry left under the old name. Channel calls
 * pass through the session check, which can answer for a session that starts no entries, and then
 * reach the file-backed item. A failure travels back as text and becomes an error reply.
 */
#include "host/channel_answer.h"
#include "host/login_item.h"
#include "host/login_session.h"

#include "toolkit/channel/method_channel.h"
#include "toolkit/core/application.h"
#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace frambo {
namespace {

constexpr char kLegacyEntryName[] = "frambo.desktop";

QString autostartFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/");
}

// An entry the desktop is told to skip is off, as the desktop sees it; a
// missing one is off too.
bool entryEnabled(const QString &path) {
  // An entry that cannot be opened counts as off. A readable one is on unless a whole trimmed line
  // matches, so a file with neither key, even an empty one, is on.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  for (const QByteArray &raw : file.readAll().split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

// The outer of two escaping layers: it runs over text that is already quoted for Exec, so a
// backslash put there by quoting is doubled here.
QString keyFileEscaped(const QString &value) {
  QString out;
  for (const QChar ch : value) {
    if (ch == u'\\') {
      out += QLatin1String("\\\\");
    } else if (ch == u'\n') {
      out += QLatin1String("\\n");
    } else if (ch == u'\t') {
      out += QLatin1String("\\t");
    } else if (ch == u'\r') {
      out += QLatin1String("\\r");
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

// For a$b, the dollar sign forces quotes and gets a backslash, giving "a\$b", and the key-file
// layer then makes it "a\\$b". A percent sign alone forces no quotes: 50% becomes 50%%.
QString desktopExecArgument(const QString &argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument has no character to trigger quoting, yet without quotes it would vanish from
  // the command line.
  bool quote = argument.isEmpty();
  for (const QChar ch : argument) quote = quote || reserved.contains(ch);
  QString arg;
  for (const QChar ch : argument) {
    // Inside quotes these four keep their meaning only behind a backslash.
    if (quote && (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\')) arg += u'\\';
    arg += ch;
    // A lone % would start a field code.
    if (ch == u'%') arg += u'%';
  }
  if (quote) arg = u'"' + arg + u'"';
  return keyFileEscaped(arg);
}

QString XdgAutostartItem::entryPath() { return autostartFolder() + QLatin1String(kAppId) + QStringLiteral(".desktop"); }

QString XdgAutostartItem::legacyEntryPath() { return autostartFolder() + QLatin1String(kLegacyEntryName); }

void XdgAutostartItem::takeOverLegacyEntry() {
  const QString legacy = legacyEntryPath();
  if (!QFile::exists(legacy)) return;
  // An entry under the new name is the newer word.
  if (entryEnabled(legacy) && !QFile::exists(entryPath())) {
    // On failure the old file stays, so the user's choice is not lost and the next call tries
    // again.
    if (const std::optional<QString> failure = write()) {
      debugPrint(QStringLiteral("[autostart] could not take over %1: %2").arg(legacy, *failure));
      return;
    }
  }
  // Reached for a disabled old entry too: with no new file written, its removal leaves the item
  // off.
  if (QFile::remove(legacy)) {
    debugPrint(QStringLiteral("[autostart] took over the login item %1").arg(legacy));
  } else {
    debugPrint(QStringLiteral("[autostart] could not remove %1").arg(legacy));
  }
}

bool XdgAutostartItem::isEnabled() {
  takeOverLegacyEntry();
  return entryEnabled(entryPath());
}

std::optional<QString> XdgAutostartItem::setEnabled(bool enabled) {
  // Must come before switching off as well: an enabled old entry left in place would be turned
  // into a new one by the next isEnabled(), undoing the choice.
  takeOverLegacyEntry();
  if (enabled) return write();
  // Switching off an item that is not there is already done.
  QFile file(entryPath());
  if (!file.exists() || file.remove()) return std::nullopt;
  return file.errorString();
}

std::optional<QString> XdgAutostartItem::write() {
  const QString path = entryPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return QStringLiteral("Cannot create the folder %1").arg(QFileInfo(path).absolutePath());
  }
  // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
  // leaves the previous entry whole. The result of write() needs no check of its own, because
  // commit() fails after a write error.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // Both values go in through one arg() call, which does not search the inserted text again. With
  // chained calls, a path holding %2, escaped to %%2, would have the icon name put into it.
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Frambo\n"
                            "Exec=%1 --autostart\n"
                            "Icon=%2\n"
                            "Terminal=false\n"
                            "X-GNOME-Autostart-enabled=true\n")
                            .arg(desktopExecArgument(executable_), QLatin1String(kAppId));
  file.write(entry.toUtf8());
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

void handleAutostart(LoginItem &item, const QString &method, const ChannelValue &arguments,
                     const ReplyCallback &reply) {
  if (method == QLatin1String("isEnabled")) {
    reply(HostReply::of(item.isEnabled()));
  } else if (method == QLatin1String("setEnabled")) {
    // A malformed call must not switch the item off: only a real boolean
    // says what the user chose.
    const ChannelValue::Map *map = arguments.asMap();
    // Arguments that are not a map give no value here, and bad_args is sent before the item is
    // touched.
    const std::optional<bool> enabled = map ? map->value(QStringLiteral("enabled")).asBool() : std::nullopt;
    if (!enabled) {
      reply(HostReply::error(QStringLiteral("bad_args"), QStringLiteral("enabled expected")));
      return;
    }
    if (const std::optional<QString> failure = item.setEnabled(*enabled)) {
      reply(HostReply::error(QStringLiteral("autostart_failed"), *failure));
      return;
    }
    reply(HostReply::of({}));
  } else {
    reply(HostReply::notImplemented());
  }
}

namespace FramboPlugin {

void registerAutostart() {
  // Never freed: the channel's handler may run until the process ends.
  static auto *entry = new XdgAutostartItem(QCoreApplication::applicationFilePath());
  // The support is worked out here, at start-up, and may block on the session bus. The item keeps
  // a reference to *entry, which must therefore outlive it.
  static auto *item = new SessionLoginItem(*entry, sessionLoginItemSupport());
  MethodChannel(QStringLiteral("frambo/autostart"), ChannelSide::Host)
      .setMethodCallHandler([](const MethodCall &call, const MethodResult &result) {
        handleAutostart(*item, call.method, call.arguments, [result](const HostReply &reply) { answerWith(result, reply); });
      });
}

}  // namespace FramboPlugin
}  // namespace frambo
