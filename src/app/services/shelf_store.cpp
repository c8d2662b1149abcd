/*
 * Keeps the shelf's items on disk, one digit-named folder with an image and a JSON file for each,
 * and publishes the matching list in `items_`. Loading, adding, removing and clearing hold `gate_`
 * from before they look at the disk until the list is set, so they run one after another. The
 * private helpers do not take the gate and count on their caller holding it. Adding does its slow
 * writes on a worker, which gets copies and does not touch the store; the list changes after the
 * disk has.
 */
#include "app/services/shelf_store.h"

#include "app/annotations/annotation_codec.h"
#include "app/services/screen_capture.h"
#include "app/services/shelf_files.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/worker.h"
#include "toolkit/prefs/bounded_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

const QString &_cropName() {
  static const QString name = QStringLiteral("crop.png");
  return name;
}

const QString &_jsonName() {
  static const QString name = QStringLiteral("item.json");
  return name;
}

// The first id from `from` on that is neither a known item nor on disk: two
// items set aside in the same millisecond still get two folders.
QString _freeOnDisk(const QString &folder, const QSet<QString> &known, qint64 from) {
  // With `from` 1700, 1700 in the list and 1701 on disk, the result is "1702". Both are checked
  // because a listed item's folder may be gone, and a folder on disk may not be listed.
  for (qint64 n = from;; ++n) {
    const QString id = QString::number(n);
    if (!known.contains(id) && shelf_files::entryAt(QDir(folder).filePath(id)) == shelf_files::Entry::missing) return id;
  }
}

QCoro::Task<QString> _defaultDirectory() {
  co_return QDir(Directories::applicationSupport()).filePath(QStringLiteral("shelf"));
}

// No time zone is written, so _parseCreated reads the text back as local time.
QString _formatCreated(const QDateTime &time) {
  // QDateTime keeps milliseconds only, so there are never microseconds to append.
  return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QDateTime _parseCreated(const QString &text) {
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) {
    // Six fractional digits: keep the milliseconds, drop the rest.
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    // 26 characters are the 23 up to the milliseconds plus three more digits: a time ending in
    // "09:30:00.250123" is read as "09:30:00.250".
    if (text.size() == 26) time = QDateTime::fromString(text.left(23), format);
  }
  return time;
}

// The shelf folder and everything in it are private: folders 0700, files
// 0600, also when an earlier version left them open.
void _tighten(const QString &folder, const QStringList &items) {
  // The shelf comes first, so others are shut out at the top before the folders inside are
  // visited.
  ensurePrivateFolder(folder);
  for (const QString &path : items) {
    ensurePrivateFolder(path);
    for (const QString &name : {_cropName(), _jsonName()}) {
      const QString file = QDir(path).filePath(name);
      // A link, a folder or a missing file is passed over; _read later leaves out an item whose
      // files are not plain ones.
      if (shelf_files::entryAt(file) == shelf_files::Entry::file) restrictFileToOwner(file);
    }
  }
}

