/*
 * Maps store kinds to their stored names and labels through one table, and packs dotted versions
 * into integers that sort in version order.
 */
#include "app/app_ui_kit/update/store_update.h"

#include <QStringList>
#include <array>
#include <limits>

namespace frambo {

namespace {

struct KindNames {
  AppStoreKind kind;
  const char *name;
  const char *label;
};

constexpr std::array<KindNames, 5> kKinds{{
    {AppStoreKind::play, "play", "Google Play"},
    {AppStoreKind::appGallery, "appGallery", "AppGallery"},
    {AppStoreKind::appStore, "appStore", "App Store"},
    {AppStoreKind::macAppStore, "macAppStore", "Mac App Store"},
    {AppStoreKind::microsoftStore, "microsoftStore", "Microsoft Store"},
}};

const KindNames &_names(AppStoreKind kind) {
  for (const auto &k : kKinds) {
    if (k.kind == kind) return k;
  }
  // A kind missing from the table gets the Mac App Store entry; the index depends on the table's
  // order.
  return kKinds[3];
}

// The part's leading digits, 0 when there are none or they overflow, at
// most 9999.
qint64 _partValue(const QString &part) {
  qint64 value = 0;
  int digits = 0;
  for (const QChar c : part) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    const int d = c.unicode() - '0';
    // Tested before multiplying, since signed overflow is undefined behaviour.
    if (value > (std::numeric_limits<qint64>::max() - d) / 10) return 0;
    value = value * 10 + d;
    ++digits;
  }
  if (digits == 0) return 0;
  // The cap keeps a part within its four digits, so it cannot carry into the part before it.
  return std::min<qint64>(value, 9999);
}

}  // namespace

QString appStoreKindLabel(AppStoreKind kind) { return QString::fromLatin1(_names(kind).label); }
QString appStoreKindName(AppStoreKind kind) { return QString::fromLatin1(_names(kind).name); }

std::optional<AppStoreKind> appStoreKindNamed(const QString &name) {
  for (const auto &k : kKinds) {
    if (name == QLatin1String(k.name)) return k.kind;
  }
  return std::nullopt;
}

qint64 encodeVersionNumber(const QString &version) {
  const QStringList parts = version.trimmed().split(QLatin1Char('.'));
  qint64 result = 0;
  // Missing parts count as 0: "1.9" gives 1000900000000 and "1.10" gives 1001000000000, so 1.10 is
  // newer. Four full parts reach 10^16 - 1, which fits in qint64.
  for (int i = 0; i < 4; ++i) result = result * 10000 + (i < parts.size() ? _partValue(parts[i]) : 0);
  return result;
}

}  // namespace frambo
