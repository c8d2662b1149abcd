#pragma once

class QWidget;

namespace frambo {

// Puts the platform plug-ins where the application logic finds them
// (PluginRegistry); the window plug-in drives `mainWindow`.
void registerPlatformPlugins(QWidget *mainWindow);

}  // namespace frambo
