#include "services/workspace_creation.h"

#include <QDateTime>
#include <QJsonObject>

#include <supabase/auth.h>
#include <supabase/client.h>
#include <supabase/storage.h>

#include "services/account/invite_code.h"
#include "services/account/profile_service.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/backend/public_image_upload.h"
#include "services/backend/service_errors.h"
#include "services/records/message_template_service.h"
#include "services/records/records_gateway.h"
#include "services/templates/template_applier.h"
#include "services/workspace/team_service.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

namespace {

const QString kClientSystemCode = QStringLiteral("CLIENTE_PADRAO");

using Hook = std::function<void(WorkspaceCreation::Step)>;

// One avatar per user, overwritten by each run.
QCoro::Task<std::optional<QString>> uploadAvatar(QPointer<supabase::Client> client, Hook enter, QString userId,
                                                 std::optional<QByteArray> avatar) {
  if (!avatar) co_return std::nullopt;
  enter(WorkspaceCreation::Step::Avatar);
  const QString bucket = QStringLiteral("avatars");
  const QString path = userId + QStringLiteral("/avatar.png");
  const auto requiredClient = requireClient(client);
  const auto png = requireUploadPng(*avatar);
  co_return co_await uploadPublicPng(requiredClient, bucket, path, png);
}

QCoro::Task<void> writeProfile(QPointer<supabase::Client> client, Hook enter, QString userId, QString fullName,
                               std::optional<QString> avatarUrl) {
  enter(WorkspaceCreation::Step::Profile);
  ProfileService profiles(requireClient(client));
  // Built outside the co_await: GCC 12 trips over brace-initialised literals inside one.
  const QJsonObject columns{{QStringLiteral("full_name"), fullName},
                            {QStringLiteral("avatar_url"), avatarUrl ? QJsonValue(*avatarUrl) : QJsonValue()},
                            {QStringLiteral("onboarding_completed"), true}};
  co_await profiles.upsertProfile(userId, columns);
}

}  // namespace