bool _usable(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

// Tells two kinds of bad input apart: a missing or unreadable date or number gives nullopt, while
// a wrong overall shape or an impossible size throws. _read skips the item either way, but logs
// just the second. The id and image path stay unset here, since they come from the folder.
std::optional<ShelfItem> ShelfItem::fromStored(const QByteArray &bytes) {
  const auto json = parseBoundedJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  if (!json.is_object()) throw FormatError(QStringLiteral("item.json is not an object"));

  QString createdText;
  // Without the key the text stays empty, the date is invalid and the result is nullopt; a value
  // of another type throws.
  if (const auto it = json.find("created"); it != json.end()) {
    if (!it->is_string()) throw FormatError(QStringLiteral("\"created\" is not a string"));
    createdText = QString::fromStdString(it->get<std::string>());
  }
  const QDateTime created = _parseCreated(createdText);
  // Whole numbers pass too and are converted, so a width of 800 and one of 800.0 read the same.
  const auto number = [&](const char *key) -> std::optional<double> {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  const auto width = number("width"), height = number("height"), scale = number("scale");
  if (!created.isValid() || !width || !height || !scale) return std::nullopt;
  // The crop is reopened on a display: what no display holds is damage,
  // like a screen of that size from the capture channel.
  const bool usable = _usable(*width) && _usable(*height) && *scale >= ScreenTarget::minScale &&
                      *scale <= ScreenTarget::maxScale &&
                      std::max(*width, *height) * *scale <= double(ScreenTarget::maxDeviceSide);
  // The longer side is measured in device pixels: 2560x1440 at scale 2 gives 5120 and passes,
  // while 20000x100 at scale 2 gives 40000, above the limit of 32768.
  if (!usable) throw FormatError(QStringLiteral("unusable size %1x%2 @%3").arg(*width).arg(*height).arg(*scale));

  ShelfItem item;
  item.created = created;
  item.scale = *scale;
  item.size = Size{*width, *height};
  // An item without this key is still good and loads with no annotations.
  if (const auto it = json.find("annotations"); it != json.end()) item.annotations = annotationsFromJson(*it);
  return item;
}

// The id and image path are left out because the folder's name supplies them on reading. The keys
// keep the order in which they are set.
nlohmann::ordered_json ShelfItem::toJson() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["v"] = 1;
  json["created"] = _formatCreated(created).toStdString();
  json["scale"] = scale;
  json["width"] = size.width;
  json["height"] = size.height;
  json["annotations"] = annotationsToJson(annotations);
  return json;
}

ShelfStore::ShelfStore() : directoryProvider(_defaultDirectory), clock(&QDateTime::currentDateTime) {}

ShelfStore &ShelfStore::instance() {
  static ShelfStore *store = new ShelfStore();  // never freed: reached until the process ends
  return *store;
}

// Does not wait for `gate_`, so an operation still under way could fill the list again afterwards.
// Files on disk stay.
void ShelfStore::resetForTests() {
  auto &store = instance();
  store.directoryProvider = _defaultDirectory;
  store.clock = &QDateTime::currentDateTime;
  store.items_.setValue({});
}

bool ShelfStore::isValidId(const QString &id) {
  if (id.isEmpty()) return false;
  // Compares with ASCII digits, as QChar::isDigit would also accept those of other scripts. With
  // no dot or slash possible, a valid id cannot lead out of the shelf.
  for (const QChar c : id) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

std::optional<ShelfItem> ShelfStore::byId(const QString &id) const {
  for (const ShelfItem &item : items_.value()) {
    if (item.shelfId == id) return item;
  }
  return std::nullopt;
}

std::optional<ShelfItem> ShelfStore::_read(const QString &directory) const {
  const QDir dir(directory);
  const QString jsonPath = dir.filePath(_jsonName());
  const QString cropPath = dir.filePath(_cropName());
  // A folder that lacks either file is left out without a log line.
  if (!QFileInfo::exists(jsonPath) || !QFileInfo::exists(cropPath)) return std::nullopt;
  const QString id = dir.dirName();
  // Only digit names are ours; anything else never becomes an id that could
  // later name a folder to write or delete.
  if (!isValidId(id)) return std::nullopt;
  try {
    // A link could show another user's file as ours, or lead a later write
    // or delete out of the shelf.
    for (const QString &path : {jsonPath, cropPath}) {
      if (shelf_files::entryAt(path) != shelf_files::Entry::file)
        throw StateError(QFileInfo(path).fileName() + QStringLiteral(" is not a plain file"));
    }
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) throw StateError(file.errorString());
    std::optional<ShelfItem> item = ShelfItem::fromStored(file.readAll());
    if (!item) return std::nullopt;
    // The id comes from the folder, not from the JSON, so the two cannot disagree.
    item->shelfId = id;
    item->imagePath = cropPath;
    return item;
  } catch (const std::exception &error) {
    // One damaged item must not stop the rest from loading: it is logged and left out of the list,
    // and its folder stays on disk.
    debugPrint(QStringLiteral("[shelf] skip ") + directory + QStringLiteral(": ") +
               ToolkitErrors::describe(std::current_exception()));
    return std::nullopt;
  }
}

QCoro::Task<> ShelfStore::load() {
  auto turn = gate_.acquire();
  co_await turn;
  // Made right after the turn arrives, and lives in the coroutine's frame: it passes the gate on
  // at each exit, early returns and exceptions included.
  SerialGate::Hold hold(gate_);
  const QString folder = co_await directoryProvider();
  const QDir dir(folder);
  if (!dir.exists()) {
    items_.setValue({});
    co_return;
  }
  // An unreadable folder would list as empty and look like a shelf with no items. Throwing leaves
  // the published list as it was.
  if (!QFileInfo(folder).isReadable()) throw StateError(QStringLiteral("cannot list ") + folder);
  // Must run under the gate, because it would delete the ".new-" folder of an add in progress, and
  // before the listing, so that an item it puts back is found.
  shelf_files::sweepInterrupted(folder);
  QList<ShelfItem> found;
  QStringList folders;
  const auto entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo &entry : entries) {
    // Folders with other names are neither read nor tightened, and do not count toward the limit.
    if (!isValidId(entry.fileName())) continue;
    folders << entry.absoluteFilePath();
  }
  _tighten(folder, folders);
  for (const QString &path : folders) {
    if (auto item = _read(path)) found.append(std::move(*item));
  }
  // Newest first, so that takeLast below drops the oldest. Items with equal times keep their order
  // by folder name.
  std::stable_sort(found.begin(), found.end(),
                   [](const ShelfItem &a, const ShelfItem &b) { return a.created > b.created; });
  while (found.size() > maxItems) co_await _delete(folder, found.takeLast().shelfId);
  items_.setValue(std::move(found));
}

