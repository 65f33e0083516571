/*
 * Gathers the signed-in user's account, profile and owned workspaces into one ordered document and
 * writes it as indented JSON. The profile and the workspace list are read first, and an error
 * there ends the export; each workspace's tables are then read one after the other, and an error
 * there becomes a null entry plus an ExportFailure. The workspaces are held twice: as plain
 * objects inside the document, for lookups, and as ordered members, for the text. The writers call
 * each other recursively; each starts where its caller stopped, so the caller indents the first
 * line and the writer the closing one.
 */
#include "services/data_export_service.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>

#include <supabase/auth.h>
#include <supabase/backend_error.h>
#include <supabase/client.h>

#include "models/json_read.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/account/profile_service.h"
#include "services/records/records_gateway_internal.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

namespace {

QByteArray indent(int level) { return QByteArray(level * 2, ' '); }

// A plain JSON value written with two-space indentation at `level` (the toolkit's own writer
// indents by four). Object keys come out sorted, as QJsonObject holds them.
QByteArray valueText(const QJsonValue& v, int level) {
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    // Without this return an empty object would be spread over two lines.
    if (o.isEmpty()) return "{}";
    QByteArray out = "{\n";
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
      out += indent(level + 1) + json::quoted(it.key()) + ": " + valueText(it.value(), level + 1);
      // Looking one entry ahead decides the comma, since JSON allows none after the last entry.
      out += std::next(it) != o.constEnd() ? ",\n" : "\n";
    }
    return out + indent(level) + "}";
  }
  if (v.isArray()) {
    const QJsonArray a = v.toArray();
    if (a.isEmpty()) return "[]";
    QByteArray out = "[\n";
    for (qsizetype i = 0; i < a.size(); ++i) {
      out += indent(level + 1) + valueText(a.at(i), level + 1);
      out += i + 1 < a.size() ? ",\n" : "\n";
    }
    return out + indent(level) + "]";
  }
  // QJsonDocument holds an array or an object, so a single value is wrapped in an array and the
  // brackets are cut off again: 5 becomes [5], three bytes long, and mid(1, 1) leaves 5. Strings
  // get their escaping this way too.
  QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  return a.mid(1, a.size() - 2);
}

// Ordered members; values that are themselves ordered members go through `nested`.
QByteArray membersText(const DataExport::Members& members, int level,
                       const QHash<QString, QList<DataExport::Members>>& nestedArrays) {
  QByteArray out = "{\n";
  for (int i = 0; i < members.size(); ++i) {
    const auto& [key, value] = members[i];
    out += indent(level + 1) + json::quoted(key) + ": ";
    const auto nested = nestedArrays.constFind(key);
    // A key found in nestedArrays is printed from there and its value in members is ignored; this
    // is how the ordered workspaces replace the sorted objects.
    if (nested != nestedArrays.constEnd()) {
      if (nested->isEmpty()) {
        out += "[]";
      } else {
        out += "[\n";
        for (int j = 0; j < nested->size(); ++j) {
          // The empty map ends the replacement here: inside a nested entry every key prints its
          // own value.
          out += indent(level + 2) + membersText(nested->at(j), level + 2, {});
          out += j + 1 < nested->size() ? ",\n" : "\n";
        }
        out += indent(level + 1) + "]";
      }
    } else {
      out += valueText(value, level + 1);
    }
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  out += indent(level) + "}";
  return out;
}

}  // namespace

// The export copies every workspace table as stored, the records tables among them: it reads
// rows whole and by table, which is the one thing the records gateway is not for.
const QStringList& DataExportService::workspaceTables() {
  // Each name serves three times: as the table to read, as the key among the workspace's members
  // and as the table named in a failure.
  static const QStringList tables{QStringLiteral("company_profiles"),
                                  QStringLiteral("financial_accounts"),
                                  QStringLiteral("financial_categories"),
                                  QStringLiteral("financial_subcategories"),
                                  QStringLiteral("financial_transactions"),
                                  QStringLiteral("custom_entities"),
                                  QStringLiteral("entity_instances"),
                                  QStringLiteral("tags"),
                                  QStringLiteral("workflows"),
                                  QStringLiteral("workflow_executions"),
                                  QStringLiteral("calendar_events"),
                                  QStringLiteral("calendar_tasks"),
                                  QStringLiteral("stock_entries"),
                                  QStringLiteral("workspace_fees")};
  return tables;
}

QString DataExportService::note() {
  return QStringLiteral(
      "Exportação de dados pessoais (LGPD). Inclui o perfil e os workspaces dos quais você é "
      "dono. Workspaces em que você é apenas membro não estão incluídos.");
}

