// The record editor offscreen against the local backend: a large cached list, search, tabs
// and stock badges; new, save and duplicate of numbered documents; the unsaved notice; the
// dialog form; another member's change; and the faults a save or a list load must survive.
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <coroutine>
#include <memory>

#include <supabase/backend_error.h>

#include "backend_fixture.h"
#include "editor_window.h"
#include "form_fit.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/record_editor/record_action_bars.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_list_logic.h"
#include "screens/record_editor/record_list_view.h"
#include "services/account/auth_state.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/load_status.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/realtime_sync_service.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/record_list_cache.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/popup_menu.h"

using namespace brivanta;
using namespace brivanta::record_editor;
using records_testing::fieldItem;
using sync_test::await;

namespace {

// The record editor's reads with faults on demand, over the real backend.
class FaultyService : public RecordEditorService {
 public:
  using RecordEditorService::RecordEditorService;

  // The switches are read when a call runs, so a test that keeps its own pointer to the service
  // can flip them while a screen is already using it.
  bool failSave = false;
  bool failHasStock = false;
  bool failType = false;       // the type's read finds no server
  bool holdListReads = false;  // full list reads wait until released, in the order they came
  // Checked after any hold and only for full reads. A reduced read never fails here, which lets a
  // test watch the fallback from one to the other succeed.
  std::optional<supabase::BackendError> listError;  // thrown by the full-column read
  // A held read is counted once it is released, not when it arrives. The count goes up before
  // listError is thrown, so a failed read is counted too.
  int fullReads = 0;
  int reducedReads = 0;
  // Counts attempts, not stored records: it goes up before failSave is looked at.
  int saves = 0;

  // The body has a co_return, so it is a coroutine and the throw is kept in the task. The caller
  // meets it at its co_await, the place where a real network failure would surface.
  QCoro::Task<CustomEntityRow> readRecordType(qint64 id) override {
    if (failType) throw AppError(AppError::Kind::Network, QStringLiteral("Sem conexão com o servidor."));
    co_return co_await RecordEditorService::readRecordType(id);
  }
  QCoro::Task<QHash<qint64, bool>> readHasStock(QList<qint64> ids) override {
    if (failHasStock) throw AppError(AppError::Kind::Network, QStringLiteral("O servidor não respondeu a tempo."));
    co_return co_await RecordEditorService::readHasStock(ids);
  }
  // The save is taken by value and moved on, so the coroutine frame owns the data while it is
  // suspended and the caller's copy may go away.
  QCoro::Task<qint64> saveRecord(RecordInstanceSave save) override {
    ++saves;
    if (failSave) throw AppError(AppError::Kind::Network, QStringLiteral("Não foi possível conectar ao servidor."));
    co_return co_await RecordEditorService::saveRecord(std::move(save));
  }

  // Reads that are suspended now. Tests poll this to know that a read has reached the service
  // before they go on.
  int heldReads() const { return int(m_held.size()); }
  // Takes the oldest handle out of the list before resuming it, as the resumed read runs at once
  // on this call stack and may bring in others. At least one read must be held: takeFirst on an
  // empty list is not allowed.
  void releaseFirstRead() { m_held.takeFirst().resume(); }

 protected:
  // The hold is tested once, on entry. Clearing holdListReads lets later reads pass straight
  // through but leaves those already suspended waiting for releaseFirstRead.
  QCoro::Task<QJsonArray> readListPages(qint64 typeId, bool reduced) override {
    if (!reduced && holdListReads) co_await Held{this};
    if (!reduced) {
      ++fullReads;
      if (listError) throw AppError::fromBackend(*listError);  // as the gateway reports it
    } else {
      ++reducedReads;
    }
    co_return co_await RecordEditorService::readListPages(typeId, reduced);
  }

 private:
  // The awaiter that parks a read. await_ready returns false, so the coroutine suspends each time,
  // and await_suspend stores its handle and gives control back to whoever called the read. Nothing
  // is handed back on resuming; the read just goes on with its next line.
  struct Held {
    FaultyService* service;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { service->m_held.append(h); }
    void await_resume() const noexcept {}
  };
  // Oldest first. Nothing but releaseFirstRead resumes these handles, so a test that holds reads
  // must drain the list, or the tasks waiting on them never finish.
  QList<std::coroutine_handle<>> m_held;
};

// A coroutine of its own: a coroutine lambda's captures would die before it resumes.
QCoro::Task<void> runDialog(QWidget* host, std::shared_ptr<CustomEntity> type, AppServices* services,
                            NotificationService* notifications, QString userId,
                            std::optional<std::optional<qint64>>* result) {
  *result = co_await openRecordFormDialog(host, type, true, services, notifications, userId);
}

// Tests look for a message with contains, because the notification service is shared by the whole
// class and may still hold toasts of an earlier test.
QStringList toastTexts(const NotificationService& n) {
  QStringList out;
  for (const ToastInfo& t : n.toasts()) out << t.message;
  return out;
}

}  // namespace

