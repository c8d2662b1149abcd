/*
 * Settings are read once, when the session is constructed; after that, data flows back only
 * through the three callbacks, with tools named by their enum names. Each write is detached, so a
 * callback returns without awaiting its result.
 */
#include "app/capture/capture_session_factory.h"

#include "app/settings/app_settings.h"
#include "toolkit/core/async.h"

namespace frambo {

std::unique_ptr<CaptureSession> createCaptureSession(AppSettings &settings) {
  // The settings object lives for the whole process, so the callbacks may
  // hold it by reference.
  CaptureSessionCallbacks callbacks{
      .onToolChanged = [&settings](Tool tool) { detach(settings.setLastTool(enumNameString(tool))); },
      .onStyleChanged =
          [&settings](Tool tool, const ToolStyle &style) {
            detach(settings.setToolStyle(enumNameString(tool), style.toJson()));
          },
      .onCustomColorChanged = [&settings](QRgb color) { detach(settings.setCustomColor(quint32(color))); },
  };
  // An unset colour stays an empty optional, so it remains distinct from a stored value of 0.
  const std::optional<quint32> color = settings.customColor();
  return std::make_unique<CaptureSession>(*settings.toolStyles(), settings.lastTool(),
                                          color ? std::optional<QRgb>(QRgb(*color)) : std::nullopt,
                                          std::move(callbacks));
}

}  // namespace frambo
