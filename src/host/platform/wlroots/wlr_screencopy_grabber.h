#pragma once

#include "host/screen_grabber.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_shm;
struct wl_shm_pool;
struct wl_buffer;
struct wl_output;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;

namespace frambo {

struct ScreencopyFrame;

// Captures outputs of a wlroots compositor (sway and its likes) through
// zwlr_screencopy_manager_v1, over a Wayland connection of its own, so
// Qt's event processing never sees its events. The compositor copies each
// frame into one shared-memory buffer that is kept (and grown) across
// captures like the X11 grab segment; the pointer is left out.
class WlrScreencopyGrabber : public ScreenGrabber {
 public:
  // None when the compositor cannot be reached or has no screen-copy
  // interface (`why` says which). `display` null means $WAYLAND_DISPLAY.
  static std::unique_ptr<WlrScreencopyGrabber> open(QString *why, const char *display = nullptr);
  ~WlrScreencopyGrabber() override;
  WlrScreencopyGrabber(const WlrScreencopyGrabber &) = delete;
  WlrScreencopyGrabber &operator=(const WlrScreencopyGrabber &) = delete;

  // The output of `display`: by name (Qt names a screen after its
  // output), else by logical geometry, else the only one. Its image has
  // the output's pixel size, so a 2x output gives twice its points.
  GrabResult grab(const HostDisplay &display) override;
  // The frame is always taken before the overlay maps, as without a
  // compositor on X11: the compositor copies what it last drew, and a
  // Wayland client cannot hide its own window from it.
  bool composited() const override { return false; }
  void release() override;
  void warm(const QRect &pixels) override;
  bool isWarm(const QRect &pixels) const override;

  struct Output {
    QString name;
    QRect logical;   // the compositor's layout, Qt's global points
    QSize pixels;    // the current mode
    int scale = 1;
    int transform = 0;
  };
  // As last announced by the compositor.
  QList<Output> outputs();
  std::optional<QSize> outputPixels(const QString &name) override;

 private:
  struct OutputState;
  struct Shm {
    int fd = -1;
    void *data = nullptr;
    size_t size = 0;
    wl_shm_pool *pool = nullptr;
    size_t poolSize = 0;
    wl_buffer *buffer = nullptr;
    uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
  };

  WlrScreencopyGrabber() = default;
  static void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version);
  static void onGlobalRemove(void *data, wl_registry *registry, uint32_t name);
  void addOutput(uint32_t name, uint32_t version);
  OutputState *outputFor(const HostDisplay &display);
  // Reads and handles events until `done` says so, the connection fails
  // or `timeoutMs` passes; false unless `done`.
  template <typename Done>
  bool dispatchUntil(Done done, int timeoutMs);
  // Has the compositor copy `output`'s next frame into the kept buffer;
  // why it did not, or empty.
  QString copyFrame(OutputState *output, ScreencopyFrame *copied);
  bool ensureMemory(size_t bytes, QString *why);
  wl_buffer *bufferFor(uint32_t format, int width, int height, int stride, QString *why);
  void dropBuffer();
  void releaseMemory();

  wl_display *display_ = nullptr;
  wl_registry *registry_ = nullptr;
  wl_shm *shm_ = nullptr;
  zwlr_screencopy_manager_v1 *screencopy_ = nullptr;
  uint32_t screencopyVersion_ = 0;
  zxdg_output_manager_v1 *xdgOutputs_ = nullptr;
  std::vector<std::unique_ptr<OutputState>> outputs_;
  Shm mem_;
  // The last image's bytes; written again once the receiver let go of them.
  ByteBuffer kept_;
  // Between warm() on a worker and grabs on the UI thread.
  mutable std::mutex lock_;
};

}  // namespace frambo
