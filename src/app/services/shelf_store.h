#pragma once

#include "app/annotations/annotation.h"
#include "app/services/serial_gate.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/notifiers.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace frambo {

// One set-aside capture: the crop without marks, and the marks relative to
// the crop's top-left corner.
struct ShelfItem {
  QString shelfId;  // decimal milliseconds since the epoch; also the folder name
  QDateTime created;
  double scale = 1.0;
  Size size;  // logical pixels
  std::vector<AnnotationPtr> annotations;
  QString imagePath;

  // The stored "item.json" object, members in their stored order.
  nlohmann::ordered_json toJson() const;
  // Reads "item.json" without id and path: none when a field is missing or
  // mistyped; throws FormatError (or BoundedJsonError) for damage.
  static std::optional<ShelfItem> fromStored(const QByteArray &bytes);
};

// The shelf: one folder per item inside "shelf" of the application-support
// directory, at most 30 items, listed newest first. add, remove, clear and
// load run one at a time, so an add during a load is never lost.
class ShelfStore {
 public:
  static constexpr int maxItems = 30;

  static ShelfStore &instance();

  ValueNotifier<QList<ShelfItem>> &items() { return items_; }

  // Gives the shelf folder; it is not created by the provider.
  std::function<QCoro::Task<QString>()> directoryProvider;
  // The local time an item is written at; fixed by tests.
  std::function<QDateTime()> clock;

  QCoro::Task<> load();
  // shelfId: the id of a reopened item, to write it again; must be digits.
  QCoro::Task<ShelfItem> add(std::vector<AnnotationPtr> annotations, std::optional<QString> shelfId,
                             QByteArray png, Size size, double scale);
  QCoro::Task<> remove(QString id);
  QCoro::Task<> clear();
  std::optional<ShelfItem> byId(const QString &id) const;

  // Whether an id may name a folder: decimal digits only.
  static bool isValidId(const QString &id);

  // Empties the list and restores the default folder.
  static void resetForTests();

 private:
  ShelfStore();

  std::optional<ShelfItem> _read(const QString &directory) const;
  // The first id from `from` on that no listed item and no entry has.
  QString _freeId(const QString &folder, qint64 from) const;
  QCoro::Task<> _delete(QString folder, QString id);

  ValueNotifier<QList<ShelfItem>> items_;
  SerialGate gate_;
};

}  // namespace frambo
