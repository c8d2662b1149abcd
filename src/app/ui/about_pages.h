#pragma once

namespace frambo {

// Gives the main shell its About tab, the pushed About page and the update
// offer flow (ShellPages).
void installAboutPages();

}  // namespace frambo
