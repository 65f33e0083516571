#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

namespace supabase {
class Client;
}

namespace brivanta {
class AppServices;

// One table of one workspace that could not be read; the export holds null under its key.
struct ExportFailure {
  QString workspaceId;
  QString workspaceName;
  QString table;
  QString error;
};

// The personal-data export document, keys kept in the order they are written.
struct DataExport {
  using Members = QList<QPair<QString, QJsonValue>>;

  Members document;                // exported_at, format_version, account, profile, owned_workspaces,
                                   // failed_tables, note
  QList<Members> ownedWorkspaces;  // "workspace" then one key per table, in order
  QList<ExportFailure> failures;   // also listed in the document under "failed_tables"

  bool isComplete() const { return failures.isEmpty(); }
  QJsonValue value(const QString& key) const;
  // Indented JSON text with the keys in document order (workspace objects included).
  QByteArray toJson() const;
  // "financial_transactions (Oficina), tags (Oficina)": for the message to the user.
  QString failureSummary() const;
};

// Builds the export the data-protection law gives a user a right to: the account, the profile
// and every workspace the user owns with the rows of its tables. Every read pages past the
// server's row cap. A table that cannot be read is listed as failed instead of passing for empty.
class DataExportService {
 public:
  // The workspace tables exported, in document order.
  static const QStringList& workspaceTables();
  static QString note();

  // Throws AppError "Usuário não autenticado." without a signed-in user, and the error of the
  // read when the profile or the workspace list cannot be read.
  // `readTable` reads one table of one workspace; selectByWorkspace when empty.
  using TableReader = std::function<QCoro::Task<QJsonArray>(supabase::Client&, QString table, QString workspaceId)>;
  static QCoro::Task<DataExport> buildExport(supabase::Client& client, TableReader readTable = {});
  // The same over the backend client of `services`; throws AppError NotSignedIn without one.
  static QCoro::Task<DataExport> buildExport(const AppServices* services);

  // Every row of `table` whose workspace_id is `workspaceId`, paging until a short page.
  // Throws the read's error.
  static QCoro::Task<QJsonArray> selectByWorkspace(supabase::Client& client, QString table, QString workspaceId);
};

}  // namespace brivanta
