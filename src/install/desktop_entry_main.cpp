// Writes the menu entry from its template at build time: a value written
// "{key}" takes the catalogue's English text, followed by the key in each
// language whose text differs ("Name[ru]=…"), so the menu speaks the same
// words as the program and a new translation needs no second copy here.
//   frambo_desktop_entry <template> <output>

#include "app/l10n/app_localizations.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <optional>

namespace frambo {
namespace {

std::optional<AppMessage> messageNamed(const QString &name) {
  for (int k = 0; k < kAppTextCount; ++k) {
    const auto key = static_cast<AppMessage>(k);
    if (name == QLatin1String(appMessageName(key))) return key;
  }
  return std::nullopt;
}

// A desktop entry's string value: backslashes and line breaks escaped.
QString escaped(QString value) {
  value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  value.replace(QLatin1Char('\t'), QLatin1String("\\t"));
  return value;
}

int run(const QString &templatePath, const QString &outputPath) {
  QFile in(templatePath);
  if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "frambo_desktop_entry: cannot read %s\n", qPrintable(templatePath));
    return 1;
  }
  static const QRegularExpression placeholder(QStringLiteral("^([A-Za-z]+)=\\{([A-Za-z]+)\\}$"));
  const auto &english = AppLocalizations::forLocale(QStringLiteral("en"));
  QString out;
  QTextStream lines(&in);
  int lineNumber = 0;
  while (!lines.atEnd()) {
    const QString line = lines.readLine();
    ++lineNumber;
    const auto match = placeholder.match(line);
    if (!match.hasMatch()) {
      if (line.contains(QLatin1Char('{'))) {
        std::fprintf(stderr, "%s:%d: a placeholder must be a whole value: %s\n", qPrintable(templatePath),
                     lineNumber, qPrintable(line));
        return 1;
      }
      out += line + QLatin1Char('\n');
      continue;
    }
    const QString field = match.captured(1);
    const auto key = messageNamed(match.captured(2));
    if (!key) {
      std::fprintf(stderr, "%s:%d: no catalogue text named %s\n", qPrintable(templatePath), lineNumber,
                   qPrintable(match.captured(2)));
      return 1;
    }
    const QString base = english.text(*key);
    out += field + QLatin1Char('=') + escaped(base) + QLatin1Char('\n');
    for (const QString &language : AppLocalizations::supportedLanguages()) {
      const QString text = AppLocalizations::forLocale(language).text(*key);
      if (language == english.localeName() || text == base || text.isEmpty()) continue;
      out += QStringLiteral("%1[%2]=%3\n").arg(field, language, escaped(text));
    }
  }
  QSaveFile file(outputPath);
  if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0 || !file.commit()) {
    std::fprintf(stderr, "frambo_desktop_entry: cannot write %s\n", qPrintable(outputPath));
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace frambo

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: frambo_desktop_entry <template> <output>\n");
    return 2;
  }
  return frambo::run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
}
