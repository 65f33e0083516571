// Two members of one workspace with the same record open in two editors, driven as people
// type and press "Salvar": different fields both kept in either order, the same field asks
// which value stays, and a change or a deletion by the other shows in a form with unsaved edits.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "backend_fixture.h"
#include "checked_wait.h"
#include "cutting_proxy.h"
#include "editor_window.h"
#include "network_idle.h"
#include "record_types_fixture.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/backend/realtime_sync_service.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"

using namespace brivanta;
using sync_test::await;

namespace {

// Builds one text-field entry of a type layout; initTestCase puts three of these in an array and
// passes it to records_testing::layout.
QJsonObject textField(const QString& name) {
  return QJsonObject{{"type", "field"}, {"field", QJsonObject{{"name", name}, {"type", "texto"}}}};
}

}  // namespace

// The first three tests each make a record, open it through open() with one client per member, and
// type before anyone saves, so a form holds unsaved edits when the other's change arrives. Results
// are checked twice: in the row that stored() reads from the server and in the form's own state.
// Users, record type and m_fields are set up once and shared; every data row makes a fresh record,
// so runs don't see each other's edits.
class TwoPeopleTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_a;
  sync_test::User m_b;
  QString m_workspaceId;
  // Runs on A's client, so records made or deleted through it count as A's doing from B's point of
  // view. Like m_sync it keeps a raw client pointer; being declared after the users, both are
  // destroyed before them.
  std::unique_ptr<RecordsGateway> m_gateway;
  std::unique_ptr<RealtimeSyncService> m_sync;
  // Zero until initTestCase has saved the type; makeRecord, open and recordsNamed depend on it.
  qint64 m_typeId = 0;
  // Field ids by position: index 1 is the phone both here and in a record's field_values, so one
  // number picks the input and the stored value.
  QList<qint64> m_fields;  // Nome, Telefone, E-mail
  NotificationService m_notifications;

  // The three values go by position, so a type with more or fewer fields needs this list changed
  // too.
  qint64 makeRecord(const QString& name) {
    RecordInstanceSave save;
    save.recordTypeId = m_typeId;
    save.fieldValues = QStringList{name, "", ""};
    return await(m_gateway->saveRecordInstance(save));
  }
  // Reads the row itself, past any editor. No row gives nullopt, which tells a deleted record from
  // one with empty values; polling callers turn it into an empty list, so a missing row simply
  // doesn't match yet.
  std::optional<QStringList> stored(qint64 id) {
    const QJsonArray rows =
        await(m_a.client->from("entity_instances").select("field_values").eq("id", id).execute()).toArray();
    if (rows.isEmpty()) return std::nullopt;
    QStringList values;
    for (const QJsonValue& v : rows.first().toObject().value("field_values").toArray()) values << v.toString();
    return values;
  }

  std::unique_ptr<RecordInstanceScreen> open(sync_test::User& user, qint64 recordId) {
    return open(user.client.get(), user.id, recordId);
  }
  // Without a recordId the editor opens on the type alone, which is how the create test starts.
  // The client is a separate parameter so that test can pass one that goes through a proxy.
  std::unique_ptr<RecordInstanceScreen> open(supabase::Client* client, const QString& userId,
                                             std::optional<qint64> recordId) {
    RecordEditorArgs args;
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = m_typeId;
    args.recordId = recordId;
    auto screen = record_editor_testing::showEditor(args, std::make_shared<RecordEditorService>(client),
                                                    &m_notifications, client, userId, 1100, 800);
    // Typing must not start before the form is built: this waits for the type, for the requested
    // record if there is one, and for the first input to exist. Only then are the client's
    // remaining requests given time to settle, and that result is ignored.
    testing::waitOrFail(
        [&] {
          const auto& selected = screen->state()->selectedInstance();
          return !screen->state()->isLoading() && screen->state()->typeLoaded() &&
                 (!recordId || (selected && selected->id == *recordId)) && input(screen.get(), 0) != nullptr;
        },
        30000);
    (void)record_editor_testing::settle({client->network()});
    return screen;
  }
  // Compares the first field's value here rather than in the query, and returns every match, so a
  // record created twice shows up as two ids.
  QList<qint64> recordsNamed(const QString& name) {
    QList<qint64> ids;
    for (const QJsonValue& row :
         await(m_a.client->from("entity_instances").select("id, field_values").eq("template_id", m_typeId).execute())
             .toArray())
      if (row.toObject().value("field_values").toArray().first().toString() == name)
        ids << row.toObject().value("id").toInteger();
    return ids;
  }
  // Inputs are found by object name, built from the field's id and not its position. The result is
  // null until the form has made the input; open() polls for that and type() checks it.
  QLineEdit* input(RecordInstanceScreen* screen, int field) const {
    return screen->findChild<QLineEdit*>(QStringLiteral("input_%1").arg(m_fields.value(field)));
  }
  // Appends: end(false) moves the cursor behind the existing text without selecting it. A failed
  // QVERIFY leaves only this helper, and the calling test runs on.
  static void type(QLineEdit* edit, const QString& text) {
    QVERIFY(edit);
    edit->setFocus();
    edit->end(false);
    QTest::keyClicks(edit, text);
  }
  // Presses the real button and returns at once; callers have to poll the row or the form's state
  // to see the save's outcome.
  static void save(RecordInstanceScreen* screen) {
    QWidget* button = screen->formPanel()->saveButton();
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The dialogs appear as a result of network traffic, so this waits up to ten seconds before
  // looking the dialog up.
  static widgets::AppDialog* dialog(QWidget* root, const QString& name) {
    testing::waitOrFail([&] { return root->findChild<widgets::AppDialog*>(name) != nullptr; }, 10000);
    return root->findChild<widgets::AppDialog*>(name);
  }

 private slots:
  // The order matters: B must have joined before opening A's records, the type must be saved
  // before its field ids can be read, and the feed must be live before the first test. A failure
  // here makes QtTest skip the tests.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    // Sends QStandardPaths to test locations, away from the real user's files.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    m_a = await(sync_test::signUp(*m_backend));
    m_b = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_a, "Oficina a Dois"));
    await(sync_test::join(m_a, m_b, m_workspaceId));
    m_gateway = std::make_unique<RecordsGateway>(m_a.client.get());
    EntityTemplateSave type;
    type.workspaceId = m_workspaceId;
    type.name = "Clientes";
    type.iconName = "category";
    type.templateType = TemplateType::entidade;
    type.entityCategory = EntityCategory::geral;
    type.layoutItems =
        records_testing::layout(QJsonArray{textField("Nome"), textField("Telefone"), textField("E-mail")});
    m_typeId = await(m_gateway->saveOrUpdateEntityTemplate(type));
    for (const QJsonValue& r :
         await(m_a.client->from("custom_fields").select("id").eq("entity_id", m_typeId).execute()).toArray())
      m_fields << r.toObject().value("id").toInteger();
    // The query asks for no order, so the ids are sorted here. Positions 0, 1 and 2 then match the
    // layout as long as ids rise in layout order.
    std::sort(m_fields.begin(), m_fields.end());
    QCOMPARE(m_fields.size(), 3);
    // The feed both editors follow: the other member's saves reach this process through it.
    m_sync = std::make_unique<RealtimeSyncService>(m_b.client.get());
    // The spy exists before start(), so the signal can't be missed. Without a confirmed
    // subscription an early save could go by unseen and the notices would never come.
    QSignalSpy subscribed(m_sync.get(), &RealtimeSyncService::subscribed);
    m_sync->start(m_workspaceId);
    QVERIFY(subscribed.wait(10000));
  }

  void differentFieldsBothKept_data() {
    QTest::addColumn<bool>("phoneFirst");
    QTest::newRow("the phone is saved first") << true;
    QTest::newRow("the e-mail is saved first") << false;
  }
  // With phoneFirst true, A saves field 1 first while B still holds the e-mail in field 2; with
  // false the roles swap. Either way the second form has an unsaved edit when the first save
  // reaches it.
  void differentFieldsBothKept() {
    QFETCH(bool, phoneFirst);
    const qint64 id = makeRecord("Maria");
    auto a = open(m_a, id);
    auto b = open(m_b, id);
    type(input(b.get(), 2), "maria@exemplo.com");
    type(input(a.get(), 1), "11 98888-7777");
    RecordInstanceScreen* first = phoneFirst ? a.get() : b.get();
    RecordInstanceScreen* second = phoneFirst ? b.get() : a.get();
    const int secondsField = phoneFirst ? 2 : 1;
    const int firstsField = phoneFirst ? 1 : 2;
    const QString firstsValue = phoneFirst ? "11 98888-7777" : "maria@exemplo.com";

    save(first);
    QTRY_COMPARE_WITH_TIMEOUT(stored(id).value_or(QStringList()).value(firstsField), firstsValue, 10000);
    // The other form, still holding its own unsaved edit, says so and takes the untouched field.
    QTRY_VERIFY_WITH_TIMEOUT(second->state()->saving()->remoteNotice().contains("alterado por outra pessoa"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(input(second, firstsField)->text(), firstsValue, 5000);
    // Taking in the other's value must neither count as saving nor wipe this form's own edit.
    QVERIFY(second->state()->form()->hasUnsavedChanges());
    QVERIFY(input(second, secondsField)->text() == (phoneFirst ? "maria@exemplo.com" : "11 98888-7777"));

    // The second form was opened before the first save. Writing back the row as it was then would
    // blank the first member's value, so the full row is compared.
    save(second);
    QTRY_COMPARE_WITH_TIMEOUT(stored(id).value_or(QStringList()),
                              (QStringList{"Maria", "11 98888-7777", "maria@exemplo.com"}), 10000);
    // The row can be right before the form has handled the answer, so the form's state is polled
    // as well.
    QTRY_VERIFY(!second->state()->saving()->isSaving() && !second->state()->form()->hasUnsavedChanges());
  }

  void theSameFieldAsksWhichValueStays_data() {
    QTest::addColumn<bool>("keepMine");
    QTest::newRow("keeps their own") << true;
    QTest::newRow("takes the other's") << false;
  }
  void theSameFieldAsksWhichValueStays() {
    QFETCH(bool, keepMine);
    const qint64 id = makeRecord("João");
    auto a = open(m_a, id);
    auto b = open(m_b, id);
    type(input(b.get(), 1), "2222");
    // An edit nobody disputes: it must be saved whichever answer the dialog gets.
    type(input(b.get(), 2), "joao@exemplo.com");
    type(input(a.get(), 1), "1111");
    save(a.get());
    QTRY_COMPARE_WITH_TIMEOUT(stored(id).value_or(QStringList()).value(1), QString("1111"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(b->state()->saving()->remoteNotice().contains("alterado por outra pessoa"), 10000);
    QCOMPARE(input(b.get(), 1)->text(), QString("2222"));  // what B typed is not replaced

    save(b.get());
    widgets::AppDialog* ask = dialog(b.get(), "saveConflictDialog");
    QVERIFY(ask);
    // Both values are shown; nothing was written meanwhile.
    const auto* field = ask->findChild<QLabel*>("conflictField");
    QVERIFY(field);
    QVERIFY2(field->text().contains("2222") && field->text().contains("1111"), qPrintable(field->text()));
    // The e-mail is still empty too: the whole save is held back while the question is open, not
    // just the disputed phone.
    QCOMPARE(stored(id).value_or(QStringList()), (QStringList{"João", "1111", ""}));
    shelltest::flushLayouts();
    QVERIFY(shelltest::saveShot(b.get(), keepMine ? "two_people_conflict" : "two_people_conflict_take"));

    // Keeping ends with phone 2222 and taking with 1111; the e-mail is written in both cases.
    QTest::mouseClick(ask->findChild<widgets::AppButton*>(keepMine ? "keepMine" : "takeTheirs"), Qt::LeftButton);
    const QString phone = keepMine ? "2222" : "1111";
    QTRY_COMPARE_WITH_TIMEOUT(stored(id).value_or(QStringList()), (QStringList{"João", phone, "joao@exemplo.com"}),
                              10000);
    QTRY_COMPARE(input(b.get(), 1)->text(), phone);
  }

  void aDeletionElsewhereIsShownAndCanBeSavedAsNew() {
    const qint64 id = makeRecord("Ana");
    auto b = open(m_b, id);
    type(input(b.get(), 2), "ana@exemplo.com");
    // B presses nothing: the dialog has to come from the feed alone.
    await(m_gateway->deleteRecordInstance(id));
    widgets::AppDialog* gone = dialog(b.get(), "goneRecordDialog");
    QVERIFY(gone);
    QVERIFY(b->state()->saving()->recordGone());
    QVERIFY(b->state()->saving()->remoteNotice().contains("excluído por outra pessoa"));
    QTest::mouseClick(gone->findChild<widgets::AppButton*>("saveAsNew"), Qt::LeftButton);
    // The old record may still be selected for a while, so the wait is for a different id and not
    // just for any selection.
    QTRY_VERIFY_WITH_TIMEOUT(b->state()->selectedInstance() && b->state()->selectedInstance()->id != id, 10000);
    const qint64 copy = b->state()->selectedInstance()->id;
    QCOMPARE(stored(copy).value_or(QStringList()), (QStringList{"Ana", "", "ana@exemplo.com"}));
    // Saving as new must not bring the deleted id back.
    QVERIFY(!stored(id));
  }

  // The server makes the new record, its answer is lost on the way, the user presses "Salvar"
  // again: the form ends on that one record.
  void aCreateRetriedAfterALostAnswerMakesOneRecord() {
    // This test needs its own client because its requests have to pass through the proxy. The
    // proxy is declared first, so it outlives the client and the editor that use it.
    CuttingProxy proxy(m_backend->url);
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    supabase::Client client(proxy.url(), m_backend->anonKey, options);
    await(client.initialize());
    await(client.auth().signInWithPassword(m_b.email, "Senha-Forte-123"));
    auto b = open(&client, m_b.id, std::nullopt);
    QTest::mouseClick(b->findChild<QWidget*>("newRecordButton"), Qt::LeftButton);
    // A blank form has no selected record, and its first input must be visible before typing.
    QTRY_VERIFY(!b->state()->selectedInstance() && input(b.get(), 0) && input(b.get(), 0)->isVisible());
    type(input(b.get(), 0), "Bruno Retentado");

    proxy.cutAnswerTo("POST /rest/v1/entity_instances");
    save(b.get());
    // One cut proves the answer really was dropped; the save must also have ended, or the next
    // check of the selection would come too early.
    QTRY_VERIFY_WITH_TIMEOUT(proxy.cuts() == 1 && !b->state()->saving()->isSaving(), 20000);
    QCOMPARE(recordsNamed("Bruno Retentado").size(), 1);  // the server did make it
    // The network layer may have resent the request itself; otherwise the user presses again.
    if (!b->state()->selectedInstance()) save(b.get());
    QTRY_VERIFY_WITH_TIMEOUT(b->state()->selectedInstance() && !b->state()->saving()->isSaving(), 20000);
    const QList<qint64> made = recordsNamed("Bruno Retentado");
    QCOMPARE(made.size(), 1);
    // The form must hold the id of the record the server made on the first try, so later edits go
    // to that row.
    QCOMPARE(b->state()->selectedInstance()->id, made.first());
  }
};

QTEST_MAIN(TwoPeopleTest)
#include "two_people_test.moc"
