#pragma once

#include <QString>

// The names on the capture channel, spelled once for both of its sides: the
// application calls them (app/services/screen_capture.h), the host serves
// them (host/capture_handler.h). Here because both link the toolkit and
// neither links the other. A name is matched exactly, case included.
namespace frambo {

inline const QString kCaptureChannel = QStringLiteral("frambo/capture");

namespace capture_method {
// Screen-recording permission.
inline const QString hasPermission = QStringLiteral("hasPermission");
inline const QString requestPermission = QStringLiteral("requestPermission");
inline const QString isPromptVisible = QStringLiteral("isPromptVisible");
inline const QString openSettings = QStringLiteral("openSettings");
// Displays and their pixels.
inline const QString screenUnderCursor = QStringLiteral("screenUnderCursor");
inline const QString activeWindow = QStringLiteral("activeWindow");
inline const QString captureScreen = QStringLiteral("captureScreen");
// The overlay window.
inline const QString freezeOverlay = QStringLiteral("freezeOverlay");
inline const QString enterOverlay = QStringLiteral("enterOverlay");
inline const QString exitOverlay = QStringLiteral("exitOverlay");
inline const QString setOverlayBelowMenus = QStringLiteral("setOverlayBelowMenus");
// Tray menu and global shortcuts.
inline const QString setTrayShortcuts = QStringLiteral("setTrayShortcuts");
inline const QString probeHotkey = QStringLiteral("probeHotkey");
// The normal window, the clipboard and files.
inline const QString raiseWindow = QStringLiteral("raiseWindow");
inline const QString copyPng = QStringLiteral("copyPng");
inline const QString pickSaveFolder = QStringLiteral("pickSaveFolder");
inline const QString beginSaveFolderAccess = QStringLiteral("beginSaveFolderAccess");
inline const QString endSaveFolderAccess = QStringLiteral("endSaveFolderAccess");
inline const QString revealFile = QStringLiteral("revealFile");
}  // namespace capture_method

}  // namespace frambo
