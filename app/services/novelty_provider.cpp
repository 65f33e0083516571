/*
 * Compares the running version's text with the one stored at an earlier run and raises a flag when
 * they differ. load makes that decision once per object, and markWhatsNewShown later lowers the
 * flag and stores the current version, which ends the news for following starts. Storage goes
 * through the Store interface, whose default version here wraps QSettings. The list of news is
 * fixed text, independent of that comparison.
 */
#include "services/novelty_provider.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>

#include <memory>
#include <stdexcept>

#include "services/update_checker.h"
#include "theme/icon_map.h"

namespace brivanta {

namespace {

// Without a file name, QSettings takes its location from the organisation and application names
// set on QCoreApplication.
std::unique_ptr<QSettings> openSettings(const QString& file) {
  if (file.isEmpty()) return std::make_unique<QSettings>();
  return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

// QSettings reports trouble through status() and does not throw, so this turns it into the
// exceptions that Store promises.
void throwOnStatus(const QSettings& settings) {
  switch (settings.status()) {
    case QSettings::NoError:
      return;
    case QSettings::AccessError:
      throw std::runtime_error("preferences not accessible");
    case QSettings::FormatError:
      throw std::runtime_error("preferences unreadable");
  }
}

class SettingsStore : public NoveltyProvider::Store {
 public:
  explicit SettingsStore(QString file) : m_file(std::move(file)) {}
  std::optional<QString> read() override {
    const auto settings = openSettings(m_file);
    // Checked before the value is looked up: otherwise an unreadable file would pass for a first
    // run, and load would write the current version.
    throwOnStatus(*settings);
    const QVariant value = settings->value(QLatin1String(NoveltyProvider::kLastVersionKey));
    if (!value.isValid()) return std::nullopt;
    return value.toString();
  }
  void write(const QString& version) override {
    const auto settings = openSettings(m_file);
    settings->setValue(QLatin1String(NoveltyProvider::kLastVersionKey), version);
    // setValue only changes the value in memory; sync writes it out, so the status check after it
    // can see a failed write.
    settings->sync();
    throwOnStatus(*settings);
  }

 private:
  QString m_file;
};

using theme::IconMap::iconNameToData;

}  // namespace

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. Any version change brings up this list, whether or not its entries were edited.
const QList<WhatsNewEntry>& whatsNewEntries() {
  static const QList<WhatsNewEntry> entries = {
      {iconNameToData(QStringLiteral("send")), QStringLiteral("Modelos de Mensagem"),
       QStringLiteral("Crie mensagens prontas de WhatsApp e e-mail com variáveis que se preenchem sozinhas "
                      "({{cliente.nome}}, {{documento.numero}}, {{documento.total}}…) e dispare direto da aba "
                      "Mensagens do cliente. Já vem com 3 modelos prontos.")},
      {iconNameToData(QStringLiteral("hub")), QStringLiteral("Kanban de Atendimentos"),
       QStringLiteral("Acompanhe os atendimentos em quadro (colunas = etapas do fluxo, lanes = status) direto em "
                      "Fluxo de Trabalho, alternando entre Lista e Kanban.")},
      {iconNameToData(QStringLiteral("category")), QStringLiteral("Templates aditivos"),
       QStringLiteral("Adicione páginas de outros modelos ao seu workspace sem perder nada do que já foi "
                      "configurado, em vez de trocar o modelo inteiro.")},
      {iconNameToData(QStringLiteral("people")), QStringLiteral("Painel do Cliente"),
       QStringLiteral("Financeiro, Atendimentos, Eventos, Notas e Mensagens de cada cliente reunidos num painel "
                      "lateral com abas.")},
  };
  return entries;
}

std::shared_ptr<NoveltyProvider::Store> NoveltyProvider::preferenceStore(const QString& settingsFile) {
  return std::make_shared<SettingsStore>(settingsFile);
}

NoveltyProvider::NoveltyProvider(QObject* parent, std::shared_ptr<Store> store, VersionSource version)
    : QObject(parent), m_store(store ? std::move(store) : preferenceStore()), m_version(std::move(version)) {}

QString NoveltyProvider::currentVersion() const {
  if (m_version) return m_version();
  return UpdateChecker::installedVersionText(QCoreApplication::applicationVersion());
}

// Nothing is awaited inside, so the decision is complete when the call returns.
QCoro::Task<void> NoveltyProvider::load() {
  if (m_loaded) co_return;
  try {
    const QString version = currentVersion();
    const std::optional<QString> stored = m_store->read();
    if (!stored) m_store->write(version);  // first run: nothing new to tell
    else if (*stored != version) m_hasNews = true;
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("NoveltyProvider.load: ") + QString::fromUtf8(e.what());
  }
  // Set after a failure too: listeners are told that loading ended, without news, and this run
  // does not try again.
  m_loaded = true;
  emit changed();
}

QCoro::Task<void> NoveltyProvider::markWhatsNewShown() {
  if (!m_hasNews) co_return;
  // Cleared before the signal and the write, so listeners already read false and a repeated call
  // returns at once.
  m_hasNews = false;
  emit changed();
  try {
    m_store->write(currentVersion());
  } catch (const std::exception& e) {
    // The flag stays cleared for this run; the news show again at the next start.
    qWarning().noquote() << QStringLiteral("NoveltyProvider.markWhatsNewShown: ") + QString::fromUtf8(e.what());
  }
}

}  // namespace brivanta
