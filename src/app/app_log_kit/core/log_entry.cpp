#include "app/app_log_kit/core/log_entry.h"

#include <QRegularExpression>

namespace frambo {
namespace {

const QRegularExpression &foreignHeader() {
  // The header another logging library puts before its messages:
  // "[name] | 9:05:01 12ms | ".
  static const QRegularExpression pattern(
      QStringLiteral(R"(^\[[^\]]*\] \| \d{1,2}:\d{2}:\d{2} \d+ms \| )"));
  return pattern;
}

// Line feeds become backslash-n and a backslash is doubled, so that a
// message holding a literal backslash-n reads back as written. Carriage
// returns are dropped.
QString escapeText(const QString &text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    if (c == u'\r') continue;
    if (c == u'\n') {
      out += QLatin1String("\\n");
    } else if (c == u'\\') {
      out += QLatin1String("\\\\");
    } else {
      out += c;
    }
  }
  return out;
}

// Reads both forms: files written before backslashes were doubled hold
// single backslashes, which stay as they are unless followed by "n".
QString unescapeText(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      const QChar next = text[i + 1];
      if (next == u'n') {
        out += QLatin1Char('\n');
        ++i;
        continue;
      }
      if (next == u'\\') {
        out += QLatin1Char('\\');
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// A label is one field of the line: a tab or line break in it would shift
// the fields after it.
QString safeLabel(const QString &label) {
  QString out = label;
  for (QChar &c : out) {
    if (c == u'\t' || c == u'\n' || c == u'\r') c = QLatin1Char(' ');
  }
  return out;
}

}  // namespace

QString appLogLevelName(AppLogLevel level) {
  switch (level) {
    case AppLogLevel::debug: return QStringLiteral("debug");
    case AppLogLevel::info: return QStringLiteral("info");
    case AppLogLevel::warning: return QStringLiteral("warning");
    case AppLogLevel::error: return QStringLiteral("error");
  }
  return QStringLiteral("info");
}

AppLogLevel parseAppLogLevel(QStringView word) {
  const QString w = word.trimmed().toString().toLower();
  for (const char *name : {"debug", "verbose", "trace", "fine", "finer", "finest"}) {
    if (w == QLatin1String(name)) return AppLogLevel::debug;
  }
  if (w == u"warning" || w == u"warn") return AppLogLevel::warning;
  for (const char *name : {"error", "critical", "severe", "shout", "fatal"}) {
    if (w == QLatin1String(name)) return AppLogLevel::error;
  }
  return AppLogLevel::info;
}

LogEntry::LogEntry(QString label, AppLogLevel level, QString message, Extras extras)
    : time_(extras.time ? *extras.time : LogTime::now()),
      level_(level),
      label_(std::move(label)),
      message_(std::move(message)),
      error_(std::move(extras.error)),
      stack_(std::move(extras.stack)) {}

QString LogEntry::text() const {
  if (!error_ && !stack_) return message_;
  QString out = message_;
  if (error_) out += QLatin1Char('\n') + *error_;
  if (stack_) out += QLatin1Char('\n') + *stack_;
  return out;
}

QString LogEntry::formatLine() const {
  return time_.toIsoString() + QLatin1Char('\t') + appLogLevelName(level_) + QLatin1Char('\t') +
         safeLabel(label_) + QLatin1Char('\t') + escapeText(text());
}

std::optional<LogEntry> LogEntry::tryParseLine(QStringView line) {
  // Fields 1 to 3 end at the first three tabs; the message keeps any further
  // tabs it held.
  const qsizetype t1 = line.indexOf(u'\t');
  if (t1 < 0) return std::nullopt;
  const qsizetype t2 = line.indexOf(u'\t', t1 + 1);
  if (t2 < 0) return std::nullopt;
  const qsizetype t3 = line.indexOf(u'\t', t2 + 1);
  if (t3 < 0) return std::nullopt;

  const std::optional<LogTime> time = LogTime::parseIso(line.first(t1));
  if (!time) return std::nullopt;

  QString message = unescapeText(line.sliced(t3 + 1));
  if (const QRegularExpressionMatch m = foreignHeader().match(message); m.hasMatch()) {
    message.remove(0, m.capturedLength(0));
  }
  return LogEntry(line.sliced(t2 + 1, t3 - t2 - 1).toString(),
                  parseAppLogLevel(line.sliced(t1 + 1, t2 - t1 - 1)), std::move(message),
                  {.time = *time});
}

}  // namespace frambo
