#pragma once

// The requests a feature really sent, replayed bare: a baseline that does exactly the reads the
// feature does, no fewer (a cache the feature hits) and no more. The recorder notes every
// request a client's network finishes; the replay sends the GETs again through a plain
// QNetworkAccessManager with the same addresses and headers, either all at once or one after
// another, and waits for every answer. Other methods (POST: writes and procedure calls) are
// counted, never replayed.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {

class RequestRecorder : public QObject {
 public:
  explicit RequestRecorder(QNetworkAccessManager* network) {
    connect(network, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
      if (!m_on) return;
      ++m_count;
      if (reply->operation() == QNetworkAccessManager::GetOperation) m_reads << reply->request();
      else ++m_writes;
    });
  }
  void start() {
    m_reads.clear();
    m_count = m_writes = 0;
    m_on = true;
  }
  void stop() { m_on = false; }
  const QList<QNetworkRequest>& reads() const { return m_reads; }
  int count() const { return m_count; }
  int writes() const { return m_writes; }

 private:
  QList<QNetworkRequest> m_reads;
  int m_count = 0;
  int m_writes = 0;
  bool m_on = false;
};

struct Replay {
  double ms = 0;
  qint64 bytes = 0;
};

// Sends `reads` through `network` (a bare manager, kept between rounds so its connections stay
// open as the app's do) all at once, or each after the previous answer; fails on any error.
inline Replay replayReads(QNetworkAccessManager& network, const QList<QNetworkRequest>& reads, bool together) {
  Replay result;
  QElapsedTimer timer;
  timer.start();
  int pending = 0;
  QString failure;  // thrown once the loop is left: never through Qt's event dispatch
  auto send = [&](const QNetworkRequest& request) {
    QNetworkReply* reply = network.get(request);
    ++pending;
    QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
      --pending;
      if (reply->error() != QNetworkReply::NoError && failure.isEmpty()) failure = reply->errorString();
      result.bytes += reply->readAll().size();
      reply->deleteLater();
    });
  };
  auto drain = [&] {
    while (pending > 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  };
  for (const QNetworkRequest& request : reads) {
    send(request);
    if (!together) drain();
  }
  drain();
  if (!failure.isEmpty()) throw std::runtime_error("a replayed read failed: " + failure.toStdString());
  result.ms = timer.nsecsElapsed() / 1e6;
  return result;
}

}  // namespace bench
