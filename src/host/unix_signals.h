#pragma once

#include <QObject>

class QSocketNotifier;

namespace frambo {

// Turns SIGTERM and SIGINT into a quit of the event loop with status 0. The
// signal handler only writes a byte to a pipe; the quit itself runs on the
// event loop.
class UnixSignals : public QObject {
  Q_OBJECT
 public:
  explicit UnixSignals(QObject *parent = nullptr);
  ~UnixSignals() override;

  // A signal arrived that the event loop has not handled yet.
  bool pending() const;

 Q_SIGNALS:
  void terminationRequested(int signal);

 private:
  void onReadable();
  QSocketNotifier *notifier_ = nullptr;
};

}  // namespace frambo
