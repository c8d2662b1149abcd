#pragma once

#include "app/app_log_kit/core/app_logger.h"

#include <QString>
#include <QStringView>
#include <array>

namespace frambo {

// The labels of the application's log lines. The tags are stored with every
// entry and filtered by, so they are part of the log format.
class LogLabel {
 public:
  enum Value { app, capture, overlay, share, hotkey, permission, autostart, settings, update, window, toolkit };

  constexpr LogLabel(Value value) : value_(value) {}
  constexpr Value value() const { return value_; }
  constexpr bool operator==(const LogLabel &) const = default;

  // In declaration order, app first.
  static constexpr std::array<LogLabel, 11> values() {
    return {app, capture, overlay, share, hotkey, permission, autostart, settings, update, window, toolkit};
  }

  QString tag() const {
    switch (value_) {
      case app: return QStringLiteral("app");
      case capture: return QStringLiteral("capture");
      case overlay: return QStringLiteral("overlay");
      case share: return QStringLiteral("share");
      case hotkey: return QStringLiteral("hotkey");
      case permission: return QStringLiteral("permission");
      case autostart: return QStringLiteral("autostart");
      case settings: return QStringLiteral("settings");
      case update: return QStringLiteral("update");
      case window: return QStringLiteral("window");
      case toolkit: return QStringLiteral("toolkit");
    }
    return QStringLiteral("app");
  }

  // The label of a printed line, from its leading bracketed tag; app when it
  // has none or it names no label. Never fails.
  static LogLabel fromMessage(QStringView message) {
    const std::optional<QString> prefix = AppLogger::bracketPrefix(message);
    if (!prefix) return app;
    const QString tag = prefix->toLower();
    for (const LogLabel label : values()) {
      if (label.tag() == tag) return label;
    }
    if (tag.startsWith(QLatin1String("update"))) return update;
    if (tag.contains(QLatin1String("window"))) return window;
    return app;
  }

 private:
  Value value_;
};

}  // namespace frambo
