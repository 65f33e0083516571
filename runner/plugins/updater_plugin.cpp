/*
 * Checks a release feed over HTTP and reports one of three outcomes. Channel calls set the feed
 * address, start or stop a repeating timer, or ask for a check; timer and request share check(),
 * which fetches the feed asynchronously and passes the result to present(). The address has to be
 * set first: without it a requested check is answered with an error and a timer tick does nothing.
 */
#include "plugins/updater_plugin.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace brivanta::host {

namespace {
constexpr int kCheckTimeoutMs = 10000;
}  // namespace

UpdaterPlugin::UpdaterPlugin(std::function<QWidget*()> window, Presenter presenter)
    : m_window(std::move(window)), m_presenter(std::move(presenter)) {
  m_timer.setSingleShot(false);
  connect(&m_timer, &QTimer::timeout, this, [this] { check(true); });
}

UpdaterPlugin::~UpdaterPlugin() = default;

// Zero stands for no schedule. The timer holds milliseconds: 3600 seconds are stored as 3600000
// and divided back.
int UpdaterPlugin::scheduledIntervalSeconds() const { return m_timer.isActive() ? m_timer.interval() / 1000 : 0; }

void UpdaterPlugin::HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) {
  if (method == QLatin1String("setFeedURL")) {
    // StrictMode makes a malformed address invalid instead of repairing it. A refused address
    // leaves the previous m_feedUrl in place.
    const QUrl url(args[QStringLiteral("url")].toString(), QUrl::StrictMode);
    if (!engine::feed::isAcceptedFeedUrl(url)) {
      result.Error(QStringLiteral("Endereço de atualizações inválido"));
      return;
    }
    m_feedUrl = url;
    result.Success();
  } else if (method == QLatin1String("setScheduledCheckInterval")) {
    const int seconds = args[QStringLiteral("seconds")].toInt();
    // A missing or non-numeric value reads as 0 and so also stops the schedule. Starting a running
    // timer restarts it, so the next check comes one full new interval from now.
    if (seconds <= 0) {
      m_timer.stop();
    } else {
      m_timer.start(seconds * 1000);
    }
    result.Success();
  } else if (method == QLatin1String("checkForUpdates")) {
    if (m_feedUrl.isEmpty()) {
      result.Error(QStringLiteral("Endereço de atualizações não configurado"));
      return;
    }
    check(args[QStringLiteral("inBackground")].toBool());
    // Success says only that the check was started; its outcome goes through present().
    result.Success();
  } else {
    UnknownMethod(method, result);
  }
}

void UpdaterPlugin::check(bool inBackground) {
  if (m_feedUrl.isEmpty()) return;
  if (!m_network) m_network = new QNetworkAccessManager(this);
  QNetworkRequest request(m_feedUrl);
  request.setTransferTimeout(kCheckTimeoutMs);
  // Redirects are followed, except from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = m_network->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, inBackground] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<AppcastItem> item;
    // The item stays empty on a network error, a timeout, a status other than 200 or a feed that
    // yields no offer; each of these ends as Failed.
    if (reply->error() == QNetworkReply::NoError && status == 200) item = engine::feed::firstOffer(reply->readAll());
    if (!item) {
      present(Outcome::Failed, {}, inBackground);
    } else if (engine::feed::isRemoteNewer(item->version, QCoreApplication::applicationVersion())) {
      present(Outcome::NewerAvailable, *item, inBackground);
    } else {
      present(Outcome::UpToDate, *item, inBackground);
    }
  });
}

void UpdaterPlugin::present(Outcome outcome, const AppcastItem& item, bool inBackground) {
  // A presenter given to the constructor gets background outcomes too, and has to weigh
  // inBackground itself.
  if (m_presenter) {
    m_presenter(outcome, item, inBackground);
    return;
  }
  if (inBackground && outcome != Outcome::NewerAvailable) return;
  QWidget* parent = m_window ? m_window() : nullptr;
  auto* box = new QMessageBox(parent);
  // open() returns at once, so the box outlives this function and frees itself when closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("Atualização do Brivanta"));
  const QString installed = QCoreApplication::applicationVersion();
  switch (outcome) {
    case Outcome::NewerAvailable: {
      box->setIcon(QMessageBox::Information);
      box->setText(QStringLiteral("Uma nova versão do Brivanta (%1) está disponível. Você está usando a versão %2.")
                       .arg(item.displayVersion, installed));
      box->setInformativeText(QStringLiteral("Deseja abrir a página de download agora?"));
      QPushButton* download = box->addButton(QStringLiteral("Baixar"), QMessageBox::AcceptRole);
      box->addButton(QStringLiteral("Agora não"), QMessageBox::RejectRole);
      // Copied, because `item` is a reference that may be gone by the time a button is clicked.
      const QUrl url = item.downloadUrl;
      connect(box, &QMessageBox::buttonClicked, box, [download, url](QAbstractButton* clicked) {
        if (clicked == download) QDesktopServices::openUrl(url);
      });
      break;
    }
    case Outcome::UpToDate:
      box->setIcon(QMessageBox::Information);
      box->setText(QStringLiteral("Você já está usando a versão mais recente do Brivanta (%1).").arg(installed));
      box->addButton(QMessageBox::Ok);
      break;
    case Outcome::Failed:
      box->setIcon(QMessageBox::Warning);
      box->setText(QStringLiteral("Não foi possível verificar se há atualizações."));
      box->setInformativeText(QStringLiteral("Verifique sua conexão e tente novamente."));
      box->addButton(QMessageBox::Ok);
      break;
  }
  box->open();
}

}  // namespace brivanta::host
