/*
 * Drives the setup of a workspace: it keeps the typed names, the picked images, the template and
 * the current step, and turns them into a creation or a join request. Setting the step, template,
 * an image or the busy flag emits `changed`; setting a name does not. finish() and join() raise
 * the busy flag, await the service, lower it and then emit either `completed` with the workspace's
 * id or an error `notice`. Each coroutine holds a QPointer to the state and gives up if the state
 * is gone when the wait ends.
 */
#include "screens/workspace_setup_state.h"

#include <QFile>

#include "engine/native_services.h"
#include "services/account/invite_code.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/registry_lookups.h"
#include "services/workspace_creation.h"
#include "utils/image_upload.h"

namespace brivanta::screens {

namespace {
const QString kCompanyMissing = QStringLiteral("Informe o nome da empresa para continuar.");
}  // namespace

WorkspaceSetupState::WorkspaceSetupState(Mode mode, AppServices* services, QObject* parent)
    : QObject(parent),
      m_mode(mode),
      m_services(services),
      m_creation(AppServices::create<WorkspaceCreation>(services, this)),
      m_picker([] { return engine::FileSelector::openImage(); }) {}

void WorkspaceSetupState::setStep(int step) {
  // Clamped to the steps of this mode: a creation has three, so 5 becomes 2 and -1 becomes 0.
  m_step = qBound(0, step, stepCount() - 1);
  emit changed();
}

// Only answers where to go; the step itself changes when setStep() is called.
int WorkspaceSetupState::nextStep() {
  if (m_step >= stepCount() - 1) return -1;
  // The creation checks the name on its first step; the wizard only when finishing.
  if (m_mode == Mode::Creation && m_step == 0 && m_companyName.trimmed().isEmpty()) {
    emit notice(kCompanyMissing, false);
    return -1;
  }
  return m_step + 1;
}

QString WorkspaceSetupState::summaryName() const {
  const QString name = m_fullName.trimmed();
  return name.isEmpty() ? QStringLiteral("Não informado") : name;
}

QString WorkspaceSetupState::summaryCompany() const {
  const QString name = m_companyName.trimmed();
  return name.isEmpty() ? QStringLiteral("Não informado") : name;
}

QString WorkspaceSetupState::summaryTemplate() const {
  // No choice at all and the blank template read the same.
  if (!m_template || m_template->isBlank()) return QStringLiteral("Início em branco");
  return m_template->name;
}

void WorkspaceSetupState::setChosenTemplate(std::optional<templates::WorkspaceTemplate> chosen) {
  m_template = std::move(chosen);
  emit changed();
}

void WorkspaceSetupState::setBusy(bool busy) {
  m_busy = busy;
  emit changed();
}

QCoro::Task<void> WorkspaceSetupState::pickImage(bool avatar) {
  QPointer<WorkspaceSetupState> self(this);
  std::optional<QString> path;
  try {
    const auto picker = m_picker;  // outlives the state if it goes mid-pick
    path = co_await picker();
  } catch (const AppError& e) {
    if (self) emit notice(QStringLiteral("Não foi possível abrir a imagem: %1").arg(errorText(e)), true);
    co_return;
  }
  // Cancelling keeps the image picked before.
  if (!self || !path) co_return;
  QFile file(*path);
  // A file that cannot be opened and one that yields no PNG both end as an empty result and share
  // one message.
  const std::optional<QByteArray> png = file.open(QIODevice::ReadOnly) ? toUploadPng(file.readAll()) : std::nullopt;
  if (!png) {
    emit notice(QStringLiteral("O arquivo escolhido não é uma imagem válida."), true);
    co_return;
  }
  (avatar ? m_avatar : m_logo) = *png;
  emit changed();
}

QCoro::Task<void> WorkspaceSetupState::finish() {
  if (m_busy) co_return;
  // The wizard's nextStep() lets an empty company name pass, so it is caught here, before anything
  // is sent.
  if (m_companyName.trimmed().isEmpty()) {
    emit notice(kCompanyMissing, false);
    co_return;
  }
  QPointer<WorkspaceSetupState> self(this);
  setBusy(true);
  const bool onboarding = m_mode == Mode::Onboarding;
  std::optional<ProfileInput> profile;
  // Stays empty for a further workspace, whose steps ask for no profile.
  if (onboarding) profile = ProfileInput{m_fullName, m_avatar};
  try {
    const std::optional<templates::WorkspaceTemplate> chosen = m_template;
    const QString id = co_await m_creation->run(profile, m_companyName, m_logo, chosen);
    if (!self) co_return;
    // Lowered before `completed`, so its receivers find the state idle.
    setBusy(false);
    emit completed(id);
  } catch (const AppError& e) {
    if (!self) co_return;
    setBusy(false);
    emit notice((onboarding ? QStringLiteral("Erro ao configurar: ") : QStringLiteral("Erro ao criar workspace: ")) +
                    e.message(),
                true);
  }
}

QCoro::Task<void> WorkspaceSetupState::join(QString code) {
  if (code.isEmpty()) co_return;
  QPointer<WorkspaceSetupState> self(this);
  setBusy(true);
  try {
    QString id;
    if (m_mode == Mode::Onboarding) {
      // Named first: GCC 12 destroys an aggregate temporary of a co_await statement twice.
      const ProfileInput profile{m_fullName, m_avatar};
      id = co_await m_creation->joinAsNewUser(profile, code);
    } else {
      const auto raw = m_services.data();
      id = co_await joinWorkspaceByCode(raw, code);
    }
    if (!self) co_return;
    setBusy(false);
    emit completed(id);
  } catch (...) {
    // Any exception type ends here, not only AppError. The message is made before the check
    // because it needs no member of the state.
    const QString message = friendlyInviteJoinError(std::current_exception());
    if (!self) co_return;
    setBusy(false);
    emit notice(message, true);
  }
}

}  // namespace brivanta::screens