// The table and the id are taken by value so that they live in the coroutine while it is
// suspended. The client is only referenced and must outlive the read.
QCoro::Task<QJsonArray> DataExportService::selectByWorkspace(supabase::Client& client, QString table,
                                                              QString workspaceId) {
  co_return co_await client.from(table)
      .select(QStringLiteral("*"))
      .eq(QStringLiteral("workspace_id"), workspaceId)
      .selectAll(QStringLiteral("id"));
}

// This overload is a plain function, not a coroutine: a missing client throws at the call itself,
// while the errors of the other overload surface when its task is awaited.
QCoro::Task<DataExport> DataExportService::buildExport(const AppServices* services) {
  supabase::Client* client = services ? services->backend() : nullptr;
  if (!client) throw AppError::notSignedIn();
  return buildExport(*client);
}

QCoro::Task<DataExport> DataExportService::buildExport(supabase::Client& client, TableReader readTable) {
  if (!readTable) readTable = &DataExportService::selectByWorkspace;
  const auto user = client.auth().user();
  if (!user || user->isNull()) throw AppError::notSignedIn();

  const QJsonValue profile = co_await ProfileService(&client).getProfileRow(user->id);
  WorkspaceGateway gateway(&client);
  const QJsonArray workspaces = co_await gateway.ownedWorkspaceRows(user->id);

  DataExport result;
  QList<DataExport::Members> owned;
  for (const QJsonValue& row : workspaces) {
    const QJsonValue id = row.toObject().value(QStringLiteral("id"));
    // The id is what filters every table, so a workspace without a text id stops the whole export
    // instead of producing one failure per table.
    if (!id.isString()) {
      throw supabase::BackendError(0, QStringLiteral("invalid_workspace"),
                                   QStringLiteral("Workspace com identificador inválido."));
    }
    const QString workspaceId = id.toString();
    DataExport::Members members{{QStringLiteral("workspace"), row}};
    for (const QString& table : workspaceTables()) {
      // The try encloses a single read, so one failure costs one table: when tags fails, workflows
      // is still read next.
      try {
        QJsonArray rows = co_await readTable(client, table, workspaceId);
        members.append({table, std::move(rows)});
      } catch (const std::exception& e) {
        // Not an empty list: the reader must see that these rows are missing, not absent.
        const QString error = gateway::errorText(e);
        qWarning().noquote() << "[DataExportService] failed to read" << table << "of" << workspaceId << ":" << error;
        members.append({table, QJsonValue(QJsonValue::Null)});
        // The workspace name is carried for failureSummary; the failed_tables entries built below
        // leave it out.
        result.failures.append({workspaceId, row.toObject().value(QStringLiteral("name")).toString(), table, error});
      }
    }
    owned.append(members);
  }

  QJsonArray failed;
  for (const ExportFailure& f : result.failures) {
    failed.append(QJsonObject{{QStringLiteral("workspace_id"), f.workspaceId},
                              {QStringLiteral("table"), f.table},
                              {QStringLiteral("error"), f.error}});
  }
  // Turning the members into a QJsonObject sorts their keys, so this copy serves value() but
  // cannot supply the ordered text.
  QJsonArray ownedJson;
  for (const auto& members : owned) {
    QJsonObject o;
    for (const auto& [key, value] : members) o.insert(key, value);
    ownedJson.append(o);
  }

  // The order of this list is the order in the written file. The time is taken after all reads
  // have ended, and a profile that is not an object is stored as null.
  result.document = {
      {QStringLiteral("exported_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
      {QStringLiteral("format_version"), 1},
      {QStringLiteral("account"),
       QJsonObject{{QStringLiteral("id"), user->id},
                   {QStringLiteral("email"), user->email},
                   {QStringLiteral("created_at"), user->json.value(QStringLiteral("created_at"))},
                   {QStringLiteral("metadata"), user->userMetadata}}},
      {QStringLiteral("profile"), profile.isObject() ? profile : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("owned_workspaces"), ownedJson},
      {QStringLiteral("failed_tables"), failed},
      {QStringLiteral("note"), note()},
  };
  // toJson prints the workspaces from this list, not from the document, so a change made to only
  // one of the two would make value() and the text disagree.
  result.ownedWorkspaces = owned;
  co_return result;
}

// Undefined marks a key that is not there, as distinct from a key that holds null, such as a
// missing profile.
QJsonValue DataExport::value(const QString& key) const {
  for (const auto& [k, v] : document) {
    if (k == key) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

QByteArray DataExport::toJson() const {
  return membersText(document, 0, {{QStringLiteral("owned_workspaces"), ownedWorkspaces}}) + "\n";
}

// The workspace id stands in when the name is empty, so each entry still says where the table
// belongs.
QString DataExport::failureSummary() const {
  QStringList parts;
  for (const ExportFailure& f : failures) {
    parts << f.table + QStringLiteral(" (") + (f.workspaceName.isEmpty() ? f.workspaceId : f.workspaceName) +
                 QLatin1Char(')');
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace brivanta
