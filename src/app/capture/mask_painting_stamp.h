#pragma once

namespace frambo {

// The rendered stamps are kept per caption, ink, mask size and scale.
void clearStampCache();

}  // namespace frambo
