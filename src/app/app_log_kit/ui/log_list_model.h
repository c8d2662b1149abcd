#pragma once

#include "app/app_log_kit/core/log_entry.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace frambo {

// The viewer's visible entries, in display order.
class LogListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  static constexpr int kEntryRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;

  // Replaced whole: a recomputation copies and filters the store anyway.
  void setEntries(LogEntries entries);
  const LogEntries &entries() const { return entries_; }
  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

 private:
  LogEntries entries_;
};

// Paints one entry as a list item: level avatar, label and time, then the
// message in up to two lines with the search text's matches marked. Rows are
// painted, not built from widgets, so 3000 entries stay cheap.
class LogRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kMinHeight = 72;
  static constexpr int kLeadingWidth = 72;

  explicit LogRowDelegate(QWidget *view);
  void setQuery(QString query) { query_ = std::move(query); }

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  // "14:05:09.250"
  static QString rowTime(const LogEntry &entry);
  static QString levelIcon(AppLogLevel level);
  // The message font for text: `font` itself, or its regular weight when
  // its own face lacks one of the text's scripts and the family's regular
  // face has it.
  static QFont messageFont(const QFont &font, QStringView text);

 private:
  QWidget *view_;
  QString query_;
};

}  // namespace frambo
