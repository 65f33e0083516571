/*
 * Checks a typed server address and key before storing them, and probes the configured backend for
 * the sign-in notice. Both requests run as coroutines that set a busy flag, await checkServer and
 * publish the outcome through changed.
 */
#include "screens/server_setting_state.h"

#include "services/build_settings.h"

namespace brivanta::screens {

ServerSettingState::ServerSettingState(QObject* parent) : QObject(parent) {}

QCoro::Task<void> ServerSettingState::checkAndSave(QString typedUrl, QString key) {
  if (m_busy) co_return;
  // The page may close during the request; the guarded pointer is tested before members are used
  // again.
  QPointer<ServerSettingState> self(this);
  m_busy = true;
  emit changed();
  const QUrl url = normalisedServerUrl(typedUrl);
  const QString trimmedKey = key.trimmed();
  QNetworkAccessManager* const network = &m_network;
  const ServerCheck check = co_await checkServer(network, url, trimmedKey);
  if (!self) co_return;
  QString error = check.message;
  // Saving happens only after an answer, and its returned text replaces the check's message: empty
  // means saved, anything else goes out through failed.
  if (check.answers()) error = settings::saveBackendSetting(url, trimmedKey);
  m_busy = false;
  m_saved = error.isEmpty();
  emit changed();
  if (!error.isEmpty()) emit failed(error);
}

QString localBackendAdvice() {
  return QStringLiteral(
             "Para guardar os dados neste computador, instale o pacote brivanta-localbase "
             "e inicie-o com o comando %1.")
      .arg(QLatin1String(kLocalBackendStart));
}

ServerNoticeState::ServerNoticeState(QObject* parent) : QObject(parent) {}

QCoro::Task<void> ServerNoticeState::probe(QUrl url, QString key) {
  // A probe asked for while another runs is dropped, not queued, so the first one's address
  // decides the notice.
  if (m_probing) co_return;
  QPointer<ServerNoticeState> self(this);
  m_probing = true;
  const ServerCheck check = co_await checkServer(&m_network, url, key);
  if (!self) co_return;
  m_probing = false;
  // A key refused is the setting's fault as much as a silent address: both send the user there.
  m_unreachable = !check.answers();
  m_message = m_unreachable ? QStringLiteral("Não foi possível conectar ao servidor do Brivanta em %1.\n%2")
                                  .arg(url.toString(),
                                       localBackendAdvice() + QStringLiteral(" Para usar o servidor da sua empresa, "
                                                                             "informe o endereço em \"Servidor\"."))
                            : QString();
  emit changed();
}

}  // namespace brivanta::screens