// The list and the disk must not change between this look and the use of the id, so the caller
// holds the gate.
QString ShelfStore::_freeId(const QString &folder, qint64 from) const {
  QSet<QString> known;
  for (const ShelfItem &item : items_.value()) known.insert(item.shelfId);
  return _freeOnDisk(folder, known, from);
}

// With `shelfId` the item of that id is replaced; without it a new one is made. The arguments are
// taken by value because the coroutine can suspend before it uses them, when a caller's references
// might be gone.
QCoro::Task<ShelfItem> ShelfStore::add(std::vector<AnnotationPtr> annotations, std::optional<QString> shelfId,
                                       QByteArray png, Size size, double scale) {
  auto turn = gate_.acquire();
  co_await turn;
  SerialGate::Hold hold(gate_);
  const QString folder = co_await directoryProvider();
  const QDateTime now = clock();
  // Checked before anything is created, since the id becomes part of a path.
  if (shelfId && !isValidId(*shelfId)) throw StateError(QStringLiteral("not a shelf id: ") + *shelfId);
  if (!ensurePrivateFolder(folder)) throw StateError(QStringLiteral("cannot create ") + folder);
  QString id = shelfId ? *shelfId : _freeId(folder, now.toMSecsSinceEpoch());

  ShelfItem item;
  // A replaced item gets a new time as well, so it moves to the front and a later load keeps it
  // there.
  item.created = now;
  item.scale = scale;
  item.size = size;
  item.annotations = std::move(annotations);

  // Both files go into a fresh folder that takes the item's place in one
  // rename: a crash leaves the old item or the new one, never a mix. The
  // writes and their syncs (tens of ms on a busy disk) run on a worker, in
  // that order; the gate keeps every other change to the shelf out meanwhile.
  const QByteArray json = QByteArray::fromStdString(item.toJson().dump());
  const bool replace = shelfId.has_value();
  // A copy for the worker, which must not read `items_` from its own thread.
  QSet<QString> known;
  for (const ShelfItem &other : items_.value()) known.insert(other.shelfId);
  // Everything is captured by value, as the worker has its own thread. It may move on to another
  // id, so the one it returns counts from here on.
  id = co_await onWorker(std::function<QString()>([folder, id, replace, known, png = std::move(png), json]() mutable {
    const QString staging = shelf_files::makeHiddenFolder(folder, QStringLiteral("new"), id);
    try {
      shelf_files::writePrivateFile(QDir(staging).filePath(_cropName()), png);
      shelf_files::writePrivateFile(QDir(staging).filePath(_jsonName()), json);
      shelf_files::syncFolder(staging);
      // A round ends with the item in place, an exception or another try. If a new item wants
      // "1700" and that folder turns up first, the id becomes the next free one, say "1701". A
      // replacement keeps its id and looks again.
      for (;;) {
        const QString target = QDir(folder).filePath(id);
        const auto entry = shelf_files::entryAt(target);
        // Also reached by a replacement whose old folder has vanished from the disk: the item is
        // then simply placed anew.
        if (entry == shelf_files::Entry::missing) {
          if (shelf_files::placeNew(staging, target)) break;
        } else if (entry == shelf_files::Entry::folder && replace) {
          shelf_files::replaceFolder(folder, id, staging, target);
          break;
        } else if (replace) {
          throw StateError(QStringLiteral("refusing to write through ") + target + QStringLiteral(": not a folder"));
        }
        // Taken meanwhile (another copy of the program): the next free on disk.
        if (!replace) id = _freeOnDisk(folder, known, id.toLongLong() + 1);
      }
      shelf_files::syncFolder(folder);
    } catch (...) {
      // If the staging folder has already moved into place there is nothing to remove here, hence
      // the check.
      if (shelf_files::entryAt(staging) == shelf_files::Entry::folder) QDir(staging).removeRecursively();
      throw;
    }
    return id;
  }));
  item.shelfId = id;
  item.imagePath = QDir(QDir(folder).filePath(id)).filePath(_cropName());

  // The new item goes first and any earlier entry with its id is dropped, so an id is listed once.
  QList<ShelfItem> next{item};
  for (const ShelfItem &other : items_.value()) {
    if (other.shelfId != id) next.append(other);
  }
  // The end of the list is the oldest. If the limit were 3 and three other items were listed,
  // `next` would hold 4 and the last would go, folder and all.
  while (next.size() > maxItems) {
    const QString evicted = next.takeLast().shelfId;
    co_await _delete(folder, evicted);
  }
  // Set last, so whoever reads the list does not see the new item before its files are in place.
  items_.setValue(std::move(next));
  co_return item;
}

