/*
 * Keeps the outcome of a screen's reads and derives its failure texts and retry requests from it.
 * A failure leaves m_loadedAt alone, so its validity decides between stale and blocking. Nothing
 * is read here: whoever listens to retryRequested() must read and report back.
 */
#include "services/backend/load_status.h"

#include <QLocale>

#include "services/backend/connectivity.h"
#include "services/backend/service_errors.h"

namespace brivanta {

LoadStatus::LoadStatus(QString what, QObject* parent, Clock& clock)
    : QObject(parent), m_what(std::move(what)), m_clock(clock) {
  connect(&Connectivity::instance(), &Connectivity::restored, this, [this] {
    if (m_failing) retry();
  });
}

LoadStatus::~LoadStatus() = default;

void LoadStatus::succeeded() {
  m_retry.reset();
  m_retryMs = kFirstRetryMs;
  m_loadedAt = m_clock.now();
  // The success is credited to the last key asked for, so asking() must come before the read it
  // describes.
  m_shown = m_asked;
  const bool was = m_failing;
  m_failing = false;
  m_reason.clear();
  // Every success moves the time a later failure would quote; only a change of state repaints.
  if (was) emit changed();
}

void LoadStatus::failed(std::exception_ptr error) { failed(toAppError(error)); }

void LoadStatus::failed(const AppError& e) {
  // A read abandoned with its screen is nobody's failure.
  if (e.kind() == AppError::Kind::Cancelled) return;
  m_failing = true;
  m_network = e.kind() == AppError::Kind::Network;
  m_reason = e.message();
  // Other failures start no timer; they wait for retry() or the connection's return.
  if (m_network) scheduleRetry();
  emit changed();
}

void LoadStatus::asking(const QString& key) {
  m_asked = key;
  // Asking for the shown key again does not bring the time back; only a new success does.
  if (m_asked != m_shown) m_loadedAt = QDateTime();
}

QString LoadStatus::failureText() const {
  if (!m_failing) return QString();
  QString reason = m_reason.trimmed();
  if (!reason.isEmpty() && !reason.endsWith(QLatin1Char('.'))) reason += QLatin1Char('.');
  // Both values go in one arg() call, so a "%1" inside the reason stays as text.
  return QStringLiteral("Não foi possível carregar %1. %2").arg(m_what, reason).trimmed();
}

QString LoadStatus::staleText() const {
  if (!stale()) return QString();
  const QString at = QLocale(QLocale::Portuguese, QLocale::Brazil).toString(m_loadedAt.toLocalTime().time(), QStringLiteral("HH:mm"));
  return (m_network ? QStringLiteral("Sem conexão — dados de %1") : QStringLiteral("Não foi possível atualizar — dados de %1"))
      .arg(at);
}

void LoadStatus::retry() {
  m_retry.reset();
  emit retryRequested();
}

void LoadStatus::scheduleRetry() {
  // Failures during a wait share it and do not lengthen the next one.
  if (m_retry && m_retry->isPending()) return;
  const int wait = m_retryMs;
  // The waits run 5, 10, 20, 40, then 60 seconds, until a success resets them.
  m_retryMs = std::min(m_retryMs * 2, kMaxRetryMs);
  m_retry = m_clock.schedule(wait, [this] {
    if (m_failing) emit retryRequested();
  });
}

}  // namespace brivanta
