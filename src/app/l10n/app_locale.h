#pragma once

// Choosing the language and installing it: our catalogue, Qt's own texts for
// its standard controls (buttons, text-field menus) and the reading direction.

#include "app/l10n/app_localizations.h"

#include <QStringList>
#include <optional>

namespace frambo {

// The system's preferred languages, most preferred first ("de-DE", "en").
QStringList systemPreferredLanguages();

// The language code to use: the stored code alone when there is one, else the
// first preferred language whose language code is supported; else "en"
// (also for a stored code outside the list).
QString resolveAppLanguage(const std::optional<QString> &storedCode, const QStringList &preferred);

// Resolves the language, makes its catalogue current, and when the language
// changed replaces Qt's stock translations and sets the layout direction.
// Returns the current catalogue.
const AppLocalizations &installAppLocalizations(const std::optional<QString> &storedCode,
                                                const QStringList &preferred = systemPreferredLanguages());

}  // namespace frambo
