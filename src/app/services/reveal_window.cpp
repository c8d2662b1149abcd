#include "app/services/reveal_window.h"

#include "app/services/screen_capture.h"
#include "plugins/window/window_manager.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoro/QCoroTimer>
#include <chrono>

namespace frambo {

namespace {

QCoro::Task<> _show(std::shared_ptr<WindowManager> window) {
  co_await ScreenCapture::raiseWindow();
  co_await window->show();
  co_await window->focus();
}

}  // namespace

QCoro::Task<> revealWindow() {
  const auto window = PluginRegistry::get<WindowManager>();
  if (!window) co_return;
  const quint64 closes = window->closeRequests();
  co_await window->setSkipTaskbar(false);
  co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  co_await _show(window);
  co_await QCoro::sleepFor(std::chrono::milliseconds(250));
  // A window the user closed meanwhile is hidden on purpose, whether the
  // tray or Qt answered the close.
  if (window->closeRequests() != closes) co_return;
  if (!co_await window->isVisible()) co_await _show(window);
}

}  // namespace frambo
