/*
 * Helpers for tests that work with log files: a folder below the current test's root, whole-file
 * reading and writing, and a ready-made entry.
 */
#pragma once

#include "app/app_log_kit/core/log_entry.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace frambo::testing {

// A folder of this test's own for log files.
inline QString logDirectory() {
  const QString dir = currentTestRoot + QStringLiteral("/logs");
  QDir().mkpath(dir);
  return dir;
}

// Gives an empty array if the file cannot be opened, so a missing file looks the same as an empty
// one.
inline QByteArray readBytes(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QStringList readLines(const QString &path) {
  QStringList lines = QString::fromUtf8(readBytes(path)).split(u'\n');
  // A final line feed leaves an empty piece after the split: "a\nb\n" gives "a", "b" and "". Only
  // that one is removed, so blank lines further up still count.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Replaces what the file held before. The file is closed when f goes out of scope.
inline void writeBytes(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
  f.write(bytes);
}

// The default time is a constant, so entries made without a time all share the same one.
inline LogEntry entryAt(AppLogLevel level, const QString &message, qint64 us = 1700000000000000) {
  return LogEntry(QStringLiteral("app"), level, message, {.time = LogTime::fromMicrosecondsSinceEpoch(us)});
}

}  // namespace frambo::testing
