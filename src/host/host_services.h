#pragma once

#include "host/channel_reply.h"
#include "toolkit/channel/channel_value.h"

#include <QMap>
#include <QStringList>
#include <functional>
#include <optional>

namespace frambo {

// The operating-system services behind the capture channel that are not
// the display capture itself. Each has its real implementation in its own
// file.

// How the desktop answered a request for the permission.
enum class PermissionAnswer { granted, refused, unanswered };

class ScreenAccess {
 public:
  virtual ~ScreenAccess() = default;
  virtual bool preflight() = 0;
  // The preflight, answered on the UI thread at once or, where the answer
  // is the desktop's to give, once it came.
  virtual void preflightLater(std::function<void(bool)> answered) { answered(preflight()); }
  // Can the program read other applications' window names? none: cannot tell.
  virtual std::optional<bool> windowNamesVisible() = 0;
  // Asks for the permission; `answered` gets whether it was granted, on
  // the UI thread, at once or once the desktop's question was answered.
  virtual void request(std::function<void(bool granted)> answered) = 0;
  // The request, telling also a question that got no answer.
  virtual void ask(std::function<void(PermissionAnswer)> answered) {
    request([answered = std::move(answered)](bool granted) {
      answered(granted ? PermissionAnswer::granted : PermissionAnswer::refused);
    });
  }
  // The request a capture makes before its grab. Where the grab itself
  // asks the desktop (the portal's screenshot), granted at once: the one
  // question the user sees is the grab's.
  virtual void askForCapture(std::function<void(PermissionAnswer)> answered) { ask(std::move(answered)); }
  virtual bool isPromptVisible() = 0;
  virtual void openSettings() = 0;
};

class FrontmostWindow {
 public:
  virtual ~FrontmostWindow() = default;
  // The frontmost window's map, or none when there is no window.
  virtual std::optional<ChannelValue::Map> activeWindow() = 0;
};

class HotkeyProbe {
 public:
  virtual ~HotkeyProbe() = default;
  // true: free; false: taken; none: cannot tell.
  virtual std::optional<bool> isFree(std::optional<qint64> keyCode, const QStringList &modifiers) = 0;
};

class TrayShortcuts {
 public:
  virtual ~TrayShortcuts() = default;
  virtual void update(const ChannelValue::List &items, const QMap<QString, QString> &badges) = 0;
};

class SaveFolder {
 public:
  virtual ~SaveFolder() = default;
  // Answers later, when the folder panel closes.
  virtual void pick(const std::optional<QString> &initialDirectory, ReplyCallback reply) = 0;
  // Answers before it returns.
  virtual void beginAccess(const std::optional<QString> &bookmark, ReplyCallback reply) = 0;
  virtual void endAccess() = 0;
};

// The image clipboard: one item with the PNG bytes, also offered in a
// TIFF form. It keeps a share of the bytes (of the message they came in),
// not a copy.
class ImageClipboard {
 public:
  virtual ~ImageClipboard() = default;
  virtual void setImage(const ByteBuffer &png) = 0;
};

class FileReveal {
 public:
  virtual ~FileReveal() = default;
  // Shows the file selected in the file manager; never fails to the caller.
  virtual void reveal(const QString &path) = 0;
};

}  // namespace frambo
