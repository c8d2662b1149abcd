#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace frambo {

// An address that came from the network (a manifest, a store reply, the
// stored copy of one) is kept only when it is https, or http to this
// machine (a local test server). Anything else, file: and javascript:
// included, counts as absent, so nothing hostile is ever opened.
bool isTrustedRemoteUrl(const QUrl &url);

// The text as an address when it parses, has a scheme and is trusted.
std::optional<QUrl> trustedRemoteUrl(const QString &text);

}  // namespace frambo
