#pragma once

#include <QString>
#include <optional>

namespace frambo {

// Shortens an error text (an HTML error page, a stack trace, long quoted
// paths) to something fit to show a user. Never fails.
QString sanitizeErrorDetail(const QString &error);

// The trimmed, unescaped title of an HTML text, or none.
std::optional<QString> htmlTitle(const QString &html);

}  // namespace frambo
