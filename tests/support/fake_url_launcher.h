#pragma once

#include "plugins/url_launcher/url_launcher.h"
#include "toolkit/core/errors.h"

#include <QList>
#include <QSet>

namespace frambo::testing {

// Records the addresses it is asked to open. Every address is taken unless
// its scheme is listed in `refusedSchemes` (answers false) or `failing` is
// set (throws, as a launcher whose platform call fails).
class FakeUrlLauncher : public UrlLauncher {
 public:
  QList<QUrl> launched;
  QSet<QString> refusedSchemes;
  bool failing = false;

  QCoro::Task<bool> launchUrl(QUrl url) override {
    launched.append(url);
    if (failing) throw StateError(QStringLiteral("cannot open ") + url.toString());
    co_return !refusedSchemes.contains(url.scheme());
  }
};

}  // namespace frambo::testing
