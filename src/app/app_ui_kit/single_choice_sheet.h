#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <optional>

namespace frambo {

// One option of a choice list: its title, a check mark when it is the
// selected one; a tap closes the sheet with its index.
class ChoiceRow : public QAbstractButton {
  Q_OBJECT
 public:
  ChoiceRow(const QString &title, bool checked, QWidget *parent = nullptr);
  bool isChecked_() const { return checked_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  bool checked_;
};

// The title (when not empty) over a scrolling list of every option, at
// most 0.8 of the window's height.
class _SingleChoiceSheet : public QWidget {
  Q_OBJECT
 public:
  _SingleChoiceSheet(const QStringList &titles, std::optional<int> selected, const QString &title,
                     QWidget *parent = nullptr);
  QList<ChoiceRow *> rows() const { return rows_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 private:
  QList<ChoiceRow *> rows_;
  QWidget *list_;
  QWidget *titleLabel_ = nullptr;
};

}  // namespace frambo
