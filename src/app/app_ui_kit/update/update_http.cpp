/*
 * Fetches one address as text under a separate time limit for each phase and a cap on the body
 * size. httpGetText() starts the request and suspends until the reply finishes, while a ReplyWatch
 * follows the reply's signals, gathers the body and aborts on the first breach. After resuming,
 * the watch's failure is examined first, then the HTTP status, the transport error and the
 * encoding.
 */
#include "app/app_ui_kit/update/update_http.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <memory>

namespace frambo {

namespace {

QString _seconds(std::chrono::milliseconds ms) {
  return QString::number(static_cast<double>(ms.count()) / 1000.0, 'g', 4) + QStringLiteral(" s");
}

// Follows one reply through its phases; each phase arms the deadline anew
// and the first problem aborts the reply and is kept as the failure.
class ReplyWatch {
 public:
  ReplyWatch(QNetworkReply *reply, const HttpLimits &limits, const QUrl &url)
      : reply_(reply), limits_(limits), url_(url) {
    deadline_.setSingleShot(true);
    QObject::connect(&deadline_, &QTimer::timeout, &guard_, [this] {
      fail(QStringLiteral("timed out after %1 %2 (%3)").arg(_seconds(phaseLimit_), phase_, url_.toString()));
    });
    arm(limits.connect, QStringLiteral("connecting"));
    QObject::connect(reply, &QNetworkReply::requestSent, &guard_,
                     [this] { arm(limits_.response, QStringLiteral("waiting for the response")); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &guard_, [this] { onHeaders(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &guard_, [this] { readSome(); });
  }

  const std::optional<QString> &failure() const { return failure_; }
  QByteArray &body() { return body_; }
  // Runs on each readyRead and once more after the end. The size is tested after appending: with a
  // limit of 1048576, a body of exactly that many bytes passes and one more fails.
  void readSome() {
    if (failure_ || !reply_) return;
    body_ += reply_->readAll();
    if (body_.size() > limits_.maxBodyBytes) fail(_tooLarge());
  }

 private:
  void arm(std::chrono::milliseconds limit, const QString &phase) {
    // A signal arriving after the failure must not start the deadline again.
    if (failure_) return;
    phaseLimit_ = limit;
    phase_ = phase;
    deadline_.start(limit);
  }

  void onHeaders() {
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A redirect's own headers come first; the body phase starts with the
    // final response.
    if (status.isValid() && status.toInt() >= 300 && status.toInt() < 400) return;
    bool known = false;
    const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // This refuses an oversized body before it is read. The header may be missing or wrong, so
    // readSome() still counts the bytes.
    if (known && length > limits_.maxBodyBytes) {
      fail(_tooLarge());
      return;
    }
    arm(limits_.body, QStringLiteral("reading the body"));
  }

  QString _tooLarge() const {
    return QStringLiteral("body larger than %1 bytes (%2)").arg(limits_.maxBodyBytes).arg(url_.toString());
  }

  void fail(const QString &why) {
    if (failure_) return;
    // Set before the abort, because aborting finishes the reply and can resume httpGetText(),
    // which must find the reason here.
    failure_ = why;
    deadline_.stop();
    if (reply_) reply_->abort();
  }

  // Context of every connection, so none outlives the watch.
  QObject guard_;
  // Becomes null if the reply is deleted first, which readSome() and fail() check for.
  QPointer<QNetworkReply> reply_;
  HttpLimits limits_;
  QUrl url_;
  QTimer deadline_;
  std::chrono::milliseconds phaseLimit_{0};
  QString phase_;
  std::optional<QString> failure_;
  QByteArray body_;
};

}  // namespace

QCoro::Task<QString> httpGetText(QUrl url, HttpLimits limits) {
  // One client per fetch, gone with this frame whatever happens.
  auto client = std::make_unique<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  std::unique_ptr<QNetworkReply> reply(client->get(request));
  // Declared after the reply and the client, so it is destroyed before both, and the reply before
  // its client.
  ReplyWatch watch(reply.get(), limits, url);
  // A reply that has already finished won't emit the signal again, and waiting for it would never
  // end.
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  // Collects bytes that no readyRead has delivered, and may itself record a size failure, so it
  // comes before the test.
  watch.readSome();
  if (watch.failure()) throw HttpError(*watch.failure());

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Tested before the transport error, since Qt also reports a 404 as an error and the plain
  // status makes the clearer message.
  if (status.isValid() && status.toInt() != 200) {
    throw HttpError(QStringLiteral("HTTP %1 (%2)").arg(status.toInt()).arg(url.toString()));
  }
  if (reply->error() != QNetworkReply::NoError) {
    throw HttpError(reply->errorString() + QStringLiteral(" (") + url.toString() + QLatin1Char(')'));
  }
  // Reached when the reply succeeded without HTTP, as with a scheme that has no status.
  if (!status.isValid()) throw HttpError(QStringLiteral("no HTTP status (") + url.toString() + QLatin1Char(')'));

  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(watch.body());
  // Decoding replaces bad bytes instead of stopping, so the error flag has to be asked for
  // afterwards.
  if (decoder.hasError()) throw HttpError(QStringLiteral("body is not valid UTF-8 (") + url.toString() + QLatin1Char(')'));
  co_return text;
}

}  // namespace frambo
