#pragma once

#include <QString>
#include <QUrl>

namespace frambo {

// The product's identifiers in the desktop app store and in one other
// store, and where that store answers. Linux builds never reach a store;
// the addresses matter to a store build and to tests, which point them at
// a local server.
struct StoreIds {
  QString desktopStore = QStringLiteral("6740150342");
  QString otherStore = QStringLiteral("app.frambo.Frambo");
  QUrl lookupService = QUrl(QStringLiteral("https://store.frambo.app/lookup"));
  QString webHost = QStringLiteral("store.frambo.app");
  QString appScheme = QStringLiteral("frambo-store");
};

}  // namespace frambo
