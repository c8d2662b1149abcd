// A line of the log file: any text parses or gives none; a parsed entry
// writes one line that reads back as the same entry, but for what the
// writer and the reader are meant to change: the writer drops carriage
// returns and blanks a label's tabs and line breaks, and the reader removes
// another logging library's header from the start of the message (so a
// message that begins with such a header, once the carriage returns are
// gone, loses it on every read).
#include "app/app_log_kit/core/log_entry.h"
#include "tests/fuzz/fuzz_check.h"

#include <QRegularExpression>
#include <cstdint>

using namespace frambo;

namespace {

void check(bool ok, const char *what) { fuzz::check(ok, "log line", what); }

QString withoutForeignHeader(QString message) {
  static const QRegularExpression header(QStringLiteral(R"(^\[[^\]]*\] \| \d{1,2}:\d{2}:\d{2} \d+ms \| )"));
  if (const QRegularExpressionMatch m = header.match(message); m.hasMatch()) message.remove(0, m.capturedLength());
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const std::optional<LogEntry> entry = LogEntry::tryParseLine(line);
  if (!entry) return 0;
  const QString written = entry->formatLine();
  check(!written.contains(QLatin1Char('\n')), "a written entry spans lines");
  const std::optional<LogEntry> back = LogEntry::tryParseLine(written);
  check(back.has_value(), "a written entry does not parse");
  check(back->time() == entry->time() && back->level() == entry->level(), "time or level changed in a round trip");
  QString label = entry->label();
  for (QChar &c : label) {
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  }
  check(back->label() == label, "label changed in a round trip");
  check(back->message() == withoutForeignHeader(QString(entry->message()).remove(u'\r')),
        "message changed in a round trip");
  check(!back->error() && !back->stack(), "a read entry with an error or a stack");
  return 0;
}
