#pragma once

#include "toolkit/core/notifiers.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace frambo {

// A column whose items are built again (after the current event, so a row
// may rebuild from its own tap) whenever one of the watched values changes or
// the language does.
class RebuildingColumn : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<QList<QWidget *>(QWidget *context)>;

  explicit RebuildingColumn(Builder builder, QWidget *parent = nullptr);

  void watch(ChangeNotifier &notifier);
  void scheduleRebuild();
  void rebuildNow();
  int rebuilds() const { return rebuilds_; }

 Q_SIGNALS:
  void rebuilt();

 private:
  Builder builder_;
  QVBoxLayout *layout_;
  bool pending_ = false;
  int rebuilds_ = 0;
};

// The items in a list container with a divider between every two
// neighbours, and a 6-pixel gap below.
QWidget *plainSection(const QList<QWidget *> &items);

// A pushed page of the settings window: its title bar, then its sections in a
// scrolling list. Escape closes it.
class SectionScreen : public QWidget {
  Q_OBJECT
 public:
  SectionScreen(std::function<QString()> title, RebuildingColumn::Builder children, QWidget *parent = nullptr);

  RebuildingColumn *column() const { return column_; }
  void watch(ChangeNotifier &notifier);

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void _buildBar();

  std::function<QString()> title_;
  QVBoxLayout *layout_;
  QWidget *bar_ = nullptr;
  QScrollArea *scroll_;
  RebuildingColumn *column_;
};

// Pushes a full-page route with the built page onto the navigator of
// `context`; completes when that route is closed.
QCoro::Task<> pushSection(QWidget *context, std::function<QWidget *()> builder);

}  // namespace frambo
