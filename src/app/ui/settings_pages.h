#pragma once

#include "app/settings/settings_enums.h"
#include "app/ui/section_screen.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace frambo {

class AppLocalizations;

// The interface page: theme, language, toolbar tools, two-click drawing and
// what Esc does with unsaved marks. Every choice is stored at once.
class InterfaceScreen : public SectionScreen {
  Q_OBJECT
 public:
  explicit InterfaceScreen(QWidget *parent = nullptr);

  // The eleven languages offered, in their own names.
  struct Language {
    const char *code;
    QString (AppLocalizations::*name)() const;
  };
  static const std::array<Language, 11> &languages();

  static QString themeLabel(const AppLocalizations &l, const QString &key);
  static QString localeLabel(const AppLocalizations &l, const std::optional<QString> &code);
  static QString toolCountLabel(const AppLocalizations &l, qint64 count);
  static QString escActionLabel(const AppLocalizations &l, EscAction action);

  static QCoro::Task<> pickTheme(QWidget *context);
  static QCoro::Task<> pickLocale(QWidget *context);
  static QCoro::Task<> pickToolCount(QWidget *context);
  static QCoro::Task<> pickEscAction(QWidget *context);
};

// The saving page: where saved files go and whether their path is copied.
class SavingScreen : public SectionScreen {
  Q_OBJECT
 public:
  explicit SavingScreen(QWidget *parent = nullptr);

  // The last piece of a path split at "/" and "\", or the path itself when
  // it has none ("/").
  static QString folderName(const QString &path);
  static QString modeLabel(const AppLocalizations &l, SaveMode mode, const std::optional<QString> &folder);
  static QCoro::Task<> pickTarget(QWidget *context);
};

}  // namespace frambo
