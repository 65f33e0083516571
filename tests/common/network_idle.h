#pragma once

// True when no request of `network` is in flight: every reply it made has finished (a reply
// stays its child until deleted, so finished ones are told apart by isRunning()).
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace testing {

inline bool networkIdle(const QNetworkAccessManager* network) {
  const auto replies = network->findChildren<QNetworkReply*>();
  return std::none_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* r) { return r->isRunning(); });
}

}  // namespace testing