// One backend session, two accounts and four record types are set up once and shared by every
// test. Qt Test runs the slots in the order they are declared, and records pile up from one to the
// next. Tests that count therefore compare with a number taken at their start, and some need
// documents that earlier tests left behind. Moving a test, or running one by itself, can break
// these conditions.
class RecordEditorScreenTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Creates the workspace, and its client serves both the fixtures and the screens under test.
  sync_test::User m_owner;
  // Joined to the same workspace through a client of its own, so its writes reach the owner's
  // screen as somebody else's.
  sync_test::User m_member;
  QString m_workspaceId;
  // A pointer because the gateway needs the owner's client, which exists only after the sign-up in
  // initTestCase.
  std::unique_ptr<RecordsGateway> m_gateway;
  qint64 m_clientType = 0;
  qint64 m_docType = 0;
  qint64 m_bigType = 0;
  qint64 m_stockType = 0;
  // In the order they were inserted: 0 is João Silva, 1 is Maria Souza. The document label test
  // relies on index 0 being João Silva.
  QList<qint64> m_clients;
  QTemporaryDir m_appData;
  NotificationService m_notifications;

  // The order of the items matters, because tests address fields by position. For the document
  // type, 0 is the client, 1 the description and 2 the value, both in fieldIds and in a row's
  // field_values.
  qint64 createType(const QString& name, const QString& templateType, const QString& category, const QJsonArray& items,
                    const std::optional<QString>& sigla = std::nullopt, bool hasStock = false) {
    return records_testing::createRecordType(*m_gateway, m_workspaceId,
                                             {name, templateType, category, items, sigla, hasStock});
  }

  QList<qint64> fieldIds(qint64 typeId) { return records_testing::fieldIdsOf(*m_owner.client, typeId); }

  // Writes straight to the table, past the editor's own saving, and returns the stored rows so
  // that callers can read the ids the backend gave them.
  QJsonArray insertRows(const QJsonArray& rows) {
    return records_testing::insertInPages(*m_owner.client, QStringLiteral("entity_instances"), rows);
  }

  // The values are positional, one for each field in the type's order, and go in as stored text: a
  // relationship is the other record's id as a string and money has a decimal point. A document is
  // thus {client id, "Alinhamento", "80.0"}.
  QJsonObject row(qint64 typeId, const QJsonArray& values) {
    return QJsonObject{{"workspace_id", m_workspaceId}, {"template_id", typeId}, {"field_values", values}};
  }

  // Asks the backend instead of the screen's list, so a record inserted twice shows up even if the
  // list would hide it.
  qint64 countRecords(qint64 typeId) {
    return await(m_owner.client->from("entity_instances").eq("template_id", typeId).count());
  }

  // Only the id is filled in. The name and the fields must come from the type's load, which is why
  // tests call waitLoaded before touching the form.
  RecordEditorArgs argsFor(qint64 typeId) {
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = typeId;
    return args;
  }

  // A screen in a window of the given width, its type loaded.
  std::unique_ptr<RecordInstanceScreen> openScreen(RecordEditorArgs args, int width, int height = 800,
                                                   std::shared_ptr<RecordEditorService> service = {}) {
    // A test that wants faults or counters passes its own FaultyService and keeps the shared
    // pointer; the others get the plain service over the owner's client.
    if (!service) service = std::make_shared<RecordEditorService>(m_owner.client.get());
    return record_editor_testing::showEditor(std::move(args), std::move(service), &m_notifications,
                                             m_owner.client.get(), m_owner.id, width, height);
  }

  // Both conditions are needed: a load that failed also ends with isLoading false, but leaves
  // typeLoaded false. The result is returned, not verified here, so that a QVERIFY in the test
  // itself stops that test on a timeout.
  static bool waitLoaded(RecordInstanceScreen* screen, int timeoutMs = 30000) {
    return QTest::qWaitFor([screen] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); },
                           timeoutMs);
  }

  // Waits for the network of both clients, so that screenshots are not taken halfway through a
  // request. A QVERIFY inside a helper returns from the helper alone: the test is marked as
  // failed, but its following lines still run.
  void settle() { QVERIFY(record_editor_testing::settle({m_owner.client->network(), m_member.client->network()})); }

  // An empty list is the good result. Callers poll it with QTRY_COMPARE, since the layout may need
  // a few event loop turns after a resize.
  static QStringList cutInputs(RecordInstanceScreen* screen) {
    auto* content = screen->formPanel()->findChild<QWidget*>("recordFormContent");
    return formfit::cutInputs(content, content ? content->parentWidget() : nullptr);
  }

  static QLineEdit* input(RecordInstanceScreen* screen, qint64 key) { return screen->formPanel()->inputFor(key); }

  // Sends key events instead of calling setText, because setText does not emit QLineEdit's
  // textEdited signal. The first key replaces the selected old text. An empty text sends no key,
  // so the old content stays in place, selected, and the caller still has to press Backspace to
  // clear it.
  static void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    for (const QChar ch : text) {
      // Key clicks know ASCII only; other letters go as plain key events with their text.
      if (ch.unicode() < 128) QTest::keyClick(edit, ch.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }

 private slots:
  // Runs once before the tests; if it fails, Qt Test runs none of them. The order matters:
  // accounts, then the workspace, then the member's joining, then the gateway, and the client type
  // before the document type that refers to it.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    // Without a usable backend the run stops here with the reason the fixture gave.
    if (!m_backend) QFAIL(qPrintable(problem));
    QVERIFY(m_appData.isValid());
    // Must come before a screen or list cache is made, so that QStandardPaths points to test
    // folders and the tests do not touch the files of an installed app.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    m_owner = await(sync_test::signUp(*m_backend));
    m_member = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Oficina do Editor"));
    await(sync_test::join(m_owner, m_member, m_workspaceId));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    m_clientType = await(m_gateway->createDefaultClientEntity(m_workspaceId));

    QJsonArray clients;
    for (const QString& name : {QStringLiteral("João Silva"), QStringLiteral("Maria Souza")})
      clients.append(row(m_clientType, QJsonArray{name}));
    // The ids are kept because documents refer to their client by id.
    for (const QJsonValue& v : insertRows(clients)) m_clients << v.toObject().value("id").toInteger();

    // The required flag is what lets a later test empty this field and have the form rejected.
    QJsonObject description{{"name", "Descrição"}, {"type", "texto"}, {"isRequired", true}};
    // The client field points at the type made above, and the sigla "OS" is the prefix expected in
    // document labels.
    m_docType =
        createType("Ordem de Serviço", "documento", "documento",
                   QJsonArray{fieldItem(QJsonObject{{"name", "Cliente"},
                                                    {"type", "relacionamento"},
                                                    {"selectionType", "unica"},
                                                    {"referencedEntityId", m_clientType}}),
                              fieldItem(description), fieldItem(QJsonObject{{"name", "Valor"}, {"type", "valor"}})},
                   QStringLiteral("OS"));

    m_bigType = createType("Contatos Gerais", "entidade", "contato",
                           QJsonArray{fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}})});
    QJsonArray many;
    // Makes 2,499 records with numbers padded to four digits, such as "Contato 0007" for 7. The
    // one added after the loop brings the total to the 2,500 that the list test expects.
    for (int i = 0; i < 2499; ++i)
      many.append(row(m_bigType, QJsonArray{QStringLiteral("Contato %1").arg(i, 4, 10, QChar('0'))}));
    // The one name with accents, so a search typed without them has a single match.
    many.append(row(m_bigType, QJsonArray{QStringLiteral("José Araújo")}));
    insertRows(many);

    m_stockType = createType(
        "Peças", "entidade", "catalogo",
        QJsonArray{fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}}), QJsonObject{{"type", "stock_block"}}},
        std::nullopt, true);
    QJsonArray items;
    // Pairs of quantity and replacement point: nothing left, exactly the point, one and a half
    // times the point, slightly more than that, and a quantity with three decimals and no point.
    const QList<std::pair<double, double>> stock{{0, 10}, {10, 10}, {15, 10}, {15.5, 10}, {1233.326, 0}};
    int n = 0;
    for (const auto& [q, p] : stock) {
      QJsonObject r = row(m_stockType, QJsonArray{QStringLiteral("Peça %1").arg(++n)});
      QJsonObject info{{"quantityAvailable", q}, {"unit", "Unidade (un)"}};
      // A point of 0 means the key is left out altogether, which happens for the last item alone.
      if (p > 0) info.insert("replacementPoint", p);
      r.insert("stock_info", info);
      items.append(r);
    }
    insertRows(items);
  }

  // First, while no local write of this process mutes the change feed.
  void anotherMembersChangeReloadsTheListButNotTheForm() {
    auto& sync = RealtimeSyncService::instance();
    sync.setClient(m_owner.client.get());
    // The spy has to exist before start, or a subscription confirmed at once would be missed.
    QSignalSpy subscribed(&sync, &RealtimeSyncService::subscribed);
    sync.start(m_workspaceId);
    // The first half covers a signal that came during start, as wait looks only for a new one. The
    // member's changes must not be made before the subscription stands, or the feed would not
    // carry them.
    QVERIFY(subscribed.count() > 0 || subscribed.wait(10000));

    // The first document of this type, so the list holds one record until the member adds another.
    const qint64 first =
        insertRows(QJsonArray{row(m_docType, QJsonArray{QString::number(m_clients.at(0)), "Alinhamento", "80.0"})})
            .at(0)
            .toObject()
            .value("id")
            .toInteger();
    auto screen = openScreen(argsFor(m_docType), 1280);
    QVERIFY(waitLoaded(screen.get()));
    QTRY_VERIFY(!screen->state()->list()->instances().isEmpty());
    screen->state()->selectInstance(screen->state()->list()->instances().first());
    QCOMPARE(screen->state()->selectedInstance()->id, first);
    QLineEdit* description = input(screen.get(), fieldIds(m_docType).at(1));
    QVERIFY(description);
    // Typed and left unsaved: this is the edit that the reload must not overwrite.
    typeInto(description, QStringLiteral("Alinhamento e balanceamento"));
    QVERIFY(screen->state()->form()->hasUnsavedChanges());

    // The other member changes the open record and adds one.
    await(m_member.client->from("entity_instances")
              .update(QJsonObject{{"field_values", QJsonArray{QString::number(m_clients.at(1)), "Troca", "1.0"}}})
              .eq("id", first)
              .execute());
    // The insert comes after the update, so a list of two records shows that the reload ran after
    // both changes.
    await(m_member.client->from("entity_instances")
              .insert(row(m_docType, QJsonArray{QString::number(m_clients.at(1)), "Revisão", "200.0"}))
              .execute());
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->list()->instances().size(), 2, 10000);
    QCOMPARE(description->text(), QStringLiteral("Alinhamento e balanceamento"));
    // Both the line edit and the form model are checked, since a reload could replace the value in
    // one and not in the other.
    QCOMPARE(screen->state()->form()->text(fieldIds(m_docType).at(1)), QStringLiteral("Alinhamento e balanceamento"));
    QVERIFY(screen->state()->form()->hasUnsavedChanges());
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_remote_change_1280"));
    // The sync service is a single shared instance; stopping it keeps its feed from refreshing the
    // lists of the tests that follow.
    sync.stop();
  }

  void largeListShowsTheCacheThenEveryRecord() {
    // A cache left by an earlier session is the first view, then the backend's 2,500 rows.
    const RecordListCache cache(m_owner.id);
    // One row against the backend's 2,500, so the size of the list alone tells which source filled
    // it.
    QVERIFY(cache.write(m_bigType, QJsonArray{QJsonObject{{"id", 1}, {"field_values", QJsonArray{"Do cache"}}}},
                        {{1, QStringLiteral("Do cache")}}));
    QList<int> sizes;
    RecordEditorArgs args = argsFor(m_bigType);
    // Built by hand instead of through openScreen, so that listChanged is connected before the
    // screen is shown and the short-lived cached list is recorded as well.
    auto screen = std::make_unique<RecordInstanceScreen>(args, testing::servicesOver(m_owner.client.get(), qApp),
                                                         &m_notifications, m_owner.id);
    connect(screen->state()->list(), &record_editor::RecordList::listChanged, this,
            [&] { sizes << static_cast<int>(screen->state()->list()->instances().size()); });
    theme::AppTheme::applyTo(screen.get(), theme::AppTheme::light());
    screen->resize(1280, 900);
    screen->show();
    QVERIFY(waitLoaded(screen.get(), 60000));
    QVERIFY(!sizes.isEmpty());
    // The first change must be the cached row and the last the full list. Sizes in between are
    // left open, so the test does not depend on how many steps the load takes.
    QCOMPARE(sizes.first(), 1);
    QCOMPARE(sizes.last(), 2500);
    QCOMPARE(screen->listView()->model()->rowCount(), 2500);
    QVERIFY(!screen->archiveTabs()->isVisible());  // not a document type
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_large_list_1280"));

    // Accent-free search over the display names.
    QTest::keyClicks(screen->searchBox(), QStringLiteral("jose araujo"));
    // Read straight after the last key, with no wait, so the filter has to follow the typing at
    // once.
    QCOMPARE(screen->state()->list()->filteredInstances().size(), 1);
    QCOMPARE(
        screen->state()->list()->documentDisplayNames().value(screen->state()->list()->filteredInstances().first().id),
        QStringLiteral("José Araújo"));
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_search_1280"));
    // Without clearing, the next keys would be added to the earlier search text.
    screen->searchBox()->clear();
    QTest::keyClicks(screen->searchBox(), QStringLiteral("zzz"));
    QCOMPARE(screen->findChild<QLabel*>("emptyListLabel")->text(), QStringLiteral("Nenhum resultado encontrado."));

    // The cache now holds the whole list.
    QTRY_COMPARE(RecordListCache(m_owner.id).read(m_bigType)->rows.size(), 2500);
  }

  void documentsAreNumberedSavedAndDuplicated() {
    auto screen = openScreen(argsFor(m_docType), 1280);
    QVERIFY(waitLoaded(screen.get()));
    RecordInstanceScreenState* state = screen->state();
    const QList<qint64> fields = fieldIds(m_docType);
    // Earlier tests have left documents here, so the later checks are for one and two more than
    // this.
    const qint64 before = countRecords(m_docType);

    QTest::mouseClick(screen->findChild<QWidget*>("newRecordButton"), Qt::LeftButton);
    QTRY_VERIFY(state->selection()->showForm() && !state->selectedInstance());
    QVERIFY(!screen->unsavedNotice()->isVisible());
    // The client comes from the relationship control, as it reports a pick.
    screen->formPanel()->reportFromControl(fields.at(0), m_clients.at(0));
    typeInto(input(screen.get(), fields.at(1)), QStringLiteral("Troca de óleo"));
    // Typed the Brazilian way and stored with a decimal point: "150,00" becomes "150.0" in the
    // saved values checked below.
    typeInto(input(screen.get(), fields.at(2)), QStringLiteral("150,00"));
    QTRY_VERIFY(screen->unsavedNotice()->isVisible());
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_unsaved_1280"));

    m_notifications.removeToast(QString());
    QTest::mouseClick(screen->formPanel()->saveButton(), Qt::LeftButton);
    // A new record has no selected instance until the save hands one back, so both the record and
    // its number are awaited.
    QTRY_VERIFY_WITH_TIMEOUT(state->selectedInstance() && state->selectedInstance()->documentNumber, 10000);
    // A copy, because duplicating moves the selection to the new record and the two are compared
    // afterwards.
    const EntityInstance saved = *state->selectedInstance();
    QVERIFY(toastTexts(m_notifications).contains(QStringLiteral("Registro salvo com sucesso!")));
    QVERIFY(!state->form()->hasUnsavedChanges());
    QCOMPARE(countRecords(m_docType), before + 1);
    QCOMPARE(saved.fieldValues, (QStringList{QString::number(m_clients.at(0)), "Troca de óleo", "150.0"}));
    const QString label = state->list()->documentDisplayNames().value(saved.id);
    // The number is padded to four digits: document 7 of this client reads "OS-0007 — João Silva".
    QCOMPARE(label, QStringLiteral("OS-%1 — João Silva").arg(*saved.documentNumber, 4, 10, QChar('0')));
    const QJsonObject stored =
        await(m_owner.client->from("entity_instances").select("*").eq("id", saved.id).single()).toObject();
    // The picked client must also reach its own column, not just the first entry of field_values.
    QCOMPARE(stored.value("client_instance_id").toInteger(), m_clients.at(0));

    // "Duplicar" of the floating bar's "Mais ações" menu (after "Finalizar" and its divider).
    widgets::PopupMenu* more = screen->formPanel()->floatingBar()->openMoreMenu();
    // Checks the text before triggering by index, so a change in the menu's order fails here
    // instead of running another action.
    QCOMPARE(more->itemText(2), QStringLiteral("Duplicar"));
    more->trigger(2);
    QTRY_VERIFY_WITH_TIMEOUT(toastTexts(m_notifications).contains(QStringLiteral("Registro duplicado com sucesso!")),
                             10000);
    const EntityInstance copy = *state->selectedInstance();
    QVERIFY(copy.id != saved.id);
    QCOMPARE(copy.fieldValues, saved.fieldValues);
    // The copy keeps the values but takes the next number of the sequence; sharing the first one's
    // number would be an error.
    QCOMPARE(*copy.documentNumber, *saved.documentNumber + 1);
    QCOMPARE(countRecords(m_docType), before + 2);
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_duplicated_1280"));

    // The same screen in the middle and narrow widths.
    screen->resize(900, 800);
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_documents_900"));
    screen->resize(699, 800);
    // In the narrow layout the list and the form take turns in the same place, and this flag picks
    // which one shows.
    state->list()->setListPanelVisible(true);
    settle();
    QVERIFY(screen->isNarrow());
    // At a width of 699 the list panel has to be 675 wide.
    QCOMPARE(screen->listPanel()->width(), screen->width() - 24);
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_list_699"));
    state->list()->setListPanelVisible(false);
    // The form takes the list's place only once the layout has run at the new width.
    QTRY_VERIFY(screen->formPanel()->isVisible() && !screen->listPanel()->isVisible());
    QTRY_COMPARE(cutInputs(screen.get()), QStringList());
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_form_699"));
    // Down to the narrowest the window allows, every input stays whole.
    const int narrowest = qMax(screen->minimumSize().width(), screen->minimumSizeHint().width());
    screen->resize(narrowest, 800);
    // Confirms that the window really took this width; otherwise the check for cut inputs would
    // pass at a wider size.
    QTRY_COMPARE(screen->width(), narrowest);
    QTRY_COMPARE(cutInputs(screen.get()), QStringList());
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_form_narrowest"));
  }

  void aDoubleSaveOrAFlushDuringASaveInsertsOnce() {
    // No fault is switched on; the service is here for its count of saves.
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto screen = openScreen(argsFor(m_docType), 1280, 800, service);
    QVERIFY(waitLoaded(screen.get()));
    RecordInstanceScreenState* state = screen->state();
    const QList<qint64> fields = fieldIds(m_docType);
    const qint64 before = countRecords(m_docType);
    // The counter is compared as well as the rows, since a second save could use up a number
    // without leaving a record.
    const QJsonObject typeBefore =
        await(m_owner.client->from("custom_entities").select("next_document_number").eq("id", m_docType).single())
            .toObject();

    // Selecting nothing opens an empty form for a new record, the case where a repeated save would
    // insert twice.
    state->selectInstance(std::nullopt);
    QTRY_VERIFY(state->selection()->showForm() && !state->selectedInstance());
    typeInto(input(screen.get(), fields.at(1)), QStringLiteral("Pressa"));
    // The two saves and the flush start one after the other with no wait between them, so the
    // later ones arrive while the first is still running.
    auto first = state->saving()->saveInstance();
    auto second = state->saving()->saveInstance();
    state->flushAutoSave();
    QCOMPARE(await(std::move(first)).outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    // The second caller also gets Saved, together with the id of the one record, which is used
    // below to read it back.
    const auto again = await(std::move(second));
    QCOMPARE(again.outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    QTRY_VERIFY(!state->saving()->isSaving());
    settle();
    QCOMPARE(countRecords(m_docType), before + 1);
    // One call to the service for three requests: the extra ones were joined to the running save,
    // not sent and then discarded.
    QCOMPARE(service->saves, 1);
    const QJsonObject typeAfter =
        await(m_owner.client->from("custom_entities").select("next_document_number").eq("id", m_docType).single())
            .toObject();
    QCOMPARE(typeAfter.value("next_document_number").toInteger(),
             typeBefore.value("next_document_number").toInteger() + 1);

    // Edits made while a save runs are saved on top of the record it produced.
    typeInto(input(screen.get(), fields.at(1)), QStringLiteral("Pressa 2"));
    // Starts with "Pressa 2" in the form. "Pressa 3" is typed while that save is under way, and
    // the flush asks for it to be stored as well, so the row must end up with "Pressa 3" and still
    // be a single record.
    auto third = state->saving()->saveInstance();
    typeInto(input(screen.get(), fields.at(1)), QStringLiteral("Pressa 3"));
    state->flushAutoSave();
    QCOMPARE(await(std::move(third)).outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    // The third task may end before the flushed edit is stored, so the test waits until no save is
    // running and nothing is left unsaved.
    QTRY_VERIFY_WITH_TIMEOUT(!state->saving()->isSaving() && !state->form()->hasUnsavedChanges(), 10000);
    QCOMPARE(countRecords(m_docType), before + 1);
    const QJsonObject stored =
        await(m_owner.client->from("entity_instances").select("field_values").eq("id", again.id.value()).single())
            .toObject();
    QCOMPARE(stored.value("field_values").toArray().at(1).toString(), QStringLiteral("Pressa 3"));
  }

  // A refresh that starts while a save's list read is on its way takes over from that read.
  // The saved record still comes back with its document number, with the keyboard in an input
  // too (where the refresh leaves the open record alone so typing is not disturbed).
  void aRefreshOverlappingTheSaveStillNumbersTheRecord() {
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto screen = openScreen(argsFor(m_docType), 1280, 800, service);
    QVERIFY(waitLoaded(screen.get()));
    RecordInstanceScreenState* state = screen->state();
    // The refresh the window's activation schedules has run.
    auto* refresher = state->findChild<RealtimeRefreshMixin*>();
    QVERIFY(refresher);
    // A refresh still pending here could put its own list read first in the queue, and
    // releaseFirstRead would then free that one instead of the save's.
    QTRY_VERIFY(!refresher->isPending() && !refresher->isRefreshing());
    state->selectInstance(std::nullopt);
    QTRY_VERIFY(state->selection()->showForm() && !state->selectedInstance());
    typeInto(input(screen.get(), fieldIds(m_docType).at(1)), QStringLiteral("Corrida"));
    // Replaces the focus check with a fixed answer, so the branch for typing is taken whatever the
    // window system says about focus.
    state->hasKeyboardFocus = [] { return true; };

    // Switched on after the first load, which would otherwise be held too and never finish.
    service->holdListReads = true;
    auto save = state->saving()->saveInstance();
    // Waiting for this read before starting the refresh fixes the order: the save's read is first
    // in the queue and the refresh's comes after it.
    QTRY_COMPARE(service->heldReads(), 1);  // the save's own read of the list
    auto refresh = state->onRealtimeRefresh();
    QTRY_VERIFY(service->heldReads() >= 2);
    // Reads that start from now on pass freely; those already held still wait to be released one
    // by one.
    service->holdListReads = false;
    // The save's read answers first; the refresh's is still on its way when the save ends.
    service->releaseFirstRead();
    const auto saved = await(std::move(save));
    QCOMPARE(saved.outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    QVERIFY(state->selectedInstance() && state->selectedInstance()->id == saved.id);
    QVERIFY(state->selectedInstance()->documentNumber);
    // Kept so that the end of the refresh can be seen to leave the number unchanged.
    const qint64 number = *state->selectedInstance()->documentNumber;

    while (service->heldReads() > 0) service->releaseFirstRead();
    // The refresh is awaited to its end, so its task does not outlive the screen and the checks
    // below see its final result.
    await(std::move(refresh));
    QVERIFY(state->selectedInstance() && state->selectedInstance()->documentNumber == number);
    QVERIFY(std::any_of(state->list()->instances().cbegin(), state->list()->instances().cend(),
                        [&](const EntityInstance& r) { return r.id == saved.id; }));
  }

  void aFailedSaveOnSwitchingKeepsTheEdits() {
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    auto screen = openScreen(argsFor(m_docType), 1280, 800, service);
    QVERIFY(waitLoaded(screen.get()));
    RecordInstanceScreenState* state = screen->state();
    // Relies on documents made by the earlier tests; this one inserts none.
    QVERIFY(state->list()->instances().size() >= 2);
    const EntityInstance a = state->list()->instances().at(0);
    const EntityInstance b = state->list()->instances().at(1);
    state->selectInstance(a);
    const qint64 description = fieldIds(m_docType).at(1);
    typeInto(input(screen.get(), description), QStringLiteral("Editado e não salvo"));
    service->failSave = true;
    // Switching saves the edits first. As that save fails, the selection has to stay on the first
    // record with the typed text still unsaved.
    await(state->selectInstanceWithAutosave(b));
    QCOMPARE(state->selectedInstance()->id, a.id);
    QCOMPARE(state->form()->text(description), QStringLiteral("Editado e não salvo"));
    QVERIFY(state->form()->hasUnsavedChanges());
    // The toast is the prefix "Erro ao salvar: " followed by the message that the service threw.
    QVERIFY(
        toastTexts(m_notifications).contains(QStringLiteral("Erro ao salvar: Não foi possível conectar ao servidor.")));

    // A rejected form keeps the user there too.
    service->failSave = false;
    typeInto(input(screen.get(), description), QString());
    // typeInto with an empty text leaves the old text selected; this key is what removes it.
    QTest::keyClick(input(screen.get(), description), Qt::Key_Backspace);
    await(state->selectInstanceWithAutosave(b));
    QCOMPARE(state->selectedInstance()->id, a.id);
    // Exactly the emptied required field is reported, and no other.
    QCOMPARE(state->selection()->invalidFieldIds(), QList<qint64>{description});
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_invalid_1280"));
  }

  void unreadableStockFlagsBlockSaving() {
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    // Set before the screen opens, because the flags are read during its load.
    service->failHasStock = true;
    auto screen = openScreen(argsFor(m_docType), 1280, 800, service);
    // The type still counts as loaded when its stock flags cannot be read, so the form opens and
    // the block on saving has to come from layoutError.
    QVERIFY(waitLoaded(screen.get()));
    RecordInstanceScreenState* state = screen->state();
    QVERIFY(!state->type()->layoutError().isEmpty());
    QVERIFY(screen->findChild<QLabel*>("layoutErrorBanner")->isVisible());
    state->selectInstance(state->list()->instances().first());
    typeInto(input(screen.get(), fieldIds(m_docType).at(1)), QStringLiteral("Não pode salvar"));
    const auto result = await(state->saving()->saveInstance());
    QCOMPARE(result.outcome, RecordInstanceScreenState::SaveOutcome::Failed);
    // The save is refused before it reaches the service, so nothing is written with a layout that
    // could not be read in full.
    QCOMPARE(service->saves, 0);
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_layout_error_1280"));

    // The next load reads the flags again and saving works.
    service->failHasStock = false;
    await(state->loadInitialData());
    QVERIFY(state->type()->layoutError().isEmpty());
  }

  // Opened while the backend is gone: the list says so in its place; once it is back the
  // editor reads the type again with the list, so the records have their names and the form
  // its fields, and the failure goes.
  void aFailedFirstLoadReadsTheTypeAgain() {
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    service->failType = true;
    auto screen = openScreen(argsFor(m_clientType), 1280, 800, service);
    RecordInstanceScreenState* state = screen->state();
    LoadStatus* status = state->list()->listStatus();
    // waitLoaded would not do here, as it needs typeLoaded, which stays false after this failure.
    QTRY_VERIFY_WITH_TIMEOUT(!state->isLoading() && status->blocking(), 10000);
    QVERIFY(!state->typeLoaded());
    QVERIFY(!state->type()->layoutError().isEmpty());

    service->failType = false;
    // The fault is cleared first, so this retry finds the server. It is asked of the list's
    // status, yet must bring back the type as well.
    status->retry();  // as the backend's return asks it
    QTRY_VERIFY_WITH_TIMEOUT(state->typeLoaded() && !status->failing(), 10000);
    QVERIFY(state->type()->layoutError().isEmpty());
    QVERIFY(!screen->findChild<QLabel*>("layoutErrorBanner")->isVisible());
    QStringList names;
    for (const EntityInstance& record : state->list()->instances()) names << state->list()->displayNameOf(record);
    // A name can be shown only if the type's fields were read again along with the records. On
    // failure the message prints the names that were found.
    QVERIFY2(names.contains(QStringLiteral("João Silva")), qPrintable(names.join(u", ")));
    state->selectInstance(state->list()->instances().first());
    QTRY_VERIFY(input(screen.get(), fieldIds(m_clientType).at(0)));
  }

  void aListTimeoutIsNotRetriedReducedButAMissingColumnIs() {
    // With a cached list left in place, the state could show old rows and the check for an empty
    // list would fail. The wait lets background cache work finish first.
    RecordListCache::clearUser(m_owner.id);
    RecordListCache::waitForBackgroundWork();
    auto service = std::make_shared<FaultyService>(m_owner.client.get());
    service->listError = supabase::BackendError(0, QStringLiteral("timeout"), QStringLiteral("tempo esgotado"));
    // The state is driven directly, without a screen, so no widget can start a read that would
    // upset the counts.
    RecordInstanceScreenState state(argsFor(m_docType), service, &m_notifications, m_owner.id);
    await(state.loadInitialData());
    // A timeout says nothing about the columns, so asking again for fewer of them would only add
    // another wait: one full read, no reduced one.
    QCOMPARE(service->fullReads, 1);
    QCOMPARE(service->reducedReads, 0);
    QVERIFY(state.list()->instances().isEmpty());

    // 42703 is PostgreSQL's code for an undefined column, an error that a read with fewer columns
    // can get round. The full read still fails, and the rows come from the reduced one.
    service->listError = supabase::BackendError(400, QStringLiteral("42703"), QStringLiteral("column does not exist"));
    QVERIFY(await(state.list()->loadInstances()));
    QCOMPARE(service->reducedReads, 1);
    QVERIFY(!state.list()->instances().isEmpty());
    // Waited for before checking that nothing was stored; a write still in progress would
    // otherwise go unnoticed.
    RecordListCache::waitForBackgroundWork();
    QVERIFY(!RecordListCache(m_owner.id).read(m_docType));  // reduced rows are never cached
  }

  void aMalformedRowIsSkipped() {
    // A type of its own, so the broken row does not get into the lists of other tests.
    const qint64 type = createType("Avulsos", "entidade", "geral",
                                   QJsonArray{fieldItem(QJsonObject{{"name", "Nome"}, {"type", "texto"}})});
    QJsonObject bad = row(type, QJsonArray{"Quebrado"});
    // A string where an object is expected. The row is valid JSON and is stored, but cannot be
    // read as a record.
    bad.insert("stock_info", "não é objeto");
    insertRows(QJsonArray{row(type, QJsonArray{"Bom 1"}), bad, row(type, QJsonArray{"Bom 2"})});
    RecordInstanceScreenState state(argsFor(type), std::make_shared<RecordEditorService>(m_owner.client.get()),
                                    &m_notifications, m_owner.id);
    await(state.loadInitialData());
    QCOMPARE(state.list()->instances().size(), 2);
    QStringList names = state.list()->documentDisplayNames().values();
    // Sorted so that the comparison does not depend on the order in which the map gives its
    // values.
    names.sort();
    QCOMPARE(names, (QStringList{"Bom 1", "Bom 2"}));
    RecordListCache::waitForBackgroundWork();
    // The broken row is kept out of the cache as well, so it cannot come back from there in a
    // later session.
    QCOMPARE(RecordListCache(m_owner.id).read(type)->rows.size(), 2);
  }

  void documentTabsAndStockBadges() {
    insertRows(QJsonArray{[&] {
      QJsonObject r = row(m_docType, QJsonArray{"", "Arquivada"});
      r.insert("is_finalized", true);
      r.insert("document_number", 900);
      return r;
    }()});
    auto screen = openScreen(argsFor(m_docType), 1280);
    QVERIFY(waitLoaded(screen.get()));
    RecordInstanceScreenState* state = screen->state();
    ArchiveTabs* tabs = screen->archiveTabs();
    QVERIFY(tabs->isVisible());
    const int total = static_cast<int>(state->list()->instances().size());
    // No other test finalizes a document, so the one inserted above is the only archived one.
    QCOMPARE(tabs->archivedCount(), 1);
    QCOMPARE(tabs->activeCount(), total - 1);
    // Three quarters of the width falls in the right half, where the archived tab is: for tabs 200
    // wide, at x = 150.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(tabs->width() * 3 / 4, tabs->height() / 2));
    QCOMPARE(state->list()->filteredInstances().size(), 1);
    QVERIFY(state->list()->filteredInstances().first().isFinalized);
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_archived_1280"));

    auto stock = openScreen(argsFor(m_stockType), 1280);
    QVERIFY(waitLoaded(stock.get()));
    QCOMPARE(stock->state()->list()->instances().size(), 5);
    QVERIFY(!stock->archiveTabs()->isVisible());
    stock->state()->selectInstance(stock->state()->list()->instances().first());
    settle();
    QVERIFY(shelltest::saveShot(stock.get(), "record_editor_stock_badges_1280"));
    // The badge shows a quantity the Brazilian way, to its three decimals, in both themes.
    const auto& rows = stock->state()->list()->instances();
    // The quantity 1233.326 must read "1.233,326". All rows are searched, so the order of the list
    // does not matter.
    QVERIFY(std::any_of(rows.begin(), rows.end(), [](const auto& r) {
      return r.stockInfo && stockBadge(*r.stockInfo).text == QStringLiteral("Em Estoque (1.233,326)");
    }));
    theme::AppTheme::applyTo(stock.get(), theme::AppTheme::dark());
    settle();
    QVERIFY(shelltest::saveShot(stock.get(), "record_editor_stock_badges_1280_dark"));
  }

  void theDialogFormHandsBackTheNewId() {
    QWidget host;
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(1280, 900);
    host.show();
    auto type = std::make_shared<CustomEntity>();
    type->id = m_docType;
    type->name = QStringLiteral("Ordem de Serviço");
    // Two levels: the outer one stays empty while the dialog is open, and the inner one is the
    // dialog's answer, the id of the saved record.
    std::optional<std::optional<qint64>> result;
    // Runs up to its first wait and then goes on through the event loop. It writes into result
    // through a pointer, so result is declared before the task.
    auto task = runDialog(&host, type, testing::servicesOver(m_owner.client.get(), &host), &m_notifications, m_owner.id,
                          &result);
    QTRY_VERIFY(host.findChild<RecordInstanceScreen*>("RecordInstanceDialogForm"));
    auto* form = host.findChild<RecordInstanceScreen*>("RecordInstanceDialogForm");
    QVERIFY(waitLoaded(form));
    QTRY_VERIFY(form->formPanel()->saveButton());
    QVERIFY(!form->listPanel()->isVisible());
    typeInto(input(form, fieldIds(m_docType).at(1)), QStringLiteral("Pelo diálogo"));
    settle();
    QVERIFY(shelltest::saveShot(&host, "record_editor_dialog_1280"));
    QTest::mouseClick(form->formPanel()->saveButton(), Qt::LeftButton);
    // The outer level first, to know the dialog has closed, and then the inner one, to know that
    // it closed with an id.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(result->has_value());
    const QJsonObject stored = await(m_owner.client->from("entity_instances")
                                         .select("field_values, document_number")
                                         .eq("id", **result)
                                         .single())
                                   .toObject();
    QCOMPARE(stored.value("field_values").toArray().at(1).toString(), QStringLiteral("Pelo diálogo"));
    QVERIFY(stored.value("document_number").toInteger() > 0);
  }

  void aWorkflowStepHostsTheFormAndFlushesItsEdits() {
    // Inserted directly, since a step opens a record that already exists.
    const qint64 recordId =
        insertRows(QJsonArray{row(m_docType, QJsonArray{QString::number(m_clients.at(0)), "Etapa", "10.0"})})
            .at(0)
            .toObject()
            .value("id")
            .toInteger();
    RecordEditorArgs args = argsFor(m_docType);
    // Names the record to open; with formOnly there is no list from which to pick it.
    args.recordId = recordId;
    args.formOnly = true;
    args.header = false;
    args.embedded = true;
    args.workflow = true;
    int changeClient = 0;
    // Captures a local by reference, which holds because the screen is declared after the counter
    // and so is destroyed before it.
    args.onChangeClient = [&changeClient] { ++changeClient; };
    auto screen = openScreen(args, 1280);
    QVERIFY(waitLoaded(screen.get()));
    RecordInstanceScreenState* state = screen->state();
    QTRY_VERIFY(state->selectedInstance() && state->selectedInstance()->id == recordId);
    QVERIFY(!screen->listPanel()->isVisible());
    QVERIFY(!screen->findChild<QLabel*>("workflowBanner"));
    QTest::mouseClick(screen->findChild<QWidget*>("changeClientButton"), Qt::LeftButton);
    QCOMPARE(changeClient, 1);

    // The host leaves the step: pending edits are saved without waiting.
    const qint64 description = fieldIds(m_docType).at(1);
    typeInto(input(screen.get(), description), QStringLiteral("Etapa revisada"));
    // Returns without a result to await, so the outcome is polled for and then read from the
    // backend.
    screen->flushAutoSave();
    QTRY_VERIFY_WITH_TIMEOUT(!state->form()->hasUnsavedChanges() && !state->saving()->isSaving(), 10000);
    const QJsonObject stored =
        await(m_owner.client->from("entity_instances").select("field_values").eq("id", recordId).single()).toObject();
    QCOMPARE(stored.value("field_values").toArray().at(1).toString(), QStringLiteral("Etapa revisada"));
    settle();
    QVERIFY(shelltest::saveShot(screen.get(), "record_editor_workflow_step_1280"));
  }

  void theCacheIsGoneAfterSignOut() {
    // Written here so that there is surely something to remove; the read that follows proves it
    // was there before the sign-out.
    QVERIFY(RecordListCache(m_owner.id).write(m_bigType, QJsonArray{QJsonObject{{"id", 1}}}, {}));
    QVERIFY(RecordListCache(m_owner.id).read(m_bigType));
    AuthStateTracker tracker(&m_owner.client->auth());
    // The sign-up took place before this tracker existed, so the session is reported to it by
    // hand.
    tracker.report(AuthChange::SignedIn, tracker.currentSession());
    RecordListCacheJanitor janitor(&tracker);
    // Ends the session that the shared client uses, so a test needing the backend as the owner has
    // to be declared before this one.
    await(m_owner.client->auth().signOut());
    // The removal may still be running in the background when signOut returns.
    RecordListCache::waitForBackgroundWork();
    QVERIFY(!RecordListCache(m_owner.id).read(m_bigType));
    // The user's whole folder must go, not just the entry for the one type written above.
    QVERIFY(!QDir(RecordListCache::userFolder(m_owner.id)).exists());
  }
};

QTEST_MAIN(RecordEditorScreenTest)
#include "screen_test.moc"
