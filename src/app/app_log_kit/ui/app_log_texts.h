#pragma once

#include "app/app_log_kit/core/log_entry.h"

#include <QString>

namespace frambo {

// Every text the log viewer shows; the host application fills it from its
// catalogue, the kit has no wording of its own.
struct AppLogTexts {
  QString title;
  QString searchHint;
  QString allLabels;
  QString allLevels;
  QString levelDebug;
  QString levelInfo;
  QString levelWarnings;
  QString levelErrors;
  QString shareToApp;
  QString extraShare;
  QString saveToFile;
  QString saved;
  QString copied;
  QString clear;
  QString cleared;
  QString empty;
  QString newestFirst;
  QString oldestFirst;
  QString nothingToShare;
  QString levelsTitle;
  QString labelsTitle;
  QString entriesTitle;
  QString loggingOff;
  QString share;
  QString copy;
  // Shown instead of `cleared` when the log file stayed on disk.
  QString clearFailed;
  // Shown when the share target could not take the file (no application
  // for it, or its launch failed).
  QString shareFailed;

  const QString &levelTitle(AppLogLevel level) const {
    switch (level) {
      case AppLogLevel::debug: return levelDebug;
      case AppLogLevel::info: return levelInfo;
      case AppLogLevel::warning: return levelWarnings;
      case AppLogLevel::error: return levelErrors;
    }
    return levelInfo;
  }
};

}  // namespace frambo
