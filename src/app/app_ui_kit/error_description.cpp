/*
 * Cuts raw error text down in fixed steps: an HTML page collapses to its title, a numbered stack
 * trace is dropped, quoted absolute paths lose their folders, blank lines go, and the rest is
 * capped by lines and then by characters. The HTML step relies on htmlTitle, which can also be
 * called alone. The patterns are built once and shared, so calls leave no state behind.
 */
#include "app/app_ui_kit/error_description.h"

#include <QRegularExpression>
#include <QStringList>

namespace frambo {

namespace {

constexpr int _maxLines = 12;
constexpr int _maxLength = 1200;

// Built once on first use; QRegularExpression is safe to share for matching.
const QRegularExpression &_htmlStart() {
  static const QRegularExpression re(QStringLiteral("<!doctype\\s|<html[\\s>]|<body[\\s>]|<title>"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QRegularExpression &_stackStart() {
  static const QRegularExpression re(QStringLiteral("\\n#\\d+\\s+"));
  return re;
}

const QRegularExpression &_quotedAbsolutePath() {
  // The folder part is matched but not captured, so '/home/a/b.txt' becomes '…/b.txt' with its
  // quotes kept. Paths without quotes are left alone.
  static const QRegularExpression re(
      QStringLiteral("(['\"])(?:/|[A-Za-z]:[/\\\\])(?:[^'\"/\\\\]+[/\\\\])*([^'\"/\\\\]+)(['\"])"));
  return re;
}

const QRegularExpression &_title() {
  static const QRegularExpression re(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::DotMatchesEverythingOption);
  return re;
}

QString trimRight(const QString &text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  return text.left(end);
}

QString _unescapeHtml(QString text) {
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  // The ampersand goes last: "&amp;lt;" must end as "&lt;", not be unescaped twice into "<".
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text;
}

}  // namespace

std::optional<QString> htmlTitle(const QString &html) {
  const auto match = _title().match(html);
  if (!match.hasMatch()) return std::nullopt;
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  QString title = _unescapeHtml(match.captured(1));
  title.replace(spaces, QStringLiteral(" "));
  title = title.trimmed();
  // A title of nothing but whitespace counts as none, so the caller's fallback applies.
  if (title.isEmpty()) return std::nullopt;
  return title;
}

QString sanitizeErrorDetail(const QString &error) {
  QString text = error;

  const auto html = _htmlStart().match(text);
  if (html.hasMatch()) {
    // Text in front of the page is kept on its own line above the title.
    const QString prefix = trimRight(text.left(html.capturedStart()));
    const QString title = htmlTitle(text.mid(html.capturedStart())).value_or(QStringLiteral("HTML page"));
    text = prefix.isEmpty() ? title : prefix + QLatin1Char('\n') + title;
  }

  const auto stack = _stackStart().match(text);
  // The match starts at the newline before the first frame, so that frame and all after it go.
  if (stack.hasMatch()) text.truncate(stack.capturedStart());

  text.replace(_quotedAbsolutePath(), QStringLiteral("\\1…/\\2\\3"));

  QStringList lines;
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    const QString kept = trimRight(line);
    if (!kept.isEmpty()) lines.append(kept);
  }

  bool cut = false;
  if (lines.size() > _maxLines) {
    lines = lines.mid(0, _maxLines);
    cut = true;
  }
  text = lines.join(QLatin1Char('\n')).trimmed();
  if (text.size() > _maxLength) {
    text = trimRight(text.left(_maxLength));
    cut = true;
  }
  // One ellipsis marks either cut, so a result can be 1201 characters long.
  if (cut) text += QChar(0x2026);
  return text;
}

}  // namespace frambo
