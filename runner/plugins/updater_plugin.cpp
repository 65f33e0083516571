#include "plugins/updater_plugin.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QXmlStreamReader>

namespace brivanta::host {

namespace {

constexpr int kCheckTimeoutMs = 10000;

QList<qint64> versionParts(const QString& text) {
  QString normalised = text.trimmed();
  normalised.replace(QLatin1Char('+'), QLatin1Char('.'));
  QList<qint64> parts;
  for (const QString& piece : normalised.split(QLatin1Char('.'))) {
    bool ok = false;
    const qint64 n = piece.toLongLong(&ok);
    parts << (ok ? n : 0);
  }
  while (parts.size() < 4) parts << 0;
  return parts;
}

}  // namespace

UpdaterPlugin::UpdaterPlugin(std::function<QWidget*()> window, Presenter presenter)
    : m_window(std::move(window)), m_presenter(std::move(presenter)) {
  m_timer.setSingleShot(false);
  connect(&m_timer, &QTimer::timeout, this, [this] { check(true); });
}

UpdaterPlugin::~UpdaterPlugin() = default;

int UpdaterPlugin::scheduledIntervalSeconds() const { return m_timer.isActive() ? m_timer.interval() / 1000 : 0; }

bool UpdaterPlugin::IsNewer(const QString& remote, const QString& installed) {
  const QList<qint64> r = versionParts(remote);
  const QList<qint64> i = versionParts(installed);
  for (int k = 0; k < 4; ++k) {
    if (r[k] != i[k]) return r[k] > i[k];
  }
  return false;
}

std::optional<AppcastItem> UpdaterPlugin::ParseAppcast(const QByteArray& feed) {
  QXmlStreamReader xml(feed);
  bool inItem = false;
  AppcastItem item;
  QString link;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QString name = xml.qualifiedName().toString();
      if (name == QLatin1String("item")) {
        inItem = true;
      } else if (inItem && name == QLatin1String("enclosure")) {
        const auto attrs = xml.attributes();
        if (item.version.isEmpty()) item.version = attrs.value(QStringLiteral("sparkle:version")).toString();
        if (item.displayVersion.isEmpty())
          item.displayVersion = attrs.value(QStringLiteral("sparkle:shortVersionString")).toString();
        if (item.downloadUrl.isEmpty()) item.downloadUrl = QUrl(attrs.value(QStringLiteral("url")).toString());
      } else if (inItem && name == QLatin1String("sparkle:version")) {
        const QString v = xml.readElementText().trimmed();
        if (item.version.isEmpty()) item.version = v;
      } else if (inItem && name == QLatin1String("sparkle:shortVersionString")) {
        const QString v = xml.readElementText().trimmed();
        if (item.displayVersion.isEmpty()) item.displayVersion = v;
      } else if (inItem && name == QLatin1String("link")) {
        link = xml.readElementText().trimmed();
      }
    } else if (token == QXmlStreamReader::EndElement && inItem && xml.qualifiedName() == QLatin1String("item")) {
      break;  // only the first item counts
    }
  }
  if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError && !inItem) return std::nullopt;
  if (item.version.isEmpty()) return std::nullopt;
  const auto isWeb = [](const QUrl& u) {
    return u.isValid() && (u.scheme() == QLatin1String("https") || u.scheme() == QLatin1String("http")) &&
           !u.host().isEmpty();
  };
  if (!isWeb(item.downloadUrl)) item.downloadUrl = QUrl(link);
  if (!isWeb(item.downloadUrl)) return std::nullopt;
  if (item.displayVersion.isEmpty()) item.displayVersion = item.version;
  return item;
}

void UpdaterPlugin::HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) {
  if (method == QLatin1String("setFeedURL")) {
    const QUrl url(args[QStringLiteral("url")].toString(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
      result.Error(QStringLiteral("Endereço de atualizações inválido"));
      return;
    }
    m_feedUrl = url;
    result.Success();
  } else if (method == QLatin1String("setScheduledCheckInterval")) {
    const int seconds = args[QStringLiteral("seconds")].toInt();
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
  QNetworkReply* reply = m_network->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, inBackground] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<AppcastItem> item;
    if (reply->error() == QNetworkReply::NoError && status == 200) item = ParseAppcast(reply->readAll());
    if (!item) {
      present(Outcome::Failed, {}, inBackground);
    } else if (IsNewer(item->version, QCoreApplication::applicationVersion())) {
      present(Outcome::NewerAvailable, *item, inBackground);
    } else {
      present(Outcome::UpToDate, *item, inBackground);
    }
  });
}

void UpdaterPlugin::present(Outcome outcome, const AppcastItem& item, bool inBackground) {
  if (m_presenter) {
    m_presenter(outcome, item, inBackground);
    return;
  }
  if (inBackground && outcome != Outcome::NewerAvailable) return;
  QWidget* parent = m_window ? m_window() : nullptr;
  auto* box = new QMessageBox(parent);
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