WorkspaceCreation::WorkspaceCreation(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

QString WorkspaceCreation::requireUser() {
  supabase::Client* client = requireClient(m_client);
  const auto user = client->auth().user();
  if (!user || user->id.isEmpty()) throw AppError::notSignedIn();
  if (user->id != m_userId) {
    // Progress belongs to the user who made it.
    m_progress = std::make_shared<Progress>();
    m_userId = user->id;
  }
  return m_userId;
}

QCoro::Task<QString> WorkspaceCreation::run(std::optional<ProfileInput> profile, QString companyName,
                                            std::optional<QByteArray> logo,
                                            std::optional<templates::WorkspaceTemplate> workspaceTemplate) {
  QPointer<WorkspaceCreation> self(this);
  const QString name = companyName.trimmed();
  if (name.isEmpty())
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Informe o nome da empresa para continuar."));
  const QString userId = requireUser();
  const QPointer<supabase::Client> client = m_client;
  const auto progress = m_progress;
  const Hook enter = [hook = m_hook](Step step) {
    if (hook) hook(step);
  };

  if (profile) {
    const std::optional<QString> avatarUrl = co_await uploadAvatar(client, enter, userId, profile->avatar);
    const QString trimmed = profile->fullName.trimmed();
    const QString fullName = trimmed.isEmpty() ? QStringLiteral("Usuário") : trimmed;
    co_await writeProfile(client, enter, userId, fullName, avatarUrl);
  }

  // A changed logo gets an object of its own: the old one may be another workspace's.
  Progress& p = *progress;
  std::optional<QString> logoUrl = p.logoUrl.isEmpty() ? std::nullopt : std::optional(p.logoUrl);
  bool logoChanged = false;
  if (logo && *logo != p.logoSource) {
    enter(Step::Logo);
    const QString path = QStringLiteral("%1/logos/%2.png").arg(userId).arg(QDateTime::currentMSecsSinceEpoch());
    const QString bucket = QStringLiteral("company-logos");
    const auto requiredClient = requireClient(client);
    const auto png = requireUploadPng(*logo);
    logoUrl = co_await uploadPublicPng(requiredClient, bucket, path, png);
    p.logoUrl = *logoUrl;
    p.logoSource = *logo;
    logoChanged = true;
  }

  enter(Step::Workspace);
  if (p.workspaceId.isEmpty()) {
    WorkspaceGateway workspaces(requireClient(client));
    // Keyed for the whole run: retried after a lost answer, it finds the workspace it made.
    if (p.workspaceKey.isEmpty()) p.workspaceKey = backend::newCreateKey();
    p.workspaceId = co_await workspaces.insertWorkspace(userId, name, logoUrl, p.workspaceKey);
    p.workspaceName = name;
  } else if (name != p.workspaceName || logoChanged) {
    // Resuming: bring the workspace made by the failed run up to the user's current choices.
    WorkspaceChange change;
    change.name = name;
    change.logoUrl.emplace(logoUrl);
    WorkspaceGateway workspaces(requireClient(client));
    co_await workspaces.updateWorkspace(p.workspaceId, change);
    p.workspaceName = name;
  }
  const QString workspaceId = p.workspaceId;

  if (!p.membershipDone) {
    enter(Step::Membership);
    // The backend's trigger already made this row; the insert stays as the documented call
    // and is skipped there without error.
    TeamService team(requireClient(client));
    const QString owner = QStringLiteral("owner");
    co_await team.addMember(workspaceId, userId, owner);
    p.membershipDone = true;
  }

  const bool applyTemplate = workspaceTemplate && !workspaceTemplate->isBlank();
  bool templateHasClient = false;
  if (applyTemplate)
    for (const templates::TemplateEntityDef& entity : workspaceTemplate->entities)
      templateHasClient = templateHasClient || entity.isClientEntity;

  if (!p.clientTypeDone && !templateHasClient) {
    enter(Step::ClientType);
    RecordsGateway records(requireClient(client));
    // A failed run may have made it already; the backend allows only one per workspace. A
    // read that fails stops the run rather than counting as "none".
    if (!co_await records.getTemplateBySystemCode(workspaceId, kClientSystemCode))
      co_await records.createDefaultClientEntity(workspaceId);
    p.clientTypeDone = true;
  }

  if (applyTemplate && !p.templateDone) {
    enter(Step::Template);
    // A failed apply writes nothing (one server transaction), so a retry runs it whole again.
    templates::TemplateApplier applier(requireClient(client));
    const templates::WorkspaceTemplate chosen = *workspaceTemplate;
    if (p.templateKey.isEmpty()) p.templateKey = backend::newCreateKey();
    co_await applier.apply(chosen, workspaceId, std::nullopt, p.templateKey);
    p.templateDone = true;
  }

  if (!p.templatesDone) {
    enter(Step::MessageTemplates);
    MessageTemplateService messages(requireClient(client));
    co_await messages.seedDefaultTemplates(workspaceId);
    p.templatesDone = true;
  }

  // Done: a further run creates a further workspace.
  const QString done = workspaceId;
  if (self) m_progress = std::make_shared<Progress>();
  co_return done;
}

QCoro::Task<QString> WorkspaceCreation::joinAsNewUser(ProfileInput profile, QString code) {
  const QPointer<supabase::Client> client = m_client;
  const QString userId = requireUser();
  const Hook enter = [hook = m_hook](Step step) {
    if (hook) hook(step);
  };
  const std::optional<QString> avatarUrl = co_await uploadAvatar(client, enter, userId, profile.avatar);
  // Blanks alone are no name: they get the finishing path's "Usuário", not a blank profile.
  const QString trimmed = profile.fullName.trimmed();
  const QString fullName = profile.fullName.isEmpty() ? QStringLiteral("Novo Usuário")
                           : trimmed.isEmpty()        ? QStringLiteral("Usuário")
                                                      : trimmed;
  co_await writeProfile(client, enter, userId, fullName, avatarUrl);
  co_return co_await joinWorkspaceByCode(client, code);
}

}  // namespace brivanta
