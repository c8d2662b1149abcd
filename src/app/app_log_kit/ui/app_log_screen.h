#pragma once

#include "app/app_log_kit/core/app_logger.h"
#include "app/app_log_kit/core/log_filter.h"
#include "app/app_log_kit/ui/app_log_texts.h"
#include "app/app_log_kit/ui/log_view_state.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class QTimer;
class QVBoxLayout;

namespace frambo {

class AppScreenBar;
class FileSelector;
class LogListModel;
class LogRowDelegate;
class Preferences;
class PrimaryFab;
class TextClipboard;

// True when an application took the file and may read it later; false when
// nothing did, or the file was copied and is not needed any more.
using ShareFileCallback = std::function<QCoro::Task<bool>(QWidget *context, QString file)>;

struct AppLogScreenDelegate {
  ShareFileCallback shareFile;
  ShareFileCallback extraShare;  // none in this application
  LogFilterPresets filterPresets;
  QString fileStem;
};

// Where the viewer's exports go; by default the registered plug-ins and the
// application's preferences.
struct AppLogScreenServices {
  std::function<std::shared_ptr<FileSelector>()> fileSelector;
  std::function<std::shared_ptr<TextClipboard>()> clipboard;
  std::function<std::shared_ptr<Preferences>()> preferences;
  std::function<QDateTime()> now;
  static AppLogScreenServices standard();
};

// The logging kit's page for reading the log: filters row, entry list,
// entry sheet, share button and the export actions.
class AppLogScreen : public QWidget {
  Q_OBJECT
 public:
  enum class MenuAction { shareToApp, extraShare, saveToFile, copy, clear };

  AppLogScreen(AppLogger &logger, AppLogScreenDelegate delegate, AppLogTexts texts, QStringList knownLabels,
               AppLogScreenServices services = AppLogScreenServices::standard(), QWidget *parent = nullptr);
  ~AppLogScreen() override;

  const LogFilter &filter() const { return filter_; }
  bool newestFirst() const { return newestFirst_; }
  bool searchOpen() const { return searchOpen_; }
  bool busy() const { return busy_; }
  const LogViewSnapshot &snapshot() const { return snapshot_; }
  QString subtitle() const;
  QStringList shownLabels() const;
  QStringList pillTexts() const;
  QColor levelPillColor() const;
  int filtersRowHeight() const;

  QListView *list() const { return list_; }
  QLabel *emptyLabel() const { return empty_; }
  QLineEdit *searchField() const { return search_; }
  PrimaryFab *shareButton() const { return fab_; }
  LogListModel *model() const { return model_; }

  void toggleSearch();
  void toggleOrder();
  void setFilter(const LogFilter &next);
  // The pickers and sheets, as the controls open them.
  QCoro::Task<> pickLevel();
  QCoro::Task<> pickLabel();
  QCoro::Task<> showEntry(int row);
  QCoro::Task<> openShareMenu();
  QCoro::Task<> openMenu();
  QCoro::Task<> runAction(MenuAction action);
  // Done when the stored filter has been read and applied.
  QCoro::Task<> restored();

 Q_SIGNALS:
  void storedFilterRead();

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void _recompute();
  void _rebuildBar();
  void _refreshBar();
  void _rebuildFilters();
  void _updatePills();
  void _fitFilters();
  void _scheduleRefresh();
  QCoro::Task<> _loadStored();
  QCoro::Task<> _shareTo(ShareFileCallback target, bool filtered);
  QCoro::Task<std::optional<QString>> _prepareSelection();
  QCoro::Task<std::optional<QString>> _prepareWholeFile();
  QCoro::Task<bool> _saveToFile(QWidget *context, QString file);
  // The share target, with its failure shown to the user as well.
  QCoro::Task<bool> _shareSayingFailures(ShareFileCallback target, QWidget *context, QString file);
  QCoro::Task<> _copySelection();
  void _setBusy(bool busy);
  QStringList _selectionLines() const;

  AppLogger &logger_;
  AppLogScreenDelegate delegate_;
  AppLogTexts texts_;
  QStringList knownLabels_;
  AppLogScreenServices services_;

  LogFilter filter_;
  bool newestFirst_ = true;
  bool searchOpen_ = false;
  bool busy_ = false;
  bool restored_ = false;
  LogViewSnapshot snapshot_;

  QVBoxLayout *layout_;
  AppScreenBar *bar_ = nullptr;
  QWidget *filters_ = nullptr;
  QWidget *titleBlock_ = nullptr;
  QPointer<QWidget> menuButton_;
  bool barSearchOpen_ = false;
  QLineEdit *search_;
  QStackedLayout *bodyStack_;
  QListView *list_;
  LogListModel *model_;
  LogRowDelegate *rowDelegate_;
  QLabel *empty_;
  PrimaryFab *fab_;
  QTimer *refresh_;
  QMetaObject::Connection storeListener_;
  QMetaObject::Connection enabledListener_;
};

}  // namespace frambo
