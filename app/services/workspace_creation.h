#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "services/templates/template_definition.h"

namespace supabase {
class Client;
}

namespace brivanta {

// What the first-run wizard adds to a creation or a join: the user's name and picture.
struct ProfileInput {
  QString fullName;  // as typed
  std::optional<QByteArray> avatar;
};

// Creates a workspace with everything a new one needs (owner membership, the client record
// type or the chosen template's, the default message templates), and for the first-run wizard the user's profile.
// It keeps its progress: after a failure the next run resumes on the workspace already made
// (renaming it or changing its logo if the user did) instead of inserting another one.
class WorkspaceCreation : public QObject {
  Q_OBJECT
 public:
  enum class Step { Avatar, Profile, Logo, Workspace, Membership, ClientType, Template, MessageTemplates };

  explicit WorkspaceCreation(supabase::Client* client, QObject* parent = nullptr);

  // Runs or resumes the sequence; gives the workspace id. With `profile`, the profile is
  // written first and marked onboarded. Images are picked files; they are stored as PNG.
  // A template with record types is applied to the new workspace; its own client record type
  // then stands in for the default one. Failures are AppError.
  QCoro::Task<QString> run(std::optional<ProfileInput> profile, QString companyName, std::optional<QByteArray> logo,
                           std::optional<templates::WorkspaceTemplate> workspaceTemplate = std::nullopt);

  // The wizard's join: stores the picture, marks the profile onboarded (before the code is
  // sent) and joins; gives the joined workspace's id.
  QCoro::Task<QString> joinAsNewUser(ProfileInput profile, QString code);

  // The workspace of a run that failed after making it; empty otherwise.
  QString workspaceId() const { return m_progress->workspaceId; }

  // Called before each step runs; a test throws from it to fail that step.
  void setStepHook(std::function<void(Step)> hook) { m_hook = std::move(hook); }

 private:
  QString requireUser();

  QPointer<supabase::Client> m_client;
  std::function<void(Step)> m_hook;

  // How far the current workspace got.
  struct Progress {
    QString workspaceId;
    QString workspaceName;
    QString logoUrl;
    QByteArray logoSource;  // the picked bytes behind logoUrl
    bool membershipDone = false;
    bool clientTypeDone = false;
    bool templateDone = false;
    QString workspaceKey;  // the workspace's create key, the same when the run is retried
    QString templateKey;   // the template apply's key, likewise
    bool templatesDone = false;
  };
  QString m_userId;
  // Shared with a running sequence, which must not reach into a destroyed owner.
  std::shared_ptr<Progress> m_progress = std::make_shared<Progress>();
};

}  // namespace brivanta
