#pragma once

#include "host/host_services.h"
#include "host/platform/kwin/kwin_screenshot_grabber.h"

#include <memory>

namespace frambo {

// The screen-recording permission where KWin takes the screenshots. KWin
// asks nobody: it lets a program whose installed .desktop file names its
// interface, and refuses the others. What it refuses goes to the desktop
// portal where there is one (`fallback`), and then that permission holds.
class KWinScreenAccess : public ScreenAccess {
 public:
  KWinScreenAccess(KWinScreenshotGrabber *kwin, std::unique_ptr<ScreenAccess> fallback);

  // KWin's last answer, asked for when there is none yet. A KWin that says
  // neither cannot tell: true, and the capture finds out.
  bool preflight() override;
  std::optional<bool> windowNamesVisible() override { return std::nullopt; }
  void request(std::function<void(bool)> answered) override;
  bool isPromptVisible() override { return fallback_ && fallback_->isPromptVisible(); }
  // There is nothing to switch on KWin's side; logs once what decides.
  void openSettings() override;

 private:
  // KWin's answer, or the fallback's once KWin refused.
  bool kwinAllows();

  KWinScreenshotGrabber *kwin_;
  std::unique_ptr<ScreenAccess> fallback_;
  bool toldSettings_ = false;
};

}  // namespace frambo
