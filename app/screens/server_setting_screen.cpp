/*
 * Builds the page where a server address and key are typed, and hands both to ServerSettingState
 * to be checked and saved. Its changed signal drives the button and, after a successful save, the
 * apply callback; its failed signal becomes a snack bar and the page stays open for another try.
 */
#include "screens/server_setting_screen.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>

#include "screens/server_setting_state.h"
#include "theme/app_icons.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace brivanta::screens {

using widgets::AppButton;
using widgets::InputField;

// An empty applySaved is replaced by restartApp, so m_applySaved can be called without a test;
// calling an empty std::function would throw.
ServerSettingScreen::ServerSettingScreen(const BackendAddress& current, std::function<void()> applySaved,
                                         QWidget* parent)
    : AuthPage(QStringLiteral("Servidor"), parent),
      m_state(new ServerSettingState(this)),
      m_applySaved(applySaved ? std::move(applySaved) : std::function<void()>(&ServerSettingScreen::restartApp)) {
  setObjectName(QStringLiteral("ServerSettingScreen"));
  connect(this, &AuthPage::backRequested, this, [this] {
    if (auto* nav = widgets::Navigator::of(this); nav && nav->canPop(this)) nav->pop();
  });
  addBadge(theme::icons::kSettings);
  addHeadline(QStringLiteral("Servidor"));
  addText(QStringLiteral("O endereço e a chave pública do servidor que guarda os dados da sua empresa. ") +
          localBackendAdvice() +
          QStringLiteral(" Ele aponta o Brivanta para si mesmo, a menos que um servidor tenha sido salvo aqui."))
      ->setObjectName(QStringLiteral("serverSettingText"));
  column()->addSpacing(8);
  m_url = new InputField(QStringLiteral("Endereço do servidor"), this);
  m_url->setObjectName(QStringLiteral("serverUrlField"));
  m_url->setText(current.url.toString());
  // This is the same normalisation that checkAndSave applies, so text accepted here also gives a
  // valid address there.
  m_url->setValidator([](const QString& t) {
    return normalisedServerUrl(t).isValid() ? QString()
                                            : QStringLiteral("Informe um endereço como https://servidor.exemplo.com.br");
  });
  column()->addWidget(m_url);
  m_key = new InputField(QStringLiteral("Chave pública"), this);
  m_key->setObjectName(QStringLiteral("serverKeyField"));
  m_key->setText(current.key);
  // A key of spaces alone counts as empty, matching the trimming done before the check.
  m_key->setValidator(
      [](const QString& t) { return t.trimmed().isEmpty() ? QStringLiteral("Informe a chave pública do servidor.") : QString(); });
  column()->addWidget(m_key);
  m_save = new AppButton(QStringLiteral("Verificar e salvar"), AppButton::Variant::Filled, this);
  m_save->setObjectName(QStringLiteral("saveServerButton"));
  column()->addWidget(m_save);
  setFocusProxy(m_url);

  connect(m_url, &InputField::submitted, this, [this] { m_key->lineEdit()->setFocus(); });
  connect(m_key, &InputField::submitted, this, &ServerSettingScreen::save);
  connect(m_save, &QAbstractButton::clicked, this, &ServerSettingScreen::save);
  connect(m_state, &ServerSettingState::changed, this, [this] {
    m_save->setBusy(m_state->busy());
    if (m_state->saved()) m_applySaved();
  });
  connect(m_state, &ServerSettingState::failed, this,
          [this](const QString& message) { widgets::showErrorSnackBar(this, message); });
}

void ServerSettingScreen::save() {
  // Both fields are validated before either result is tested, so two wrong fields show both errors
  // at once; joining the calls with && would skip the second.
  const bool urlOk = m_url->validate();
  const bool keyOk = m_key->validate();
  if (!urlOk || !keyOk || m_state->busy()) return;
  m_state->checkAndSave(m_url->text(), m_key->text());
}

// The new process is detached so that it outlives this one. It gets no arguments, so options given
// to the current run are not carried over.
void ServerSettingScreen::restartApp() {
  // The saved setting is in this process's environment now, which the new one inherits.
  QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
  QCoreApplication::quit();
}

}  // namespace brivanta::screens
