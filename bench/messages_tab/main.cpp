// Messages tab benchmark: a client record of 80 fields and 100 message templates, each about
// 600 characters with 12 placeholders (client fields, the client's name, the date, the chosen
// document). Seeded in the local backend and loaded once; what is timed is the view's work
// with the data at hand:
//  - the tab: the templates arrive, every body is resolved, the cards are built, laid out and
//    painted;
//  - a document chosen: the same after the run's document has loaded (its number and total now
//    fill the document placeholders);
//  - the baseline: the same cards from bodies resolved in advance, laid out and painted;
//  - the resolving alone, as a share of the baseline.
// Medians of several rounds: the machine is shared.
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTabWidget>
#include <QTextStream>

#include <vector>

#include "app_services_host.h"
#include "bench_stats.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/client_panel/client_detail_tabs.h"
#include "services/records/records_gateway.h"
#include "theme/app_fonts.h"
#include "theme/app_theme.h"

using namespace brivanta;
using namespace records_testing;

namespace {

// Must stay above 3: templateBody takes a remainder by kFields - 3, so 3 would divide by zero.
constexpr int kFields = 80;
constexpr int kTemplates = 100;
// Counts the three fixed tokens too: at 12, templateBody adds nine field tokens. Below 3 it would
// add none and the three would remain.
constexpr int kPlaceholders = 12;
constexpr int kRounds = 9;
// Zero-based position in the panel's tab widget. It has to follow the panel's tab order, or the
// paint being timed is another page's.
constexpr int kMessagesTab = 5;

// Names are unique because placeholders refer to fields by name. The number is padded to two
// digits, so 3 gives "Campo 03".
QString fieldName(int i) {
  if (i == 0) return QStringLiteral("Nome");
  if (i == 1) return QStringLiteral("Telefone");
  if (i == 2) return QStringLiteral("E-mail");
  return QStringLiteral("Campo %1").arg(i, 2, 10, QLatin1Char('0'));
}

// Has to branch on the same indexes as fieldValue, or a field's value would not suit its type.
// With 80 fields, 5, 15 up to 75 are "valor" and 7, 17 up to 77 are "data".
QString fieldType(int i) {
  if (i == 1) return QStringLiteral("telefone");
  if (i == 2) return QStringLiteral("email");
  if (i % 10 == 5) return QStringLiteral("valor");
  if (i % 10 == 7) return QStringLiteral("data");
  return QStringLiteral("texto");
}

// Amounts run from 105.50 (field 5) to 175.50 (field 75), so none can be mistaken for the
// document's 350.00 that main looks for at the end. Days are 10 + i % 18, which stays within 10 to
// 27: field 7 gives 17/03/2020.
QString fieldValue(int i) {
  if (i == 0) return QStringLiteral("Maria Souza");
  if (i == 1) return QStringLiteral("(11) 98765-4321");
  if (i == 2) return QStringLiteral("maria@exemplo.com");
  if (i % 10 == 5) return QStringLiteral("%1.50").arg(100 + i);
  if (i % 10 == 7) return QStringLiteral("%1/03/2020").arg(10 + i % 18);
  return QStringLiteral("Valor do campo %1").arg(i);
}

// About 600 characters: prose around 12 placeholders.
QString templateBody(int t) {
  QStringList tokens{QStringLiteral("{{cliente.nome}}"), QStringLiteral("{{documento.numero}}"),
                     QStringLiteral("{{documento.total}}")};
  // The index stays within 3 to 79, past the name, phone and e-mail. Steps of 11 modulo 77 come
  // round after seven, so template 0 names fields 3, 14, 25, 36, 47, 58, 69 and then 3 and 14
  // again. Each next template starts seven fields further on.
  for (int k = 0; tokens.size() < kPlaceholders; ++k) tokens << QStringLiteral("{{cliente:%1}}").arg(fieldName(3 + (t * 7 + k * 11) % (kFields - 3)));
  QString body = QStringLiteral("Modelo %1. ").arg(t);
  for (const QString& token : tokens)
    body += QStringLiteral("Segue o dado combinado: ") + token + QStringLiteral(". Até breve! ");
  return body;
}

// Called before the timer is read, so that deleting, laying out and painting count in the figure
// instead of falling into a later event loop pass. Deletes go first, so the layout no longer has
// the old cards to place.
void settle(QWidget* panel) {
  // The old cards' deferred deletes and the new layout, as the next event loop pass would.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // repaint() paints before it returns, whereas update() would only queue the paint and leave it
  // out of the time.
  panel->repaint();
}

}  // namespace

