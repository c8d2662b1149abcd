#pragma once

#include "toolkit/core/errors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>

namespace frambo {

// How long a fetch may take in each phase, and how much it may read.
struct HttpLimits {
  std::chrono::milliseconds connect{10'000};
  std::chrono::milliseconds response{15'000};
  std::chrono::milliseconds body{15'000};
  // A manifest is a few kilobytes; a larger body is a hostile or broken server.
  qint64 maxBodyBytes = 1 << 20;
};

// A fetch that failed: transport, time-out, status, size or encoding.
class HttpError : public StateError {
 public:
  using StateError::StateError;
};

// GETs the address and answers its body as text. Fails with HttpError on a
// transport error, a phase that outlasts its limit, a status other than
// 200, a body over the size limit or one that is not valid UTF-8. The
// client is closed in every case.
QCoro::Task<QString> httpGetText(QUrl url, HttpLimits limits);

}  // namespace frambo
