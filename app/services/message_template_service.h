#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace supabase {
class Client;
}

namespace brivanta {

// The gateway to `message_templates`. Failures reach the caller as AppError.
class MessageTemplateService : public QObject {
  Q_OBJECT
 public:
  explicit MessageTemplateService(supabase::Client* client, QObject* parent = nullptr);

  // The three starting templates of a new workspace, in one insert.
  QCoro::Task<void> seedDefaultTemplates(QString workspaceId);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