// Exits with 0 when every template was shown and the document's total was filled in, 1 when that
// check or a step fails, and 2 when the backend's settings are missing. The times never change the
// exit code.
int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin while being constructed. A
  // platform already set is kept.
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  theme::registerApplicationFonts(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  QTextStream out(stdout);
  const Backend backend = backendFromEnvironment();
  if (!backend.missing.isEmpty()) {
    out << "bench_messages_tab: " << backend.missing << "\n";
    return 2;
  }
  try {
    auto client = makeClient(backend);
    const QString userId = signUpFresh(*client, freshEmail());
    const QString ws = createWorkspace(*client, userId, QStringLiteral("Bench"));
    RecordsGateway gateway(client.get());
    // Parallel arrays: the value at position i belongs to the field at position i.
    QJsonArray items, values;
    for (int i = 0; i < kFields; ++i) {
      items.append(fieldItem({{"name", fieldName(i)}, {"type", fieldType(i)}}));
      values.append(fieldValue(i));
    }
    const qint64 clientType = createRecordType(gateway, ws, {"Clientes", "entidade", "contato", items, std::nullopt});
    const qint64 clientId =
        insertInPages(*client, QStringLiteral("entity_instances"), QJsonArray{recordRow(ws, clientType, values)})
            .first().toObject().value("id").toInteger();
    const qint64 docType = createRecordType(
        gateway, ws,
        {"Ordem de Serviço", "documento", "documento",
         QJsonArray{fieldItem({{"name", "Descrição"}, {"type", "texto"}}), fieldItem({{"name", "Valor"}, {"type", "valor"}})},
         QStringLiteral("OS")});
    // Values follow the order of the type's fields: "350.00" falls under "Valor", the amount
    // looked for in the resolved text.
    QJsonObject doc = recordRow(ws, docType, QJsonArray{"Troca de tela", "350.00"});
    doc.insert("document_number", 42);
    doc.insert("client_instance_id", clientId);
    const qint64 docId =
        insertInPages(*client, QStringLiteral("entity_instances"), QJsonArray{doc}).first().toObject().value("id").toInteger();
    const qint64 flow = insertInPages(*client, QStringLiteral("workflows"),
                                      QJsonArray{QJsonObject{{"workspace_id", ws}, {"name", "Conserto"},
                                                             {"steps", QJsonArray{QJsonObject{{"documentTemplateName", "Ordem de Serviço"}}}}}})
                            .first().toObject().value("id").toInteger();
    // Ties the workflow, the client and exactly one document together, the case the later
    // selection relies on.
    const qint64 run = insertInPages(*client, QStringLiteral("workflow_executions"),
                                     QJsonArray{QJsonObject{{"workspace_id", ws}, {"workflow_id", flow}, {"client_id", clientId},
                                                            {"document_instance_ids", QJsonArray{docId}}}})
                           .first().toObject().value("id").toInteger();
    QJsonArray templates;
    qsizetype bodyChars = 0;
    for (int t = 0; t < kTemplates; ++t) {
      const QString body = templateBody(t);
      bodyChars += body.size();
      templates.append(QJsonObject{{"workspace_id", ws}, {"name", QStringLiteral("Modelo %1").arg(t, 3, 10, QLatin1Char('0'))},
                                   {"channel", "ambos"}, {"body", body}});
    }
    insertInPages(*client, QStringLiteral("message_templates"), templates);

    auto* form = new QLabel(QStringLiteral("formulário"));
    ClientDetailTabs panel(clientId, ws, form, testing::servicesOver(client.get(), qApp));
    theme::AppTheme::applyTo(&panel, theme::AppTheme::light());
    panel.resize(720, 640);
    panel.show();
    panel.tabs()->setCurrentIndex(kMessagesTab);
    ClientDetailTabsState* state = panel.state();
    // All three loads must be in before timing starts, or a late answer would be handled inside a
    // measured round.
    auto loaded = [state] { return state->messagesTab()->templates() && state->executions() && state->clientIndex(); };
    while (!loaded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    // One snapshot serves both the resolving and the baseline, so they cover the same templates in
    // the same order.
    const QList<MessageTemplateRow> visible = state->messagesTab()->visibleTemplates();

    std::vector<double> tabMs, docMs, baseMs, resolveMs;
    // The signal is emitted directly, so slots connected directly on this thread run before emit
    // returns and their work falls within the timer.
    auto timeTab = [&] {
      QElapsedTimer timer;
      timer.start();
      emit state->messagesTab()->templatesChanged();  // what a load or the editor's change ends in
      settle(&panel);
      return timer.nsecsElapsed() / 1e6;
    };
    // Runs before any run is selected, so these rounds are timed without the document's data.
    for (int round = 0; round < kRounds; ++round) tabMs.push_back(timeTab());

    // The run's document, chosen as the tab does when a run has one document.
    testing::wait(state->selectMsgExecution(run));
    while (!state->messagesTab()->msgDocIndex()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    // Outlives the loop because the last round's bodies are checked afterwards.
    QStringList resolved;
    for (int round = 0; round < kRounds; ++round) {
      QElapsedTimer timer;
      timer.start();
      emit state->messagesTab()->messageDocChanged();  // what the document's load ends in
      settle(&panel);
      docMs.push_back(timer.nsecsElapsed() / 1e6);

      // The timer restarts for each part, so a round gives three separate samples. Resolving comes
      // before the baseline because it produces the bodies that the baseline shows.
      timer.restart();
      resolved.clear();
      for (const MessageTemplateRow& tpl : visible) resolved << state->messagesTab()->resolvedBody(tpl);
      resolveMs.push_back(timer.nsecsElapsed() / 1e6);

      timer.restart();
      // Takes bodies by position: resolved[i] belongs to visible[i]. It replaces the cards just
      // built, so the baseline also pays for removing a full set, as the document step does.
      panel.showTemplateCards(visible, resolved);
      settle(&panel);
      baseMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The comma shows that the amount was formatted and did not come through as the stored
    // "350.00". With no templates, value(0) gives an empty string and the check fails without
    // reading out of range.
    const bool filled = resolved.value(0).contains(QStringLiteral("350,00"));

    const double tab = bench::median(tabMs), docStep = bench::median(docMs), base = bench::median(baseMs),
                 resolving = bench::median(resolveMs);
    out << "messages_tab: client of " << kFields << " fields, " << visible.size() << " templates of "
        << bodyChars / kTemplates << " characters and " << kPlaceholders << " placeholders, median of " << kRounds
        << " rounds\n";
    out << QStringLiteral("  tab built and painted              %1 ms (goal: within two 16 ms frames)\n").arg(tab, 8, 'f', 2);
    out << QStringLiteral("  after choosing a document          %1 ms (goal: within one 16 ms frame)\n").arg(docStep, 8, 'f', 2);
    out << QStringLiteral("  baseline, bodies resolved ahead    %1 ms\n").arg(base, 8, 'f', 2);
    // For example, 2 ms of resolving against a 10 ms baseline prints 0.200x, within the goal. A
    // zero baseline prints 0 to avoid the division.
    out << QStringLiteral("  resolving alone                    %1 ms = %2x the cards' own build and paint "
                          "(goal: at most 0.25x)\n")
               .arg(resolving, 8, 'f', 2)
               .arg(base > 0 ? resolving / base : 0, 0, 'f', 3);
    return visible.size() == kTemplates && filled ? 0 : 1;
  } catch (const std::exception& error) {
    out << "bench_messages_tab failed: " << error.what() << "\n";
    return 1;
  }
}
