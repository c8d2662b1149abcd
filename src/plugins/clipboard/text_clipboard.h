#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace frambo {

// The desktop's clipboard, for plain text.
class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  virtual QCoro::Task<> setText(QString text) = 0;
};

}  // namespace frambo
