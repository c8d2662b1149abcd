#pragma once

// The sheet that presents one update offer, and the settings row that
// announces one. Both show texts their caller has chosen.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace frambo {

class SettingsListRow;

struct UpdateOfferTexts {
  QString title;
  QString version;  // the title bar's second line
  std::optional<QString> releasedOn;
  QString whatsNew;  // the label above the notes
  QString action;    // the one button
};

// The release line, then the label and one bulleted row per note. Without
// either it is empty and takes no space.
class UpdateNotesBlock : public QWidget {
  Q_OBJECT
 public:
  UpdateNotesBlock(std::optional<QString> releasedOn, QString whatsNew, QStringList notes, QWidget *parent = nullptr);
  bool isEmpty() const { return empty_; }

 private:
  bool empty_ = true;
};

// The content of the offer sheet: a fixed header (title bar with the
// version below the title, the update icon), the notes scrolling between
// it and the fixed action button, which closes the sheet with true.
QWidget *buildUpdateOfferSheet(const QStringList &notes, const UpdateOfferTexts &texts);

// True when the user pressed the action; false when the sheet was closed
// any other way.
QCoro::Task<bool> showAppUpdateOfferSheet(QWidget *context, QStringList notes, UpdateOfferTexts texts);

// A settings row: the update icon, the title, a subtitle of at most two
// lines, a pulsing dot and a chevron; a tap anywhere runs onTap.
class UpdateAvailableRow : public QWidget {
  Q_OBJECT
 public:
  UpdateAvailableRow(QString title, QString subtitle, std::function<void()> onTap, QWidget *parent = nullptr);
  SettingsListRow *row() const { return row_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  SettingsListRow *row_;
};

}  // namespace frambo
