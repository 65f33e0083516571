// Record list benchmark: the record gateway's getInstancesForTemplate for a document type of
// N records with a client field (labels with client names), beside a bare `select *` of the
// same rows in the same order, paged by key through the 1000-row cap as the gateway pages,
// measured in the same run against the same backend. N comes from the arguments (default
// 1,000, 10,000 and 100,000, one type each). Prints wall time and request count of each, and
// how the gateway's time grows from 10,000 to 100,000 records.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "bench_stats.h"
#include "models/custom_entity.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "services/records/records_gateway.h"

using namespace brivanta;
using namespace records_testing;

namespace {

// Documents are dealt to clients in turn by i % clients.size(), so with all 250 clients in place
// document 250 goes back to the first one, and a run of 1,000 documents gives each client four.
constexpr int kClients = 250;

}  // namespace

// Returns 2 when the backend settings are missing, 1 when something throws or a read comes back
// with the wrong number of rows, and 0 otherwise. The client type and its records are made once
// and shared by all sizes; each size then adds its own document type, seeds it and times both
// reads on it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_record_list: " << backend.missing << "\n";
    return 2;
  }

  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString workspaceId = createWorkspace(*client, userId, QStringLiteral("Bench"));
    RecordsGateway service(client.get());

    const qint64 clientType = wait(service.createDefaultClientEntity(workspaceId));
    // Values go by position: the client's name first, then five left empty.
    QJsonArray clientRows;
    for (int i = 0; i < kClients; ++i)
      clientRows.append(QJsonObject{
          {QStringLiteral("workspace_id"), workspaceId},
          {QStringLiteral("template_id"), clientType},
          {QStringLiteral("field_values"),
           QJsonArray{QStringLiteral("Cliente %1").arg(i), QString(), QString(), QString(), QString(), QString()}}});
    // The returned rows carry the ids the backend gave, which the documents below need for their
    // links.
    const QJsonArray clients =
        insertInPages(*client, QStringLiteral("entity_instances"), clientRows, QStringLiteral("id"));

    std::map<int, double> gatewayBySize;
    // Turns false at the first size whose reads miss rows and stays false. The figures are still
    // printed; only the exit code changes.
    bool complete = true;
    // Numbers the types so that each gets its own sigla: OS1, OS2 and OS3 for the three default
    // sizes.
    int made = 0;
    // Counts on the client's own network object, which the gateway's requests go through as well.
    // It is reset before each timed read, so seeding and the other read stay out of the figure.
    RequestCounter counter(client->network());
    for (const int records : bench::sizesFromArgs(argc, argv, {1000, 10000, 100000})) {
      EntityTemplateSave type;
      type.workspaceId = workspaceId;
      type.name = QStringLiteral("Ordem de Serviço %1").arg(records);
      type.iconName = QStringLiteral("build");
      type.templateType = TemplateType::documento;
      type.sigla = QStringLiteral("OS%1").arg(++made);
      type.entityCategory = EntityCategory::documento;
      const QStringList texts{QStringLiteral("Descrição"), QStringLiteral("Equipamento"), QStringLiteral("Defeito")};
      // The order of these appends fixes the order of the fields: three texts, then the client
      // field. The field_values of the documents below must follow it.
      for (const QString& name : texts)
        type.layoutItems.append(records_testing::layout(QJsonArray{QJsonObject{
            {QStringLiteral("type"), QStringLiteral("field")},
            {QStringLiteral("field"),
             QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("type"), QStringLiteral("texto")}}}}}));
      // The client field points at clientType by id, so that type has to be saved before this one.
      type.layoutItems.append(records_testing::layout(QJsonArray{
          QJsonObject{{QStringLiteral("type"), QStringLiteral("field")},
                      {QStringLiteral("field"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Cliente")},
                                                            {QStringLiteral("type"), QStringLiteral("relacionamento")},
                                                            {QStringLiteral("selectionType"), QStringLiteral("unica")},
                                                            {QStringLiteral("referencedEntityId"), clientType}}}}}));
      const qint64 typeId = wait(service.saveOrUpdateEntityTemplate(type));

      out << "seeding " << records << " documents...\n";
      // The stream is buffered; without the flush the line could stay unseen until the long
      // seeding is over.
      out.flush();
      QJsonArray documents;
      for (int i = 0; i < records; ++i) {
        const qint64 clientId = clients.at(i % clients.size()).toObject().value(QStringLiteral("id")).toInteger();
        // The client's id is stored twice: as a number in client_instance_id, and as text in the
        // fourth value, the place of the client field. Both must name the same client. Document
        // numbers start at 1.
        documents.append(QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                                     {QStringLiteral("template_id"), typeId},
                                     {QStringLiteral("document_number"), i + 1},
                                     {QStringLiteral("client_instance_id"), clientId},
                                     {QStringLiteral("field_values"),
                                      QJsonArray{QStringLiteral("Troca de peça %1").arg(i), QStringLiteral("Notebook"),
                                                 QStringLiteral("Não liga"), QString::number(clientId)}}});
      }
      insertInPages(*client, QStringLiteral("entity_instances"), documents, QStringLiteral("id"));
      // Lets go of the seeding rows, up to 100,000 by default, before the timed reads begin.
      documents = QJsonArray();

      const int rounds = bench::roundsFor(records);
      std::vector<double> bareMs, gatewayMs;
      // These are overwritten in each round, so the requests and rows printed are those of the
      // last round, while the times are medians over all rounds.
      int bareRequests = 0, gatewayRequests = 0;
      qsizetype bareRows = 0, gatewayRows = 0;
      QString sampleLabel;
      for (int round = 0; round < rounds; ++round) {
        // Both reads run in every round, one after the other, so a change in the machine's load
        // tends to fall on both rather than on one.
        counter.reset();
        QElapsedTimer timer;
        timer.start();
        // The id settles the order between rows with the same created_at. Paging by key needs such
        // a total order, or rows could be skipped or repeated where two pages meet.
        const QJsonArray bare = wait(client->from(QStringLiteral("entity_instances"))
                                         .select(QStringLiteral("*"))
                                         .eq(QStringLiteral("template_id"), typeId)
                                         .order(QStringLiteral("created_at"), supabase::Descending)
                                         .order(QStringLiteral("id"), supabase::Descending)
                                         .selectAll());
        bareMs.push_back(timer.nsecsElapsed() / 1e6);
        bareRequests = counter.count();
        bareRows = bare.size();

        counter.reset();
        timer.restart();
        const QList<LabelledRecord> listed = wait(service.getInstancesForTemplate(typeId));
        gatewayMs.push_back(timer.nsecsElapsed() / 1e6);
        gatewayRequests = counter.count();
        gatewayRows = listed.size();
        // Keeps one label for the printout, to show that labels were really built; it stays empty
        // if no rows came back.
        if (!listed.isEmpty()) sampleLabel = listed.first().label;
      }

      const double bare = bench::median(bareMs);
      const double gateway = bench::median(gatewayMs);
      gatewayBySize[records] = gateway;
      // A read that stops early would look fast, so both counts must match: 1,000 rows back out of
      // 10,000 fails the run even though its time is printed.
      complete = complete && gatewayRows == records && bareRows == records;
      out << "record_list: " << records << " documents with a client field, median of " << rounds << " rounds\n";
      out << QStringLiteral("  bare select * (paged by key) %1 ms  %2 requests  %3 rows\n")
                 .arg(bare, 8, 'f', 1)
                 .arg(bareRequests, 3)
                 .arg(bareRows);
      out << QStringLiteral("  getInstancesForTemplate      %1 ms  %2 requests  %3 rows (labels, e.g. \"%4\")\n")
                 .arg(gateway, 8, 'f', 1)
                 .arg(gatewayRequests, 3)
                 .arg(gatewayRows)
                 .arg(sampleLabel);
      // With medians of 100 ms bare and 130 ms for the gateway this prints 1.30x. The goal is only
      // printed; missing it does not change the exit code.
      out << QStringLiteral("  ratio %1x (goal: at most 1.5x the bare read; medians on a shared machine)\n")
                 .arg(gateway / bare, 0, 'f', 2);
      out.flush();
    }
    // Both sizes must have been run, since operator[] on a map adds a zero for a key it lacks.
    // With 50 ms at 10,000 and 500 ms at 100,000 records the line reads 10.00x.
    if (gatewayBySize.count(10000) && gatewayBySize.count(100000))
      out << QStringLiteral("record_list 100,000 / 10,000 records: %1x (goal: at most 12x)\n")
                 .arg(gatewayBySize[100000] / gatewayBySize[10000], 0, 'f', 2);
    return complete ? 0 : 1;
  } catch (const std::exception& error) {
    out << "bench_record_list failed: " << error.what() << "\n";
    return 1;
  }
}
