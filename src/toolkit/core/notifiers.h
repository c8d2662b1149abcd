#pragma once

#include "toolkit/core/errors.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace frambo {

// Observable state. Views listen with themselves as context, so a listener
// goes away with its view. A listener that throws is reported to the
// toolkit's error hook and does not stop the others.
class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  explicit ChangeNotifier(QObject *parent = nullptr) : QObject(parent) {}

  template <typename F>
  QMetaObject::Connection addListener(const QObject *context, F &&listener) {
    return connect(this, &ChangeNotifier::changed, context,
                   [fn = std::forward<F>(listener)]() mutable { guarded(fn); });
  }

  void notifyListeners() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();

 private:
  template <typename F>
  static void guarded(F &fn) {
    try {
      fn();
    } catch (...) {
      ToolkitErrors::reportError({ToolkitErrors::describe(std::current_exception()),
                                  QStringLiteral("foundation"),
                                  QStringLiteral("while notifying listeners")});
    }
  }
};

namespace detail {
template <typename T> struct AlwaysNotifies : std::false_type {};
template <typename T> struct AlwaysNotifies<QList<T>> : std::true_type {};
template <typename T> struct AlwaysNotifies<std::vector<T>> : std::true_type {};
template <typename K, typename V> struct AlwaysNotifies<QMap<K, V>> : std::true_type {};
template <typename K, typename V> struct AlwaysNotifies<QHash<K, V>> : std::true_type {};
template <typename K, typename V> struct AlwaysNotifies<std::map<K, V>> : std::true_type {};
template <typename K, typename V> struct AlwaysNotifies<std::unordered_map<K, V>> : std::true_type {};
template <> struct AlwaysNotifies<QStringList> : std::true_type {};
}  // namespace detail

// Holds one value; setting an equal value notifies nobody, except for lists
// and maps, which notify on every set (they are compared by identity).
template <typename T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T{}, QObject *parent = nullptr)
      : ChangeNotifier(parent), value_(std::move(initial)) {}

  const T &value() const { return value_; }

  void setValue(T next) {
    if constexpr (!detail::AlwaysNotifies<T>::value) {
      if (value_ == next) return;
    }
    value_ = std::move(next);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace frambo
