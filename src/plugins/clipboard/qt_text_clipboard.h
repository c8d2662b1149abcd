/*
 * Implements the TextClipboard interface with the Qt application's own clipboard.
 */
#pragma once

#include "plugins/clipboard/text_clipboard.h"

namespace frambo {

class QtTextClipboard : public TextClipboard {
 public:
  QCoro::Task<> setText(QString text) override;
};

}  // namespace frambo
