#pragma once

#include "host/host_services.h"

namespace frambo {

// Services whose real implementations are not built yet answer as the
// system does when the thing asked about is not there:
//
// | method                 | answer until built                               |
// |------------------------|--------------------------------------------------|
// | requestPermission      | true: X11 has no screen-recording permission     |
// | hasPermission          | true: preflight granted, window names "can't tell"|
// | isPromptVisible        | false: there is no prompt                        |
// | openSettings           | null, nothing opens                              |
// | activeWindow           | null: no window found                            |
// | probeHotkey            | null: the probe cannot tell                      |
// | setTrayShortcuts       | null, the tray menu is unchanged                 |
// | pickSaveFolder         | null, as a cancelled panel                       |
// | beginSaveFolderAccess  | "bad_bookmark" for no or non-Base64 text, else   |
// |                        | "unresolved": no bookmark can be resolved yet    |
// | endSaveFolderAccess    | null, nothing was open                           |
class PendingScreenAccess : public ScreenAccess {
 public:
  bool preflight() override { return true; }
  std::optional<bool> windowNamesVisible() override { return std::nullopt; }
  bool request() override { return true; }
  bool isPromptVisible() override { return false; }
  void openSettings() override {}
};

class PendingFrontmostWindow : public FrontmostWindow {
 public:
  std::optional<ChannelValue::Map> activeWindow() override { return std::nullopt; }
};

class PendingHotkeyProbe : public HotkeyProbe {
 public:
  std::optional<bool> isFree(std::optional<qint64>, const QStringList &) override { return std::nullopt; }
};

class PendingTrayShortcuts : public TrayShortcuts {
 public:
  void update(const ChannelValue::List &, const QMap<QString, QString> &) override {}
};

class PendingSaveFolder : public SaveFolder {
 public:
  void pick(const std::optional<QString> &initialDirectory, ReplyCallback reply) override;
  void beginAccess(const std::optional<QString> &bookmark, ReplyCallback reply) override;
  void endAccess() override {}
};

}  // namespace frambo
