#pragma once

#include "toolkit/prefs/preference_value.h"

#include <QByteArray>
#include <stdexcept>

namespace frambo {

// The stored form: one JSON object, each value in its JSON type. Integers
// and floating-point numbers stay apart (4.0 is written "4.0"), so every
// value reads back under the type it was stored with.
QByteArray encodePreferences(const PreferenceValues &values);

// A file that is not JSON, or not an object of such values.
class DamagedPreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DamagedPreferencesError with the reason.
PreferenceValues decodePreferences(const QByteArray &bytes);

}  // namespace frambo
