/*
 * Filters addresses by scheme and host: https passes with any non-empty host, http only for this
 * machine.
 */
#include "app/app_ui_kit/update/remote_url.h"

#include <QHostAddress>

namespace frambo {

namespace {

bool _isLoopbackHost(const QString &host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  return address.setAddress(host) && address.isLoopback();
}

}  // namespace

bool isTrustedRemoteUrl(const QUrl &url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && _isLoopbackHost(url.host());
}

std::optional<QUrl> trustedRemoteUrl(const QString &text) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || !isTrustedRemoteUrl(url)) return std::nullopt;
  return url;
}

}  // namespace frambo
