#pragma once

#include "app/app_ui_kit/update/store_lookup.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace frambo {

// A store installation carries the store's receipt folder in the directory
// above the one that holds the executable; a plain file of that name does
// not count.
bool isMacAppStoreBundle(const QString &executablePath);

// Answers true for a store build. The default tests the running
// executable's resolved path for the receipt; Linux packages have none, so
// it answers false. Tests install their own.
using StoreBuildRecogniser = std::function<bool()>;
void setStoreBuildRecogniser(StoreBuildRecogniser recogniser);

QCoro::Task<bool> isDirectDistribution();

// The store provider of a store build, or none for a direct build.
QCoro::Task<std::shared_ptr<StoreUpdateProvider>> detectStoreUpdateProvider(
    StoreIds ids, StoreUpdateApple::LogFn log, HttpLimits limits, StoreUpdateApple::NowMs nowMs);

}  // namespace frambo
