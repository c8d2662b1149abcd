#include "app/services/shelf_store.h"

#include "app/capture/annotation_codec.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"
#include "toolkit/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

QCoro::Task<QString> _defaultDirectory() {
  co_return QDir(Directories::applicationSupport()).filePath(QStringLiteral("shelf"));
}

QString _formatCreated(const QDateTime &time) {
  // QDateTime keeps milliseconds only, so there are never microseconds to append.
  return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QDateTime _parseCreated(const QString &text) {
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!time.isValid()) {
    // Six fractional digits: keep the milliseconds, drop the rest.
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    if (text.size() == 26) time = QDateTime::fromString(text.left(23), format);
  }
  return time;
}

// Written beside the target and renamed over it once flushed, so a crash
// leaves the old file or the new one, never a torn one.
void _writeWhole(const QString &path, const QByteArray &bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    throw StateError(QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
  }
}

bool _usable(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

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

ShelfStore::ShelfStore() : directoryProvider(_defaultDirectory) {}

ShelfStore &ShelfStore::instance() {
  static ShelfStore *store = new ShelfStore();  // never freed: reached until the process ends
  return *store;
}

void ShelfStore::resetForTests() {
  auto &store = instance();
  store.directoryProvider = _defaultDirectory;
  store.items_.setValue({});
}

bool ShelfStore::isValidId(const QString &id) {
  if (id.isEmpty()) return false;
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
  if (!QFileInfo::exists(jsonPath) || !QFileInfo::exists(cropPath)) return std::nullopt;
  const QString id = dir.dirName();
  // Only digit names are ours; anything else never becomes an id that could
  // later name a folder to write or delete.
  if (!isValidId(id)) return std::nullopt;
  try {
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) throw StateError(file.errorString());
    const QByteArray bytes = file.readAll();
    const auto json = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size());
    if (!json.is_object()) throw FormatError(QStringLiteral("item.json is not an object"));

    QString createdText;
    if (json.contains("created")) {
      if (!json["created"].is_string()) throw FormatError(QStringLiteral("\"created\" is not a string"));
      createdText = QString::fromStdString(json["created"].get<std::string>());
    }
    const QDateTime created = _parseCreated(createdText);
    const auto number = [&](const char *key) -> std::optional<double> {
      if (!json.contains(key) || !json[key].is_number()) return std::nullopt;
      return json[key].get<double>();
    };
    const auto width = number("width"), height = number("height"), scale = number("scale");
    if (!created.isValid() || !width || !height || !scale) return std::nullopt;
    if (!_usable(*width) || !_usable(*height) || !_usable(*scale)) {
      throw FormatError(QStringLiteral("unusable size %1x%2 @%3").arg(*width).arg(*height).arg(*scale));
    }

    ShelfItem item;
    item.shelfId = id;
    item.created = created;
    item.scale = *scale;
    item.size = Size{*width, *height};
    if (json.contains("annotations")) item.annotations = annotationsFromJson(json["annotations"]);
    item.imagePath = cropPath;
    return item;
  } catch (const std::exception &error) {
    debugPrint(QStringLiteral("[shelf] skip ") + directory + QStringLiteral(": ") +
               ToolkitErrors::describe(std::current_exception()));
    return std::nullopt;
  }
}

QCoro::Task<> ShelfStore::load() {
  auto turn = gate_.acquire();
  co_await turn;
  SerialGate::Hold hold(gate_);
  const QString folder = co_await directoryProvider();
  const QDir dir(folder);
  if (!dir.exists()) {
    items_.setValue({});
    co_return;
  }
  if (!QFileInfo(folder).isReadable()) throw StateError(QStringLiteral("cannot list ") + folder);
  QList<ShelfItem> found;
  const auto entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
  for (const QFileInfo &entry : entries) {
    if (auto item = _read(entry.absoluteFilePath())) found.append(std::move(*item));
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const ShelfItem &a, const ShelfItem &b) { return a.created > b.created; });
  items_.setValue(std::move(found));
}

QCoro::Task<ShelfItem> ShelfStore::add(std::vector<AnnotationPtr> annotations, std::optional<QString> shelfId,
                                       QByteArray png, Size size, double scale) {
  auto turn = gate_.acquire();
  co_await turn;
  SerialGate::Hold hold(gate_);
  const QString folder = co_await directoryProvider();
  const QDateTime now = QDateTime::currentDateTime();
  const QString id = shelfId.value_or(QString::number(now.toMSecsSinceEpoch()));
  if (!isValidId(id)) throw StateError(QStringLiteral("not a shelf id: ") + id);

  const QString itemDir = QDir(folder).filePath(id);
  if (!QDir().mkpath(itemDir)) throw StateError(QStringLiteral("cannot create ") + itemDir);
  const QString cropPath = QDir(itemDir).filePath(_cropName());
  _writeWhole(cropPath, png);

  ShelfItem item;
  item.shelfId = id;
  item.created = now;
  item.scale = scale;
  item.size = size;
  item.annotations = std::move(annotations);
  item.imagePath = cropPath;
  _writeWhole(QDir(itemDir).filePath(_jsonName()), QByteArray::fromStdString(item.toJson().dump()));

  QList<ShelfItem> next{item};
  for (const ShelfItem &other : items_.value()) {
    if (other.shelfId != id) next.append(other);
  }
  while (next.size() > maxItems) {
    const QString evicted = next.takeLast().shelfId;
    co_await _delete(folder, evicted);
  }
  items_.setValue(std::move(next));
  co_return item;
}

QCoro::Task<> ShelfStore::remove(QString id) {
  auto turn = gate_.acquire();
  co_await turn;
  SerialGate::Hold hold(gate_);
  if (!byId(id)) co_return;
  const QString folder = co_await directoryProvider();
  co_await _delete(folder, id);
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
  const auto listed = items_.value();
  for (const ShelfItem &item : listed) co_await _delete(folder, item.shelfId);
  items_.setValue({});
}

QCoro::Task<> ShelfStore::_delete(QString folder, QString id) {
  if (!isValidId(id)) {
    debugPrint(QStringLiteral("[shelf] delete ") + id + QStringLiteral(" failed: not a shelf id"));
    co_return;
  }
  QDir dir(QDir(folder).filePath(id));
  if (!dir.exists()) co_return;
  if (!dir.removeRecursively()) {
    debugPrint(QStringLiteral("[shelf] delete ") + id + QStringLiteral(" failed: cannot remove ") + dir.path());
  }
}

}  // namespace frambo
