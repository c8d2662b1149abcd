#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>

namespace frambo {

// Copying, comparing and dumping a JSON value recurse once per level, so a
// stored value nested 100,000 deep overflows the stack long after it was
// read. Stored forms of this program nest a few levels; anything deeper is
// refused while parsing, which itself does not recurse.
inline constexpr int kMaxStoredJsonDepth = 64;

// Text that is not JSON, a number out of range (1e400), or nesting deeper
// than the bound; what() says which.
class BoundedJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws BoundedJsonError, never one of nlohmann's own errors.
nlohmann::ordered_json parseBoundedJson(std::string_view text, int maxDepth = kMaxStoredJsonDepth);

}  // namespace frambo
