#pragma once

// The one way every modal sheet of the program opens, and the ready-made
// sheets built on it. A sheet is a layer inside the caller's window; its
// result is what its content closes it with, or none when it was closed in
// any other way (a click outside, Escape, its close button, its window going
// away). Callers treat none as a cancel.

#include "toolkit/core/geometry.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace frambo {

// Where a card is placed in a wide window. Coordinates are the window's.
class SheetAnchor {
 public:
  enum class Kind { centeredAt, near, inside };

  // Centred on `point`, kept 8 inside the window.
  static SheetAnchor centeredAt(Offset point);
  // Below `rect` (above it when there is no room), like a popup.
  static SheetAnchor near(Rect rect);
  // Inside `rect` deflated by 12, at `alignment` (-1 left/top .. 1 right/bottom).
  static SheetAnchor inside(Rect rect, Offset alignment);

  Kind kind() const { return kind_; }
  Offset point() const { return point_; }
  Rect rect() const { return rect_; }
  Offset alignment() const { return alignment_; }
  // Where the opening animation grows from.
  Offset focalPoint() const;

  bool operator==(const SheetAnchor &) const = default;

 private:
  Kind kind_ = Kind::centeredAt;
  Offset point_;
  Rect rect_;
  Offset alignment_;
};

// Builds a sheet's content. `context` is the widget the sheet was opened
// from. The content becomes the sheet's (it is parented and deleted by it).
using SheetContentBuilder = std::function<QWidget *(QWidget *context)>;

// Opens `builder`'s content as
// - a popup menu next to the invoking control, when it is an
//   AppBottomSheetMenu (the anchor is then only a fallback position);
// - a sheet nested in the open sheet that `context` lies in;
// - otherwise a card (window at least 600 wide, placed by `anchor`) or a
//   bottom sheet on the window's root navigator.
// Completes with the value the content closes it with, none otherwise.
QCoro::Task<std::optional<std::any>> showAppBottomSheetAny(QWidget *context, SheetContentBuilder builder,
                                                           std::optional<SheetAnchor> anchor = std::nullopt);

template <typename T>
QCoro::Task<std::optional<T>> showAppBottomSheet(QWidget *context, SheetContentBuilder builder,
                                                 std::optional<SheetAnchor> anchor = std::nullopt) {
  const std::optional<std::any> value = co_await showAppBottomSheetAny(context, std::move(builder), anchor);
  if (!value || value->type() != typeid(T)) co_return std::nullopt;
  co_return std::any_cast<T>(*value);
}

// Closes the sheet or popup menu that `from` lies in with `value`.
void closeSheetWithValue(QWidget *from, std::any value);
template <typename T>
void closeSheet(QWidget *from, T value) {
  closeSheetWithValue(from, std::any(std::move(value)));
}
// Closes it without a value (the caller receives none).
void dismissSheet(QWidget *from);

// The surface colour of sheets and cards.
QColor appBottomSheetColor(const QWidget *context);

// --- Ready-made sheets -----------------------------------------------------

struct ConfirmSheetOptions {
  std::optional<SheetAnchor> anchor;
  // An extra view below the message; the sheet takes it over.
  QWidget *content = nullptr;
  // A stock icon name shown large above the title; empty: none.
  QString icon;
  QString message;
  QString title;
};

// True: the primary button or Enter; false: the secondary button or Escape;
// none: closed otherwise.
QCoro::Task<std::optional<bool>> showAppConfirmBottomSheet(QWidget *context, QString secondaryLabel,
                                                           QString primaryLabel,
                                                           ConfirmSheetOptions options = {});

struct InfoSheetOptions {
  // Closes by itself this long after it has opened, unless the user
  // interacts with it first; none: stays.
  std::optional<std::chrono::milliseconds> autoClose;
  QString icon = QStringLiteral("info_outline");
  QString title;
};

// Completes when the sheet is closed.
QCoro::Task<void> showInfoBottomSheet(QWidget *context, QString buttonLabel, QString message,
                                      InfoSheetOptions options = {});

template <typename T>
struct SheetOption {
  QString title;
  T value;
};

// The index-based forms behind the typed ones below.
QCoro::Task<std::optional<int>> showSingleChoiceSheetAt(QWidget *context, QStringList titles,
                                                        std::optional<int> selected, QString title);

// The working set of a multi-toggle sheet, over the options by index.
class MultiToggleModel {
 public:
  virtual ~MultiToggleModel() = default;
  virtual int count() const = 0;
  virtual bool isOn(int index) const = 0;
  virtual void toggle(int index) = 0;
  bool allOn() const;
  // Everything off when all are on, else everything on.
  void toggleAll();

 protected:
  virtual void setOn(int index, bool on) = 0;
};

// True when the user confirmed the model's state.
QCoro::Task<bool> showMultiToggleSheetOver(QWidget *context, QString allLabel, QStringList titles,
                                           std::shared_ptr<MultiToggleModel> model, QString title);

// The chosen option's value, or none when closed without a choice.
template <typename T>
QCoro::Task<std::optional<T>> showSingleChoiceSheet(QWidget *context, std::vector<SheetOption<T>> options,
                                                    T selected, QString title) {
  QStringList titles;
  std::optional<int> selectedIndex;
  for (size_t i = 0; i < options.size(); ++i) {
    titles.append(options[i].title);
    if (!selectedIndex && options[i].value == selected) selectedIndex = int(i);
  }
  const std::optional<int> picked = co_await showSingleChoiceSheetAt(context, titles, selectedIndex, title);
  if (!picked) co_return std::nullopt;
  co_return options[size_t(*picked)].value;
}

namespace detail {
// The copy of `selected` that the sheet works on, in insertion order; values
// that are no option stay as they are.
template <typename T>
class MultiToggleSet : public MultiToggleModel {
 public:
  MultiToggleSet(std::vector<T> options, std::vector<T> selected) : options_(std::move(options)) {
    for (T &v : selected) {
      if (std::find(set_.begin(), set_.end(), v) == set_.end()) set_.push_back(std::move(v));
    }
  }
  int count() const override { return int(options_.size()); }
  bool isOn(int index) const override {
    return std::find(set_.begin(), set_.end(), options_[size_t(index)]) != set_.end();
  }
  void toggle(int index) override { setOn(index, !isOn(index)); }
  const std::vector<T> &values() const { return set_; }

 protected:
  void setOn(int index, bool on) override {
    const T &v = options_[size_t(index)];
    auto it = std::find(set_.begin(), set_.end(), v);
    if (on && it == set_.end()) set_.push_back(v);
    if (!on && it != set_.end()) set_.erase(it);
  }

 private:
  std::vector<T> options_;
  std::vector<T> set_;
};
}  // namespace detail

// The values switched on when the user confirms (in the order they were
// switched on, the initial ones first), or none when closed otherwise. The
// caller's `selected` is never changed.
template <typename T>
QCoro::Task<std::optional<std::vector<T>>> showMultiToggleSheet(QWidget *context, QString allLabel,
                                                               std::vector<SheetOption<T>> options,
                                                               std::vector<T> selected, QString title) {
  QStringList titles;
  std::vector<T> values;
  for (SheetOption<T> &o : options) {
    titles.append(o.title);
    values.push_back(o.value);
  }
  auto model = std::make_shared<detail::MultiToggleSet<T>>(std::move(values), std::move(selected));
  const bool confirmed = co_await showMultiToggleSheetOver(context, allLabel, titles, model, title);
  if (!confirmed) co_return std::nullopt;
  co_return model->values();
}

}  // namespace frambo
