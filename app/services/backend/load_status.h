#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>

#include "utils/clock.h"

namespace brivanta {

class AppError;

// Where the data a screen shows stands against the backend, the one rule every view of
// backend data follows: a read that failed is shown as a failure (what could not be read and
// why), never as the view's empty state; data already shown stays, marked as of the time it
// was read; and the view reads again when the backend is back.
//
// The state that loads calls succeeded() or failed() after each read; the view shows it
// through widgets::LoadStatusView and reloads on retryRequested(). While a failure lasts, the
// read is asked for again when the connection returns (Connectivity::restored) and, for a
// backend that did not answer, at growing intervals in case nothing else is reading.
class LoadStatus : public QObject {
  Q_OBJECT
 public:
  // `what`: the data, as it completes "Não foi possível carregar …" ("as contas").
  explicit LoadStatus(QString what, QObject* parent = nullptr, Clock& clock = Clock::system());
  ~LoadStatus() override;

  void succeeded();
  void failed(std::exception_ptr error);
  void failed(const AppError& error);
  // What the next read is for ("2026-3" for a month): when it is not what the data shown
  // answered, that data is not kept over a failure (the year shown is not the year asked).
  void asking(const QString& key);

  bool failing() const { return m_failing; }
  bool hasData() const { return m_loadedAt.isValid(); }
  // The failure takes the content's place: nothing read to show instead.
  bool blocking() const { return m_failing && !hasData(); }
  // The content stays, marked as not current.
  bool stale() const { return m_failing && hasData(); }
  bool networkFailure() const { return m_failing && m_network; }
  // The failure as a sentence: "Não foi possível carregar as contas. Sem conexão com o servidor (…)."
  QString failureText() const;
  // "Sem conexão — dados de 14:05", or "Não foi possível atualizar — dados de 14:05".
  QString staleText() const;
  QDateTime loadedAt() const { return m_loadedAt; }

  // Asks for the read again now (the user's "Tentar novamente").
  void retry();

  // The first automatic retry after a failure to reach the backend, doubled up to kMaxRetryMs.
  static constexpr int kFirstRetryMs = 5000;
  static constexpr int kMaxRetryMs = 60 * 1000;

 signals:
  void changed();
  void retryRequested();

 private:
  void scheduleRetry();

  QString m_what;
  Clock& m_clock;
  bool m_failing = false;
  bool m_network = false;
  QString m_reason;
  QDateTime m_loadedAt;
  QString m_asked, m_shown;
  int m_retryMs = kFirstRetryMs;
  std::unique_ptr<ScheduledCall> m_retry;
};

}  // namespace brivanta
