// A line of the log file: any text parses or gives none; a parsed entry
// writes a line that parses to the same entry.
#include "app/app_log_kit/core/log_entry.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstdint>

using namespace frambo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const std::optional<LogEntry> entry = LogEntry::tryParseLine(line);
  if (!entry) return 0;
  const QString written = entry->formatLine();
  fuzz::check(!written.contains(QLatin1Char('\n')), "log line", "a written entry spans lines");
  const std::optional<LogEntry> back = LogEntry::tryParseLine(written);
  fuzz::check(back && back->formatLine() == written, "log line", "changed in a round trip");
  return 0;
}