QCoro::Task<> ShelfStore::remove(QString id) {
  auto turn = gate_.acquire();
  co_await turn;
  SerialGate::Hold hold(gate_);
  // Looked up after the wait, because an operation ahead in the queue may have removed the item.
  // An unknown id leaves the disk alone.
  if (!byId(id)) co_return;
  const QString folder = co_await directoryProvider();
  co_await _delete(folder, id);
  // Built from the list as it is after the deletion. The entry goes even if its folder could not
  // be removed, which _delete just logs.
  QList<ShelfItem> next;
  for (const ShelfItem &item : items_.value()) {
    if (item.shelfId != id) next.append(item);
  }
  items_.setValue(std::move(next));
}

QCoro::Task<> ShelfStore::clear() {
  auto turn = gate_.acquire();
  co_await turn;
  SerialGate::Hold hold(gate_);
  const QString folder = co_await directoryProvider();
  // A copy keeps the loop steady across its suspensions. Folders that are not listed, such as a
  // damaged item that load skipped, stay on disk.
  const auto listed = items_.value();
  for (const ShelfItem &item : listed) co_await _delete(folder, item.shelfId);
  items_.setValue({});
}

// Does not take the gate: its callers hold it, and a second wait inside the same operation would
// never end. Failures go to the debug log and are not thrown, so one stubborn folder does not stop
// an add, a load or a clear.
QCoro::Task<> ShelfStore::_delete(QString folder, QString id) {
  if (!isValidId(id)) {
    debugPrint(QStringLiteral("[shelf] delete ") + id + QStringLiteral(" failed: not a shelf id"));
    co_return;
  }
  const QString path = QDir(folder).filePath(id);
  const auto entry = shelf_files::entryAt(path);
  // Already gone counts as deleted, without a log line.
  if (entry == shelf_files::Entry::missing) co_return;
  QString error;
  if (entry != shelf_files::Entry::folder) {
    // Removing through a link would delete whatever it points at.
    error = QStringLiteral("not a folder: ") + path;
  } else if (shelf_files::removeFolder(folder, id, path, &error)) {
    co_return;
  }
  debugPrint(QStringLiteral("[shelf] delete ") + id + QStringLiteral(" failed: ") + error);
}

}  // namespace frambo
