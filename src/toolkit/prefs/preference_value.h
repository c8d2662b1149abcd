#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <variant>

namespace frambo {

// One stored preference; the alternative is its type, which a reopen keeps.
using PreferenceValue = std::variant<bool, qint64, double, QString, QStringList>;

// Keys in a stable order, so that the stored file does not churn.
using PreferenceValues = std::map<QString, PreferenceValue>;

}  // namespace frambo
