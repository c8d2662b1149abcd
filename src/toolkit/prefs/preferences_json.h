#pragma once

#include "toolkit/prefs/preference_value.h"

#include <QByteArray>
#include <stdexcept>
#include <vector>

namespace frambo {

// The stored form: one JSON object, each value in its JSON type. Integers
// and floating-point numbers stay apart (4.0 is written "4.0"), so every
// value reads back under the type it was stored with.
QByteArray encodePreferences(const PreferenceValues &values);

// A file that is not JSON, or not a JSON object.
class DamagedPreferencesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stored entry of a kind the store does not hold (null, an object, a list
// of numbers, an integer beyond 64 bits). `reason` is one line for the log
// and names the key quoted, as the file has it.
struct UnreadablePreference {
  QString key;
  QString reason;
  friend bool operator==(const UnreadablePreference &, const UnreadablePreference &) = default;
};

struct DecodedPreferences {
  PreferenceValues values;
  // In the file's order.
  std::vector<UnreadablePreference> unreadable;
};

// One odd entry must not cost the user every other choice, so it is left
// out alone; throws DamagedPreferencesError only when the whole file is not
// a JSON object (not JSON, nested past the bound, a number no double holds).
DecodedPreferences decodePreferences(const QByteArray &bytes);

}  // namespace frambo
