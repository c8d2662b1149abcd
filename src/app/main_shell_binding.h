#pragma once

namespace frambo {

// Makes the settings window's main shell the root's home page and routes the
// root's tab requests to it.
void bindMainShellPage();

}  // namespace frambo
