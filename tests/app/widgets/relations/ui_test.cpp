// The record pickers, the relationship fields and the stock items field offscreen against the
// local backend: what they list and show, what they hand back, the records they create through
// the record editor and the requests they make.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QPointer>
#include <QBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <qcorotimer.h>

#include <memory>
#include <utility>

#include "accessibility_walk.h"
#include "backend_fixture.h"
#include "network_idle.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "services/app_event_bus.h"
#include "services/app_services.h"
#include "services/notification_service.h"
#include "services/records/records_gateway.h"
#include "services/records/relations_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/popup_menu.h"
#include "widgets/pricing/measure_converter.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/relations/searchable_multiple_relationship_field.h"
#include "widgets/relations/searchable_relationship_field.h"
#include "widgets/relations/stockable_relationship_field.h"
#include "widgets/relations/stockable_selection_dialog.h"

using namespace brivanta;
using namespace brivanta::relations;
using records_testing::RequestCounter;
using sync_test::await;

namespace {

// Wraps a field definition in the layout item shape that createType passes on, where an item may
// also be something other than a field, such as the stock block.
QJsonObject fieldItem(const QJsonObject& field) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), field}};
}

// Fails the fields read while `failFields` is above 0, once per read.
class FaultyRelations : public RelationsService {
 public:
  using RelationsService::RelationsService;
  // Tests set this before opening a dialog: with 1, the opening read fails and the retry gets
  // through.
  int failFields = 0;
  QCoro::Task<QList<PickerField>> readPickerFields(qint64 typeId) override {
    // The count drops before the throw. As this function is a coroutine, the exception reaches
    // whoever awaits the task and is not thrown at the call itself, just like a failed request.
    if (failFields > 0) {
      --failFields;
      throw AppError(AppError::Kind::Network, QStringLiteral("Não foi possível conectar ao servidor."));
    }
    co_return co_await RelationsService::readPickerFields(typeId);
  }
};

// Answers the first read of each kind late, so a later read overtakes it.
class LateFirstReply : public RelationsService {
 public:
  using RelationsService::RelationsService;
  // Values and labels have separate flags, so a chip field and a single field sharing this service
  // each get one late answer.
  bool valuesLate = true;
  bool labelLate = true;
  int lateAnswers = 0;  // late answers handed back to their callers
  QCoro::Task<QList<PickableRecord>> readRecordValues(QList<qint64> ids) override {
    // The flag is cleared before the first suspension. A second call made while this one is still
    // waiting therefore sees false and answers without the delay.
    const bool late = std::exchange(valuesLate, false);
    // The real read is done first and its result held for 600 ms, so the late answer carries
    // genuine data for the older ids and would be visible if a field applied it.
    QList<PickableRecord> rows = co_await RelationsService::readRecordValues(ids);
    if (late) {
      const auto wait = std::chrono::milliseconds(600);
      co_await QCoro::sleepFor(wait);
      // Counted after the wait, just before the rows are handed back, so a test can tell that the
      // late answer has really come.
      ++lateAnswers;
    }
    co_return rows;
  }
  // Same scheme as readRecordValues, for the label of a single link.
  QCoro::Task<QString> readLinkLabel(qint64 recordId) override {
    const bool late = std::exchange(labelLate, false);
    QString label = co_await RelationsService::readLinkLabel(recordId);
    if (late) {
      const auto delay = std::chrono::milliseconds(600);
      co_await QCoro::sleepFor(delay);
      ++lateAnswers;
    }
    co_return label;
  }
};

template <typename T>
T* openDialog() {
  // Looks at top-level windows alone and does not search inside them; shownDialog below does both.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
  // Null is a normal result while a dialog is still opening, and the callers poll until it turns
  // non-null.
  return nullptr;
}

// The shown dialog of class T, a window of its own or inside one.
template <typename T>
T* shownDialog() {
  // When several visible dialogs match, the last one met wins, because the loops overwrite the
  // result instead of returning early.
  T* dialog = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<T*>(top); d && d->isVisible()) dialog = d;
    // findChildren searches the whole subtree, so a dialog nested several levels inside a window
    // is found too.
    for (auto* d : top->findChildren<T*>())
      if (d->isVisible()) dialog = d;
  }
  return dialog;
}

// Reads the display text from the model, not from the painted rows, so names scrolled out of view
// are included and names hidden by a search are not.
QStringList rowNames(const QListView* list) {
  QStringList out;
  for (int i = 0; i < list->model()->rowCount(); ++i) out << list->model()->index(i, 0).data().toString();
  return out;
}

// Gives -1 when the name is not listed, which clickRow rejects. The number holds for the current
// list only and must be looked up again after a search or a reload.
int rowOf(const QListView* list, const QString& name) { return int(rowNames(list).indexOf(name)); }

}  // namespace

class RelationsUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Members are destroyed in reverse order of declaration, so m_gateway, built on this user's
  // client, goes before the client does. Keep m_owner above it.
  sync_test::User m_owner;
  QString m_workspaceId;
  std::unique_ptr<RecordsGateway> m_gateway;
  std::unique_ptr<QWidget> m_host;
  AppServices* m_services = nullptr;
  // Ids of the record types, 0 until initTestCase has created them; the test methods read them and
  // leave them unchanged.
  qint64 m_clientType = 0, m_supplierType = 0, m_productType = 0, m_serviceType = 0, m_docType = 0, m_emptyType = 0;
  // Ids in the order of the rows in initTestCase, which the tests index by number: supplier 0 is
  // "Café Especial Ltda", 1 "Açougue São João", 2 the one with a blank name, 3 "Padaria Pão
  // Quente"; product 0 is the coffee, 1 the screw, 2 the box.
  QList<qint64> m_clients, m_suppliers, m_products;
  qint64 m_service = 0;
  qint64 m_gone = 0;  // a record that was deleted

  // Saves a type through the gateway and blocks until its id comes back. The names are parsed into
  // enums here so that the calls below can stay plain strings.
  qint64 createType(const QString& name, const QString& templateType, const QString& category, const QJsonArray& items,
                    const std::optional<QString>& sigla = std::nullopt, bool hasStock = false, bool isService = false) {
    EntityTemplateSave save;
    save.workspaceId = m_workspaceId;
    save.name = name;
    save.iconName = QStringLiteral("category");
    // An unknown template name turns into entidade without an error, so a typing mistake in a
    // caller shows up later, as a type of the wrong kind.
    save.templateType = templateTypeFromName(templateType).value_or(TemplateType::entidade);
    save.entityCategory = entityCategoryFromName(category);
    save.sigla = sigla;
    save.hasStock = hasStock;
    save.isService = isService;
    save.layoutItems = records_testing::layout(items);
    return await(m_gateway->saveOrUpdateEntityTemplate(save));
  }

  // The query asks for no order, so the ids are sorted here. Callers take first() as the field
  // with the lowest id: the name field of suppliers and products, and "Itens" of the document
  // type.
  QList<qint64> fieldIds(qint64 typeId) {
    QList<qint64> ids;
    for (const QJsonValue& r :
         await(m_owner.client->from("custom_fields").select("id").eq("entity_id", typeId).execute()).toArray())
      ids << r.toObject().value("id").toInteger();
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  // Returns the new ids for the rows given. The callers match them to their rows by position, so
  // the order of the rows in the array matters.
  QList<qint64> insert(const QJsonArray& rows) {
    QList<qint64> ids;
    for (const QJsonValue& v : records_testing::insertInPages(*m_owner.client, "entity_instances", rows))
      ids << v.toObject().value("id").toInteger();
    return ids;
  }

  // Values are matched to fields by position. Callers add keys such as stock_info or
  // document_number to the object before inserting it.
  QJsonObject row(qint64 typeId, const QJsonArray& values) {
    return QJsonObject{{"workspace_id", m_workspaceId}, {"template_id", typeId}, {"field_values", values}};
  }

  // Make the counter right before the action to be measured, after any set-up requests. The
  // returned temporary is built directly in the caller's variable, without a copy or a move.
  RequestCounter counter() { return RequestCounter(m_owner.client->network()); }

  // An in-memory field that is not stored in the backend. The name serves both as the field's own
  // name and as the name of the referenced type.
  CustomField linkField(qint64 referenced, const QString& name = QStringLiteral("Vínculo")) {
    CustomField f;
    f.id = 1;
    f.name = name;
    f.type = FieldType::relacionamento;
    f.referencedEntityId = referenced;
    f.referencedEntity = name;
    return f;
  }

  // A surface in the host window for a control under test.
  QWidget* surface(QWidget* control, int width = 640) {
    // The host window is the parent, so a page that a failed test leaves open is still destroyed
    // with the host.
    auto* page = new QWidget(m_host.get());
    // The tests end with close(), and this attribute makes that delete the page together with the
    // control in it. Neither pointer may be used afterwards.
    page->setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    // The tests create the control without a parent; from here on the page owns it.
    control->setParent(page);
    column->addWidget(control);
    // The stretch takes the spare height, so the control sits at the top at its natural height.
    column->addStretch();
    theme::AppTheme::applyTo(page, theme::AppTheme::light());
    page->resize(width, 420);
    page->show();
    return page;
  }

  // Events are processed while waiting, for up to 30 seconds. A failed read ends the loading too,
  // so true means finished, not succeeded; check bodyPage to tell the two apart.
  static bool waitLoaded(RecordPickerDialog* dialog) {
    return QTest::qWaitFor([dialog] { return !dialog->state()->isLoading(); }, 30000);
  }

  // Types at the cursor without clearing what is there, so a test that searches twice clears the
  // edit in between.
  static void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    for (const QChar ch : text) {
      // Characters below 128 go out as ordinary key clicks. Others, such as "ã" at 227, are sent
      // as a key event that carries the text with an unknown key.
      if (ch.unicode() < 128) QTest::keyClick(edit, ch.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
  }

  static void clickRow(QListView* list, int row) {
    // Catches the -1 that rowOf gives for a name that is not listed.
    QVERIFY(row >= 0);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    list->scrollTo(list->model()->index(row, 0));
    // The position is asked for after scrollTo, since scrolling moves the rows. It is in viewport
    // coordinates, which is why the click goes to the viewport and not to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    Q_UNUSED(rect);
  }

  // Messages of the toasts that the notification service holds at the moment of the call, so tests
  // poll it for an expected text.
  QStringList toasts() const {
    QStringList out;
    for (const ToastInfo& t : m_services->notifications()->toasts()) out << t.message;
    return out;
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    // A failure in initTestCase makes Qt Test skip the test functions, so without a backend the
    // run reports this one problem text.
    if (!m_backend) QFAIL(qPrintable(problem));
    // Sends standard paths to test locations, away from the real settings and caches of the person
    // running the tests. It comes before the services are created.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    // The set-up runs in this order because each step needs the one before: the user owns the
    // workspace, and the types and records below are stored under the workspace id.
    m_owner = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Loja dos Vínculos"));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());

    m_host = std::make_unique<QWidget>();
    m_services = new AppServices(m_host.get());
    // The services share the client of m_owner, so requests made by the widgets go through the
    // same network object that counter() and networkIdle watch.
    m_services->setBackend(m_owner.client.get(), nullptr);
    m_services->attachTo(m_host.get());
    theme::AppTheme::applyTo(m_host.get(), theme::AppTheme::light());
    m_host->resize(1280, 800);
    // The host is shown before any test opens a dialog over it, because the visibility checks on
    // pages and dialogs depend on a visible parent.
    m_host->show();

    m_clientType = await(m_gateway->createDefaultClientEntity(m_workspaceId));
    // A client has just a name here, which is what document labels show after the number.
    m_clients =
        insert(QJsonArray{row(m_clientType, QJsonArray{"João Silva"}), row(m_clientType, QJsonArray{"Maria Souza"})});

    auto text = [](const char* name) { return fieldItem(QJsonObject{{"name", name}, {"type", "texto"}}); };
    // Six text fields give value positions 0 to 5. Observação, at position 5, is the one that the
    // search leaves out.
    m_supplierType = createType(
        "Fornecedor", "entidade", "contato",
        QJsonArray{text("Nome"), text("Telefone"), text("Bairro"), text("Cidade"), text("UF"), text("Observação")});
    // The four rows cover the label cases: many values, an empty phone between filled values, an
    // empty name, and a name with nothing after it.
    m_suppliers = insert(QJsonArray{
        row(m_supplierType, QJsonArray{"Café Especial Ltda", "81 3333-0000", "Boa Vista", "Recife", "PE", "quinta"}),
        row(m_supplierType, QJsonArray{"Açougue São João", "", "Centro", "Olinda"}),
        row(m_supplierType, QJsonArray{"", "81 9999-1111"}), row(m_supplierType, QJsonArray{"Padaria Pão Quente"})});

    // One layout for both stock-keeping types. The stock block is a layout item of its own and not
    // a field, so the name is the one value in field_values.
    const QJsonArray stock{text("Nome"), QJsonObject{{"type", "stock_block"}}};
    m_productType = createType("Produtos", "entidade", "catalogo", stock, std::nullopt, true);
    m_serviceType = createType("Serviços", "entidade", "catalogo", stock, std::nullopt, true, true);
    // Without info the stock_info key is left out altogether, which gives a record that has no
    // stock information, as opposed to one with zeros.
    auto product = [&](qint64 type, const QString& name, const std::optional<QJsonObject>& info) {
      QJsonObject r = row(type, QJsonArray{name});
      if (info) r.insert("stock_info", *info);
      return r;
    };
    // The 20 percent fee is a share of the final price, not an addition to the sale value: 80 / (1
    // - 0.20) = 100, where adding 20 percent would give 96. The tests below expect 100,00.
    const QJsonObject withFees{
        {"saleValue", 80.0},
        {"quantityAvailable", 5.0},
        {"unit", "Quilograma (kg)"},
        {"appliedFees", QJsonArray{QJsonObject{
                            {"feeId", "f1"}, {"feeName", "Cartão"}, {"feeValue", 20.0}, {"feeType", "percentual"}}}}};
    // Between them the products cover a price with a fee and a convertible unit, no stock
    // information, and a plain price with a unit that has no conversion.
    m_products = insert(QJsonArray{
        product(m_productType, "Café em grão", withFees), product(m_productType, "Parafuso", std::nullopt),
        product(m_productType, "Caixa de papelão", QJsonObject{{"saleValue", 3.5}, {"unit", "Caixa grande"}})});
    m_service = insert(QJsonArray{product(m_serviceType, "Instalação", QJsonObject{{"saleValue", 150.0}})}).first();

    // The stock items field has a lower id than the client field, so it takes no value slot.
    m_docType = createType("Orçamento", "documento", "documento",
                           QJsonArray{fieldItem(QJsonObject{{"name", "Itens"},
                                                            {"type", "relacionamento"},
                                                            {"selectionType", "multipla"},
                                                            {"referencedEntityId", m_productType}}),
                                      fieldItem(QJsonObject{{"name", "Cliente"},
                                                            {"type", "relacionamento"},
                                                            {"selectionType", "unica"},
                                                            {"referencedEntityId", m_clientType}}),
                                      text("Descrição")},
                           QStringLiteral("ORC"));
    // Gets no records, for the picker's empty state.
    m_emptyType = createType("Veículo", "entidade", "geral", QJsonArray{text("Placa")});

    // Inserted and then deleted, so the id once belonged to a real supplier but no longer has a
    // row. Tests use it for links that point to a deleted record.
    m_gone = insert(QJsonArray{row(m_supplierType, QJsonArray{"Apagado"})}).first();
    await(m_owner.client->from("entity_instances").remove().eq("id", m_gone).execute());
  }

  // --- single picker -----------------------------------------------------------------------

  void singlePickerListsSearchesAndPicks() {
    auto* dialog = new RelationshipSelectionDialog(m_supplierType, nullptr, m_host.get());
    dialog->open();
    // open() returns at once and no events have run since, so the dialog is still loading and its
    // title cannot name the type yet.
    QCOMPARE(dialog->bodyPage(), QStringLiteral("loading"));
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Selecionar Item"));
    QVERIFY(shelltest::saveShot(dialog, "relations_single_picker_loading"));
    QVERIFY(waitLoaded(dialog));
    QCOMPARE(dialog->bodyPage(), QStringLiteral("list"));
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Selecionar Fornecedor"));
    QCOMPARE(dialog->searchEdit()->placeholderText(), QStringLiteral("Pesquisar Fornecedor..."));
    // Newest first, with the fallback name and subtitles of two parts at most.
    QCOMPARE(rowNames(dialog->listView()),
             (QStringList{"Padaria Pão Quente", "Registro #" + QString::number(m_suppliers[2]), "Açougue São João",
                          "Café Especial Ltda"}));
    // Row 3 is the oldest supplier. It also has a city and a state, but the subtitle stops after
    // the phone and the district.
    const QModelIndex cafe = dialog->listView()->model()->index(3, 0);
    QCOMPARE(cafe.data(RecordPickerModel::SubtitleRole).toString(),
             QStringLiteral("Telefone: 81 3333-0000 · Bairro: Boa Vista"));
    QCOMPARE(dialog->listView()->model()->index(1, 0).data(RecordPickerModel::SubtitleRole).toString(),
             QStringLiteral("Telefone: 81 9999-1111"));
    QVERIFY(dialog->columnHeader()->isVisible());
    QVERIFY(shelltest::saveShot(dialog, "relations_single_picker_list"));

    // Accents ignored; the district (position 2) is searched, a value at position 5 never.
    typeInto(dialog->searchEdit(), QStringLiteral("sao joao"));
    // Compared straight after typing, without waiting: the filter works on the loaded rows in
    // memory and needs no request.
    QCOMPARE(rowNames(dialog->listView()), QStringList{"Açougue São João"});
    dialog->searchEdit()->clear();
    typeInto(dialog->searchEdit(), QStringLiteral("boa vista"));
    QCOMPARE(rowNames(dialog->listView()), QStringList{"Café Especial Ltda"});
    dialog->searchEdit()->clear();
    typeInto(dialog->searchEdit(), QStringLiteral("quinta"));
    QCOMPARE(dialog->bodyPage(), QStringLiteral("empty"));
    QCOMPARE(dialog->emptyTitleLabel()->text(), QStringLiteral("Nenhum resultado para \"quinta\""));
    QVERIFY(!dialog->columnHeader()->isVisible());
    QVERIFY(shelltest::saveShot(dialog, "relations_single_picker_no_match"));

    dialog->searchEdit()->clear();
    // The row is looked up after the search is cleared, since its number in the full list differs
    // from its number in a filtered one.
    clickRow(dialog->listView(), rowOf(dialog->listView(), "Açougue São João"));
    QTRY_VERIFY(!dialog->isVisible());
    // The dialog is hidden but not deleted by the pick, so its answer can still be read; the test
    // deletes it itself.
    QCOMPARE(dialog->chosenId(), std::optional<qint64>(m_suppliers[1]));
    delete dialog;
  }

  // A reader's press of a row and the keys that press pick it as a click does; the multiple
  // picker's row toggles its tick the same way.
  void pickerRowsActByKeyAndAccessibleAction_data() {
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("how");
    // Seven rows in all, because a single pick has nothing to toggle. Comparing with a QByteArray
    // compares the text, where two plain char pointers would compare addresses.
    for (const bool multiple : {false, true})
      for (const char* how : {"Space", "Return", "press action", "toggle action"})
        if (multiple || how != QByteArray("toggle action"))
          QTest::addRow("%s %s", multiple ? "multiple" : "single", how) << multiple << QString::fromLatin1(how);
  }
  void pickerRowsActByKeyAndAccessibleAction() {
    QFETCH(bool, multiple);
    QFETCH(QString, how);
    // Switches accessibility on by hand, since no screen reader is running to do it during a test.
    QAccessible::setActive(true);
    // The two branches create different classes, and the conditional operator needs a common type.
    // Casting one to the base pointer lets the other convert.
    RecordPickerDialog* dialog = multiple ? static_cast<RecordPickerDialog*>(new MultipleRelationshipSelectionDialog(
                                                m_supplierType, {}, m_host.get()))
                                          : new RelationshipSelectionDialog(m_supplierType, nullptr, m_host.get());
    // Owns the dialog, so a check that fails and returns early still deletes it.
    std::unique_ptr<RecordPickerDialog> owner(dialog);
    dialog->open();
    QVERIFY(waitLoaded(dialog));
    QListView* list = dialog->listView();
    const int row = rowOf(list, QStringLiteral("Açougue São João"));
    QVERIFY(row >= 0);
    QAccessibleInterface* listIface = QAccessible::queryAccessibleInterface(list);
    QCOMPARE(listIface->role(), QAccessible::List);
    QCOMPARE(listIface->text(QAccessible::Name), QStringLiteral("Registros"));
    // Children of the list's accessible interface are addressed by row number, so the number from
    // rowOf can be used directly.
    QAccessibleInterface* item = listIface->child(row);
    QVERIFY(item);
    // A prefix check, because the accessible name may go on after the record's name.
    QVERIFY(item->text(QAccessible::Name).startsWith(QStringLiteral("Açougue São João")));
    // A multiple pick's rows are check boxes, on as they are chosen, with Toggle beside Press.
    QCOMPARE(item->role(), multiple ? QAccessible::CheckBox : QAccessible::ListItem);
    QCOMPARE(item->state().checked, false);
    QVERIFY(item->actionInterface());
    QCOMPARE(item->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()), multiple);
    if (how.endsWith(QLatin1String("action"))) {
      item->actionInterface()->doAction(how == QLatin1String("press action") ? QAccessibleActionInterface::pressAction()
                                                                               : QAccessibleActionInterface::toggleAction());
    } else {
      // The keys act on the current row, so the list needs the focus and the row must be made
      // current before the key is sent.
      list->setFocus();
      list->setCurrentIndex(list->model()->index(row, 0));
      QTest::keyClick(list, how == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    }
    if (multiple) {
      QCOMPARE(dialog->state()->selection(), QList<qint64>{m_suppliers[1]});
      QVERIFY(dialog->isVisible());
      // The child is asked for again so that the state read is the one after the tick, not the one
      // seen before it.
      QVERIFY(listIface->child(rowOf(list, QStringLiteral("Açougue São João")))->state().checked);
    } else {
      QTRY_VERIFY(!dialog->isVisible());
      QCOMPARE(dialog->chosenId(), std::optional<qint64>(m_suppliers[1]));
    }
  }

  void singlePickerShowsDocumentLabelsWithClients() {
    // The items field of the document type. Its content is stored under this id in
    // stockable_relationship_values and takes no position in field_values.
    const qint64 items = fieldIds(m_docType).first();
    auto doc = [&](int number, qint64 client) {
      // The first value is the client's id as text. The picker turns it into the client's name for
      // the label, and pads the document number to four digits: 1 gives ORC-0001 and 12 gives
      // ORC-0012.
      QJsonObject r = row(m_docType, QJsonArray{QString::number(client), "Troca"});
      r.insert("document_number", number);
      r.insert("stockable_relationship_values", QJsonArray{QJsonObject{{"fieldId", items}, {"items", QJsonArray{}}}});
      return r;
    };
    insert(QJsonArray{doc(1, m_clients[0]), doc(12, m_clients[1])});
    auto* dialog = new RelationshipSelectionDialog(m_docType, nullptr, m_host.get());
    dialog->open();
    QVERIFY(waitLoaded(dialog));
    QVERIFY(rowNames(dialog->listView()).contains("ORC-0001 — João Silva"));
    QVERIFY(rowNames(dialog->listView()).contains("ORC-0012 — Maria Souza"));
    for (int i = 0; i < dialog->listView()->model()->rowCount(); ++i)
      QVERIFY(dialog->listView()->model()->index(i, 0).data(RecordPickerModel::SubtitleRole).toString().isEmpty());
    QVERIFY(shelltest::saveShot(dialog, "relations_single_picker_documents"));
    // The stored values hold the client's id and "Troca", so "maria" can match through the label
    // alone.
    typeInto(dialog->searchEdit(), QStringLiteral("maria"));
    QCOMPARE(rowNames(dialog->listView()), QStringList{"ORC-0012 — Maria Souza"});
    // Closing without a pick leaves chosenId empty, which callers can tell from a chosen record.
    dialog->reject();
    QCOMPARE(dialog->chosenId(), std::nullopt);
    delete dialog;
  }

  void singlePickerEmptyStateAndErrorPanel() {
    auto* empty = new RelationshipSelectionDialog(m_emptyType, nullptr, m_host.get());
    empty->open();
    QVERIFY(waitLoaded(empty));
    QCOMPARE(empty->bodyPage(), QStringLiteral("empty"));
    QCOMPARE(empty->emptyTitleLabel()->text(), QStringLiteral("Nenhum Veículo encontrado"));
    QVERIFY(!empty->columnHeader()->isVisible());
    QVERIFY(shelltest::saveShot(empty, "relations_single_picker_empty"));
    delete empty;

    FaultyRelations faulty(m_owner.client.get());
    // One failure: the first load shows the error page and the retry finds the count at 0 and
    // loads normally.
    faulty.failFields = 1;
    // The dialog reads through the service passed last instead of the application's own. The
    // service lives on the stack, so the dialog is deleted before the test ends.
    auto* dialog = new RelationshipSelectionDialog(m_supplierType, nullptr, m_host.get(), &faulty);
    dialog->open();
    QVERIFY(waitLoaded(dialog));
    QCOMPARE(dialog->bodyPage(), QStringLiteral("error"));
    QCOMPARE(dialog->errorTextLabel()->text(), QStringLiteral("Não foi possível conectar ao servidor."));
    QVERIFY(shelltest::saveShot(dialog, "relations_single_picker_error"));
    QTest::mouseClick(dialog->retryButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->bodyPage(), QStringLiteral("list"), 15000);
    // Exactly the four suppliers from initTestCase, which is why a test that adds a supplier has
    // to remove it again.
    QCOMPARE(rowNames(dialog->listView()).size(), 4);
    delete dialog;
  }

  void singlePickerNovoCreatesThroughTheEditor() {
    auto* dialog = new RelationshipSelectionDialog(m_supplierType, nullptr, m_host.get());
    dialog->open();
    QVERIFY(waitLoaded(dialog));
    QTest::mouseClick(dialog->newButton(), Qt::LeftButton);
    RoundedDialog* editor = nullptr;
    // The assignment is part of the polled condition: the search is repeated until the editor
    // exists and is visible, and the pointer is then ready for use.
    QTRY_VERIFY((editor = dialog->findChild<RoundedDialog*>("recordEditorDialog")) && editor->isVisible());
    auto* form = editor->findChild<RecordInstanceScreen*>("RecordInstanceDialogForm");
    QVERIFY(form);
    const qint64 nameField = fieldIds(m_supplierType).first();
    // The input is null until the form has loaded the type's fields, so this wait has to come
    // before typing.
    QTRY_VERIFY_WITH_TIMEOUT(form->formPanel()->inputFor(nameField), 20000);
    typeInto(form->formPanel()->inputFor(nameField), QStringLiteral("Mercado Novo"));
    QVERIFY(shelltest::saveShot(editor, "relations_single_picker_new_record"));
    QTest::mouseClick(form->formPanel()->saveButton(), Qt::LeftButton);
    // Saving in the editor picks the new record and closes the picker as well, with no further
    // click in the list.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 20000);
    QVERIFY(dialog->chosenId().has_value());
    // Reads the record straight from the table, to prove that it was stored under the right type
    // and not merely shown.
    const QJsonObject stored = await(m_owner.client->from("entity_instances")
                                         .select("field_values, template_id")
                                         .eq("id", *dialog->chosenId())
                                         .single())
                                   .toObject();
    QCOMPARE(stored.value("field_values").toArray().first().toString(), QStringLiteral("Mercado Novo"));
    QCOMPARE(stored.value("template_id").toInteger(), m_supplierType);
    // Brings the supplier type back to its four records for the tests that follow.
    await(m_owner.client->from("entity_instances").remove().eq("id", *dialog->chosenId()).execute());
    delete dialog;
  }

  // --- multiple picker ---------------------------------------------------------------------

  void multiplePickerKeepsOrderAndMissingIds() {
    // The initial selection holds one existing and one deleted record, in that order.
    auto* dialog = new MultipleRelationshipSelectionDialog(m_supplierType, {m_suppliers[3], m_gone}, m_host.get());
    dialog->open();
    // Checked before the load ends: the badge counts selected ids, so it needs no rows.
    QCOMPARE(dialog->badgeLabel()->text(), QStringLiteral("2 selecionados"));
    QVERIFY(waitLoaded(dialog));
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Selecionar Fornecedor"));
    // The deleted record stays selected, listed as removed.
    const int gone = rowOf(dialog->listView(), "#" + QString::number(m_gone) + " (removido)");
    QVERIFY(gone >= 0);
    QVERIFY(dialog->listView()->model()->index(gone, 0).data(RecordPickerModel::SelectedRole).toBool());
    clickRow(dialog->listView(), rowOf(dialog->listView(), "Açougue São João"));
    clickRow(dialog->listView(), rowOf(dialog->listView(), "Café Especial Ltda"));
    QCOMPARE(dialog->badgeLabel()->text(), QStringLiteral("4 selecionados"));
    QVERIFY(shelltest::saveShot(dialog, "relations_multiple_picker"));
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    // The ids given at the start come first, followed by the new ones in click order. The list
    // itself is sorted newest first, so reading the ticks from top to bottom would give another
    // order.
    QCOMPARE(*dialog->chosenIds(), (QList<qint64>{m_suppliers[3], m_gone, m_suppliers[1], m_suppliers[0]}));
    delete dialog;

    // One id: the singular; unticking the last hides the badge.
    auto* one = new MultipleRelationshipSelectionDialog(m_supplierType, {m_suppliers[3]}, m_host.get());
    one->open();
    QVERIFY(waitLoaded(one));
    QCOMPARE(one->badgeLabel()->text(), QStringLiteral("1 selecionado"));
    clickRow(one->listView(), rowOf(one->listView(), "Padaria Pão Quente"));
    QTRY_VERIFY(one->badgeLabel()->isHidden());
    QTest::mouseClick(one->confirmButton(), Qt::LeftButton);
    // Confirming with nothing ticked hands back an empty list, which is an answer in itself, so a
    // caller can clear its links this way.
    QCOMPARE(*one->chosenIds(), QList<qint64>{});
    delete one;
  }

  // --- single field ------------------------------------------------------------------------

  void singleFieldShowsPromptPillAndMenu() {
    // Two levels of optional: the outer one tells whether the callback ran, the inner one is the
    // id it reported. Clearing the field reports an empty id, which would otherwise look the same
    // as no report.
    std::optional<std::optional<qint64>> changed;
    auto* field = new SearchableRelationshipField(
        linkField(m_supplierType), std::nullopt, [&](std::optional<qint64> id) { changed = id; }, nullptr);
    QWidget* page = surface(field);
    QCOMPARE(field->shownText(), QStringLiteral("Clique para selecionar..."));
    QVERIFY(!field->clearButton()->isVisible());
    QVERIFY(shelltest::saveShot(page, "relations_single_field_prompt"));

    field->setValue(m_suppliers[0]);
    // The label needs a read, so the test waits for it. It joins the name with the first value
    // after it that is not blank: the phone here, the district for a supplier without a phone.
    QTRY_COMPARE_WITH_TIMEOUT(field->shownText(), QStringLiteral("Café Especial Ltda · 81 3333-0000"), 10000);
    QVERIFY(field->clearButton()->isVisible());
    QVERIFY(shelltest::saveShot(page, "relations_single_field_pill"));

    // The point lies on the body of the field, near its left side and away from the clear button.
    // With a record set, a click there opens the menu, not the picker.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(40, 20));
    QVERIFY(field->menu());
    QCOMPARE(field->menu()->itemCount(), 2);
    QVERIFY(shelltest::saveShot(field->menu(), "relations_single_field_menu"));
    // "Ver detalhes" opens the record in the editor as a dialog.
    field->menu()->trigger(0);
    RoundedDialog* editor = nullptr;
    QTRY_VERIFY((editor = field->findChild<RoundedDialog*>("recordEditorDialog")) && editor->isVisible());
    auto* form = editor->findChild<RecordInstanceScreen*>("RecordInstanceDialogForm");
    // Waits for the record itself, since the editor becomes visible before the record has been
    // read.
    QTRY_VERIFY_WITH_TIMEOUT(
        form->state()->selectedInstance() && form->state()->selectedInstance()->id == m_suppliers[0], 20000);
    QVERIFY(shelltest::saveShot(editor, "relations_single_field_details"));
    editor->reject();
    // The closed editor must also leave the field's children, or the next search by this object
    // name could find the old one.
    QTRY_VERIFY(!field->findChild<RoundedDialog*>("recordEditorDialog"));

    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    QVERIFY(changed.has_value());
    // The callback ran and carried no id: that is how the field reports a cleared link.
    QCOMPARE(*changed, std::nullopt);
    QCOMPARE(field->state()->label(), QString());
    page->close();
  }

  void singleFieldLabelsDeletedRecordsAndDocuments() {
    auto* field = new SearchableRelationshipField(linkField(m_supplierType), m_gone, {}, nullptr);
    QWidget* page = surface(field);
    // A single link to a deleted record shows the bare id, whereas the chips and the multiple
    // picker add "(removido)".
    QTRY_COMPARE_WITH_TIMEOUT(field->shownText(), "#" + QString::number(m_gone), 10000);
    QVERIFY(shelltest::saveShot(page, "relations_single_field_deleted"));
    page->close();

    const qint64 items = fieldIds(m_docType).first();
    QJsonObject r = row(m_docType, QJsonArray{QString::number(m_clients[0]), "Revisão"});
    // The number 7 is shown as 0007, followed by the name of client 0, whose id is the first
    // value.
    r.insert("document_number", 7);
    r.insert("stockable_relationship_values", QJsonArray{QJsonObject{{"fieldId", items}, {"items", QJsonArray{}}}});
    const qint64 doc = insert(QJsonArray{r}).first();
    auto* docField = new SearchableRelationshipField(linkField(m_docType), doc, {}, nullptr);
    page = surface(docField);
    QTRY_COMPARE_WITH_TIMEOUT(docField->shownText(), QStringLiteral("ORC-0007 — João Silva"), 10000);
    page->close();
  }

  // The form makes a new control on every change: the label is read once.
  void singleFieldRebuiltTenTimesReadsNothingNew() {
    // The first control fills the shared label cache, and its label is awaited before the counter
    // starts. The label skips the empty phone and shows the district.
    auto first = std::make_unique<SearchableRelationshipField>(
        linkField(m_supplierType), m_suppliers[1], std::function<void(std::optional<qint64>)>{}, m_host.get());
    QTRY_COMPARE_WITH_TIMEOUT(first->state()->label(), QStringLiteral("Açougue São João · Centro"), 10000);
    RequestCounter requests = counter();
    for (int i = 0; i < 10; ++i) {
      auto again = std::make_unique<SearchableRelationshipField>(
          linkField(m_supplierType), m_suppliers[1], std::function<void(std::optional<qint64>)>{}, m_host.get());
      // No waiting here: a control built while the cache holds the label must show it at once,
      // without an empty moment.
      QCOMPARE(again->state()->label(), QStringLiteral("Açougue São João · Centro"));
    }
    // Waits for the network to settle before counting, so that a request started late by one of
    // the ten controls would still be counted.
    QTRY_VERIFY(testing::networkIdle(m_owner.client->network()));
    QCOMPARE(requests.count(), 0);

    // A change of records from elsewhere drops the labels: the next control reads again.
    AppEventBus::instance().fire(RemoteDataChangedEvent(QStringLiteral("entity_instances")));
    // The cache reacts to the event in its own time. Building the next control before the label is
    // dropped would find the old one and read nothing.
    QTRY_VERIFY(!RelationReadCache::instance().label(m_suppliers[1]));
    auto after = std::make_unique<SearchableRelationshipField>(
        linkField(m_supplierType), m_suppliers[1], std::function<void(std::optional<qint64>)>{}, m_host.get());
    QTRY_COMPARE_WITH_TIMEOUT(after->state()->label(), QStringLiteral("Açougue São João · Centro"), 10000);
    // The same counter that stood at 0 above, so the requests counted here come after the event.
    QVERIFY(requests.count() > 0);
  }

  // --- chips -------------------------------------------------------------------------------

  void chipFieldFollowsTheIds() {
    // Keeps every report in order, so the test can look at the latest one after each click.
    QList<QList<qint64>> changes;
    // Supplier 3 is given twice and gets two chips. Unlike the selection inside a picker, the
    // field keeps repeated ids.
    auto* field = new SearchableMultipleRelationshipField(
        linkField(m_supplierType), {m_suppliers[3], m_suppliers[0], m_suppliers[3], m_gone},
        [&](QList<qint64> ids) { changes << ids; }, nullptr);
    QWidget* page = surface(field, 560);
    const QString gone = "#" + QString::number(m_gone) + " (removido)";
    QTRY_COMPARE_WITH_TIMEOUT(
        field->chipTexts(),
        (QStringList{"Padaria Pão Quente", "Café Especial Ltda · 81 3333-0000", "Padaria Pão Quente", gone}), 10000);
    QVERIFY(field->clearButton()->isVisible());
    QVERIFY(shelltest::saveShot(page, "relations_chip_field"));

    // A repeated id loses only its first occurrence; the removed record has its own target.
    QTest::mouseClick(field->chipRemoveButtons().at(2), Qt::LeftButton);
    QCOMPARE(changes.last(), (QList<qint64>{m_suppliers[0], m_suppliers[3], m_gone}));
    // Chip 3 still exists and the report again starts from the four original ids. The field
    // reports a change but waits for its owner to call setIds before it changes its own list.
    QTest::mouseClick(field->chipRemoveButtons().at(3), Qt::LeftButton);
    QCOMPARE(changes.last(), (QList<qint64>{m_suppliers[3], m_suppliers[0], m_suppliers[3]}));

    // Same ids in another order: the chips keep their order; [5, 5] -> [5, 3] reloads.
    field->setIds({m_gone, m_suppliers[3], m_suppliers[3], m_suppliers[0]});
    QCOMPARE(field->chipTexts().first(), QStringLiteral("Padaria Pão Quente"));
    // Fewer ids than before, so the chips are reloaded and shrink to two.
    field->setIds({m_suppliers[3], m_suppliers[3]});
    QTRY_COMPARE_WITH_TIMEOUT(field->chipTexts().size(), 2, 10000);
    // The length stays at two while one id differs, so comparing lengths would miss the change.
    // Supplier 2 has an empty name and shows its bare id; it still exists, so there is no
    // "(removido)".
    field->setIds({m_suppliers[3], m_suppliers[2]});
    QTRY_COMPARE_WITH_TIMEOUT(field->chipTexts(),
                              (QStringList{"Padaria Pão Quente", "#" + QString::number(m_suppliers[2])}), 10000);

    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    QCOMPARE(changes.last(), QList<qint64>{});
    // The test plays the owner and hands the reported empty list back; the prompt appears after
    // that.
    field->setIds({});
    QTRY_COMPARE(field->promptText(), QStringLiteral("Clique para adicionar vínculos..."));
    QVERIFY(!field->clearButton()->isVisible());
    QVERIFY(shelltest::saveShot(page, "relations_chip_field_empty"));
    page->close();
  }

  // The chip field as a reader meets it: named by its field, its linked records read as its
  // The single link ("Cliente" of a document): named by its field, the linked record its value,
  // its picker opened by Return, Space and the accessible press as by a click.
  void singleFieldReadAndOpenedByAReader_data() {
    QTest::addColumn<QString>("way");
    for (const char* way : {"Return", "Space", "press action"}) QTest::newRow(way) << QString::fromLatin1(way);
  }
  void singleFieldReadAndOpenedByAReader() {
    QFETCH(QString, way);
    QAccessible::setActive(true);
    auto* field = new SearchableRelationshipField(linkField(m_supplierType, QStringLiteral("Cliente")), m_suppliers[0],
                                                  {}, nullptr);
    QWidget* page = surface(field);
    QTRY_COMPARE_WITH_TIMEOUT(field->shownText(), QStringLiteral("Café Especial Ltda · 81 3333-0000"), 10000);
    // The accessible interface is asked for once the label has arrived, because the value it gives
    // is the text shown in the field.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(iface->role(), QAccessible::ComboBox);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Cliente"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Café Especial Ltda · 81 3333-0000"));
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->actionInterface());
    QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    if (way == QLatin1String("press action")) {
      iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
      // Key events are handled by the focused widget of the active window, so the window is
      // activated and the focus awaited before the key is sent.
      field->window()->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(field->window()));
      field->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(field->hasFocus());
      QTest::keyClick(field, way == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    }
    // A value shows its menu first ("Ver detalhes", "Trocar"): the keys walk it.
    if (field->menu() && field->menu()->isVisible()) {
      QVERIFY(QAccessible::queryAccessibleInterface(field->menu())->childCount() >= 2);
      // The last entry is the one that changes the record; it opens the picker, while the first
      // would open the record's details.
      field->menu()->trigger(field->menu()->itemCount() - 1);
    }
    RelationshipSelectionDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<RelationshipSelectionDialog>()));
    // The dialog may delete itself when closed. The guarded pointer turns null in that case, so
    // the wait below accepts a deleted dialog as well as a hidden one.
    const QPointer<RelationshipSelectionDialog> shown(dialog);
    dialog->reject();
    QTRY_VERIFY(!shown || !shown->isVisible());
    page->close();
  }

  // value, its picker opened by Return, Space and the accessible press as by a click.
  void chipFieldReadAndOpenedByAReader_data() {
    QTest::addColumn<QString>("way");
    for (const char* way : {"click", "Return", "Space", "press action"}) QTest::newRow(way) << QString::fromLatin1(way);
  }
  void chipFieldReadAndOpenedByAReader() {
    QFETCH(QString, way);
    auto* field = new SearchableMultipleRelationshipField(linkField(m_supplierType, QStringLiteral("Fornecedores")),
                                                          {m_suppliers[3], m_suppliers[0]}, {}, nullptr);
    QWidget* page = surface(field, 560);
    QTRY_COMPARE_WITH_TIMEOUT(field->chipTexts().size(), 2, 10000);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Fornecedores"));
    // The labels of the chips joined by a comma and a space, in the order of the ids.
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("Padaria Pão Quente, Café Especial Ltda · 81 3333-0000"));
    QVERIFY(iface->textInterface());
    // The text interface must give the same text as the value, for readers that go through it
    // character by character.
    QCOMPARE(iface->textInterface()->text(0, iface->textInterface()->characterCount()),
             iface->text(QAccessible::Value));
    if (way == QLatin1String("click")) {
      // Near the left edge and at half height, so the click lands on the field itself and not on a
      // chip.
      QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(6, field->height() / 2));
    } else if (way == QLatin1String("press action")) {
      QVERIFY(iface->actionInterface());
      iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
      field->window()->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(field->window()));
      field->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(field->hasFocus());
      QTest::keyClick(field, way == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    }
    MultipleRelationshipSelectionDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<MultipleRelationshipSelectionDialog>()));
    // One dialog for one press.
    int open = 0;
    // Counts visible pickers nested inside top-level windows, to notice a press that was handled
    // twice.
    for (QWidget* top : QApplication::topLevelWidgets())
      for (auto* d : top->findChildren<MultipleRelationshipSelectionDialog*>()) open += d->isVisible();
    QVERIFY(open <= 1);
    QVERIFY(waitLoaded(dialog));
    // The picker starts from the ids of the field and in their order, so confirming without a
    // change would keep that order.
    QCOMPARE(dialog->state()->selection(), (QList<qint64>{m_suppliers[3], m_suppliers[0]}));
    // From here on this variable hides the function template of the same name, so the picker has
    // to be found before this line.
    const QPointer<MultipleRelationshipSelectionDialog> shownDialog(dialog);
    dialog->reject();
    QTRY_VERIFY(!shownDialog || !shownDialog->isVisible());
    page->close();
  }

  // Overlapping loads: the older value's late reply is dropped, for chips and for labels.
  void overlappingLoadsEndOnTheNewestValue() {
    // Earlier tests may have left the labels of these suppliers in the cache. A cached label is
    // shown without a read, and then no late answer would occur.
    RelationReadCache::instance().clear();
    LateFirstReply late(m_owner.client.get());
    auto* chips =
        new SearchableMultipleRelationshipField(linkField(m_supplierType), {m_suppliers[0]}, {}, nullptr, &late);
    auto* label = new SearchableRelationshipField(linkField(m_supplierType), m_suppliers[0], {}, nullptr, &late);
    auto* both = new QWidget;
    auto* column = new QVBoxLayout(both);
    column->addWidget(chips);
    column->addWidget(label);
    QWidget* page = surface(both);
    // Both fields change while their first reads are still held back, so the answers for supplier
    // 1 overtake those for supplier 0.
    chips->setIds({m_suppliers[1]});
    label->setValue(m_suppliers[1]);
    QTRY_COMPARE_WITH_TIMEOUT(chips->chipTexts(), QStringList{"Açougue São João · Centro"}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(label->state()->label(), QStringLiteral("Açougue São João · Centro"), 10000);
    // The first answers, for the earlier values, arrive after the later ones and are dropped.
    QTRY_COMPARE_WITH_TIMEOUT(late.lateAnswers, 2, 10000);
    // The same comparison as before the late answers: if a field applied the older reply, it would
    // now show "Café Especial Ltda".
    QCOMPARE(chips->chipTexts(), QStringList{"Açougue São João · Centro"});
    QCOMPARE(label->state()->label(), QStringLiteral("Açougue São João · Centro"));
    page->close();
  }

  // --- stock items -------------------------------------------------------------------------

  void stockFieldOpensWithOneReadAndTypingReadsNothing() {
    QList<RelatedItemWithValue> items;
    QJsonArray rows;
    for (int i = 0; i < 50; ++i) rows.append(row(m_productType, QJsonArray{QStringLiteral("Item %1").arg(i)}));
    for (qint64 id : insert(rows)) items << RelatedItemWithValue{id, 1.0, money::Money::fromCents(200)};
    // Started after the fifty inserts and before the field is built, so it sees just the requests
    // of the field.
    RequestCounter requests = counter();
    QList<RelatedItemWithValue> last;
    auto* field = new StockableRelationshipFieldWidget(
        linkField(m_productType, "Produtos"), items, [&](QList<RelatedItemWithValue> v) { last = v; }, nullptr);
    QWidget* page = surface(field, 760);
    QTRY_VERIFY_WITH_TIMEOUT(!field->state()->isReading(), 10000);
    // Fifty items, one request: the records are read together and not row by row.
    QCOMPARE(requests.count(), 1);
    QLineEdit* input = field->quantityInputs().at(3);
    input->selectAll();
    // Even steps type "1" and odd steps delete it, giving twenty changes of the quantity that end
    // on an empty text.
    for (int i = 0; i < 20; ++i) QTest::keyClick(input, i % 2 ? Qt::Key_Backspace : Qt::Key_1);
    QTRY_VERIFY(testing::networkIdle(m_owner.client->network()));
    QCOMPARE(requests.count(), 1);
    // A change in one row reports the whole list, so the owner can store it as it is.
    QCOMPARE(last.size(), 50);
    page->close();
  }

  void stockFieldAddsTypesRemovesAndRefreshes() {
    const qint64 missing = m_gone;
    QList<RelatedItemWithValue> last;
    int calls = 0;
    // A service at 1 x 150,00 and a deleted record at 2 x 10,00 make the total of 170,00. The
    // missing item counts with its captured price, since its record can no longer give one.
    auto* field = new StockableRelationshipFieldWidget(
        linkField(m_productType, "Produtos"),
        {RelatedItemWithValue{m_service, 1.0, money::Money::fromCents(15000)}, RelatedItemWithValue{missing, 2.0, money::Money::fromCents(1000)}},
        [&](QList<RelatedItemWithValue> v) {
          last = v;
          ++calls;
        },
        nullptr);
    QWidget* page = surface(field, 820);
    QTRY_VERIFY_WITH_TIMEOUT(!field->state()->isReading(), 10000);
    // The missing record keeps a row and its place in the total.
    QCOMPARE(field->rows().at(1)->objectName(), QStringLiteral("missingItemRow"));
    QCOMPARE(field->rows().at(1)->findChild<QLabel*>("itemName")->text(),
             "Item #" + QString::number(missing) + " · não encontrado");
    QVERIFY(field->rows().at(0)->findChild<QLabel*>("serviceIcon"));
    QCOMPARE(field->totalLabel()->text(), QStringLiteral("R$\u00A0170,00"));

    // Add through the picker: ticked in the order B, A; captured at the price with fees.
    field->showItemSelectionDialog();
    StockableSelectionDialog* picker = nullptr;
    QTRY_VERIFY((picker = openDialog<StockableSelectionDialog>()));
    QTRY_VERIFY_WITH_TIMEOUT(!picker->state()->isLoading(), 10000);
    // Row numbers are taken once for all the clicks below, which works because ticking a row does
    // not reorder the list.
    const int coffee = rowOf(picker->listView(), "Café em grão");
    const int box = rowOf(picker->listView(), "Caixa de papelão");
    const int screw = rowOf(picker->listView(), "Parafuso");
    clickRow(picker->listView(), box);
    clickRow(picker->listView(), screw);
    clickRow(picker->listView(), coffee);
    // The second click on the screw unticks it, which leaves the box and then the coffee.
    clickRow(picker->listView(), screw);
    QCOMPARE(picker->footerLabel()->text(), QStringLiteral("2 item(ns) selecionado(s)"));
    QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    // The two picked items are appended to the two that the field started with.
    QTRY_COMPARE_WITH_TIMEOUT(field->state()->items().size(), 4, 10000);
    QCOMPARE(last.size(), 4);
    QCOMPARE(last.at(2).instanceId, std::optional<qint64>(m_products[2]));
    QCOMPARE(last.at(3).instanceId, std::optional<qint64>(m_products[0]));
    // The captured price is the one with the fee, 100,00, and not the sale value of 80,00.
    QCOMPARE(last.at(3).capturedPrice->cents(), qint64(10000));
    QCOMPARE(*last.at(3).quantity, 1.0);
    // The added items start another read; the units below come from the records, so they are
    // checked after it.
    QTRY_VERIFY_WITH_TIMEOUT(!field->state()->isReading(), 10000);
    // The short unit is the part in brackets of "Quilograma (kg)". "Caixa grande" is shortened to
    // "caixa", and an item without a unit gets "un".
    QCOMPARE(field->rows().at(3)->findChild<QLabel*>("unitLabel")->text(), QStringLiteral("kg"));
    QCOMPARE(field->rows().at(2)->findChild<QLabel*>("unitLabel")->text(), QStringLiteral("caixa"));
    QCOMPARE(field->rows().at(0)->findChild<QLabel*>("unitLabel")->text(), QStringLiteral("un"));
    QCOMPARE(field->quantityInputs().at(3)->text(), QStringLiteral("1"));
    QVERIFY(shelltest::saveShot(page, "relations_stock_field"));
    // Each row's controls are named by its item, so that a reader tells the rows apart.
    const QString coffeeName = field->state()->displayName(m_products[0]);
    auto nameOf = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(nameOf(field->quantityInputs().at(3)), QStringLiteral("Quantidade de ") + coffeeName);
    QCOMPARE(nameOf(field->rows().at(3)->findChild<QWidget*>("removeItem")), QStringLiteral("Remover item ") + coffeeName);
    QCOMPARE(nameOf(field->rows().at(3)->findChild<QWidget*>("refreshPrice")),
             QStringLiteral("Atualizar preço ") + coffeeName);
    // Looks through the whole page for controls that share an accessible name; the failure message
    // lists the ones it found.
    const QStringList alike = a11y_walk::repeatedNames(page);
    QVERIFY2(alike.isEmpty(), qPrintable(alike.join(QStringLiteral("; "))));

    // Typed quantities: 2,5 -> 2.5; a second comma is refused (1,2,3 -> 1,23); nothing -> 0, and the subtotal follows.
    QLineEdit* qty = field->quantityInputs().at(3);
    qty->selectAll();
    QTest::keyClicks(qty, "2,5");
    // Each key press reports at once, so the last report belongs to the finished text. The comma
    // is the decimal sign: 2.5 x 100,00 gives the subtotal of 250,00.
    QCOMPARE(*last.at(3).quantity, 2.5);
    QCOMPARE(field->rows().at(3)->findChild<QLabel*>("subtotal")->text(), QStringLiteral("R$\u00A0250,00"));
    qty->selectAll();
    QTest::keyClicks(qty, "1,2,3");
    QCOMPARE(*last.at(3).quantity, 1.23);
    QCOMPARE(qty->text(), QStringLiteral("1,23"));
    qty->selectAll();
    QTest::keyClick(qty, Qt::Key_Backspace);
    QCOMPARE(*last.at(3).quantity, 0.0);
    QCOMPARE(field->rows().at(3)->findChild<QLabel*>("subtotal")->text(), QStringLiteral("R$\u00A00,00"));
    // The text "2" is left in the row on purpose: it is checked again after the price refresh has
    // redrawn the rows.
    QTest::keyClicks(qty, "2");

    // Refresh: unchanged says so and reports nothing; a changed price is applied and reported.
    const int before = calls;
    QTest::mouseClick(field->rows().at(3)->findChild<widgets::IconButton*>("refreshPrice"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(toasts().contains("O preço de \"Café em grão\" já está atualizado."), 10000);
    // The count of reports shows that an unchanged price does not reach the callback; comparing
    // the lists alone would not reveal a repeated report.
    QCOMPARE(calls, before);
    // Changes the price behind the field's back. The update writes stock_info as a whole, so the
    // unit is repeated to keep it. The new price stays in the database for the tests that follow.
    await(m_owner.client->from("entity_instances")
              .update(QJsonObject{{"stock_info", QJsonObject{{"saleValue", 4.0}, {"unit", "Caixa grande"}}}})
              .eq("id", m_products[2])
              .execute());
    QTest::mouseClick(field->rows().at(2)->findChild<widgets::IconButton*>("refreshPrice"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(toasts().contains("Preço de \"Caixa de papelão\" atualizado!"), 10000);
    QCOMPARE(last.at(2).capturedPrice->cents(), qint64(400));
    // Typed text survives the redraw.
    QCOMPARE(field->quantityInputs().at(3)->text(), QStringLiteral("2"));

    // A price refresh whose row goes while the read runs changes nothing.
    field->state()->refreshPrice(m_products[2]);
    QTest::mouseClick(field->rows().at(2)->findChild<widgets::IconButton*>("removeItem"), Qt::LeftButton);
    QTRY_VERIFY(testing::networkIdle(m_owner.client->network()));  // the refresh's read has answered
    QCOMPARE(field->state()->items().size(), 3);
    QCOMPARE(last.size(), 3);

    // The rows are asked for again in each round and the first one is removed, because the
    // remaining rows move up after a removal.
    for (int i = 0; i < 3; ++i)
      QTest::mouseClick(field->rows().at(0)->findChild<widgets::IconButton*>("removeItem"), Qt::LeftButton);
    QVERIFY(last.isEmpty());
    QVERIFY(field->emptyLabel()->isVisible());
    QVERIFY(!field->totalChip()->isVisible());
    QVERIFY(!field->columnHeader()->isVisible());
    // Lets pending layout work finish, so the picture shows the field after the rows are gone.
    shelltest::flushLayouts();
    QVERIFY(shelltest::saveShot(page, "relations_stock_field_empty"));
    page->close();
  }

  // The measure converter is offered only for a unit with others of its measure; its answer is
  // written as the row's text and applied as if typed, and dismissing it changes nothing.
  void stockFieldConvertsQuantityThroughMeasureConverter() {
    // Holds the latest report. It is emptied before the dismissal below, so that a report made
    // then would show.
    QList<RelatedItemWithValue> last;
    // The prices are given here and do not come from the records, so the change that the test
    // above made to the box has no effect on these sums. The box has no quantity at all, which
    // differs from 0 until the total is computed.
    auto* field = new StockableRelationshipFieldWidget(
        linkField(m_productType, "Produtos"),
        {RelatedItemWithValue{m_products[0], 2.5, money::Money::fromCents(10000)}, RelatedItemWithValue{m_products[2], std::nullopt, money::Money::fromCents(350)},
         RelatedItemWithValue{m_products[1], 1.0, money::Money::fromCents(200)}},
        [&](QList<RelatedItemWithValue> v) { last = v; }, nullptr);
    QWidget* page = surface(field, 820);
    QTRY_VERIFY_WITH_TIMEOUT(!field->state()->isReading(), 10000);
    // Looks the button up afresh at each call, since rows may be rebuilt. Null means that the row
    // offers no converter.
    const auto converterButton = [field](int row) {
      return field->rows().at(row)->findChild<widgets::IconButton*>("convertQuantity");
    };
    QVERIFY(converterButton(0));  // kept in kilograms
    QCOMPARE(converterButton(0)->toolTip(), QStringLiteral("Calculadora de medida"));
    QVERIFY(!converterButton(1));  // "Caixa grande" names no convertible unit
    QVERIFY(!converterButton(2));  // no stock information at all
    shelltest::flushLayouts();  // the rebuilt rows are laid out
    QVERIFY(shelltest::saveShot(page, "relations_stock_converter_offered"));
    // Polls for up to 5 seconds and returns null on a timeout. It accepts visible dialogs alone,
    // because one closed earlier may still be a child of the host.
    const auto openConverter = [this]() -> pricing::MeasureConverterDialog* {
      pricing::MeasureConverterDialog* found = nullptr;
      const bool shown = QTest::qWaitFor(
          [&] {
            for (auto* d : m_host->findChildren<pricing::MeasureConverterDialog*>())
              if (d->isVisible()) found = d;
            return found != nullptr;
          },
          5000);
      return shown ? found : nullptr;
    };

    // 2,5 kg opens as 2500 g; 500 g comes back as 0,5 kg.
    QTest::mouseClick(converterButton(0), Qt::LeftButton);
    pricing::MeasureConverterDialog* converter = openConverter();
    QVERIFY(converter);
    // The stored 2.5 kg is multiplied by 1000 and shown as 2500 in the smaller unit.
    QCOMPARE(converter->quantityField()->text(), QStringLiteral("2500"));
    converter->quantityField()->lineEdit()->selectAll();
    QTest::keyClicks(converter->quantityField()->lineEdit(), "500");
    QVERIFY(shelltest::saveShot(m_host.get(), "relations_stock_converter"));
    converter->applyButton()->click();
    // 500 / 1000 = 0.5, written in the row with a decimal comma.
    QTRY_COMPARE(field->quantityInputs().at(0)->text(), QStringLiteral("0,5"));
    // The new text must not stay selected, or the next key typed in the row would replace it.
    QVERIFY(!field->quantityInputs().at(0)->hasSelectedText());
    QCOMPARE(last.size(), 3);
    QCOMPARE(*last.at(0).quantity, 0.5);
    // Converting changes the quantity and leaves the captured price alone, so the subtotal is 0.5
    // x 100,00 = 50,00.
    QCOMPARE(last.at(0).capturedPrice->cents(), qint64(10000));
    QCOMPARE(field->rows().at(0)->findChild<QLabel*>("subtotal")->text(), QStringLiteral("R$\u00A050,00"));
    // 50,00 + an absent quantity (0) + 1 x 2,00.
    QCOMPARE(field->totalLabel()->text(), QStringLiteral("R$\u00A052,00"));

    // Dismissed: the row keeps its quantity and nothing is reported.
    const QList<RelatedItemWithValue> before = last;
    // Emptied so that the isEmpty check further down proves that dismissing the dialog sent no
    // report.
    last.clear();
    QTest::mouseClick(converterButton(0), Qt::LeftButton);
    converter = openConverter();
    QVERIFY(converter);
    // The dialog starts from the row's present quantity: 0.5 kg, so 500, not the 2500 of the first
    // time.
    QCOMPARE(converter->quantityField()->text(), QStringLiteral("500"));
    const QPointer<pricing::MeasureConverterDialog> dismissed(converter);
    // A result of 0 is a rejection, the same as cancelling the dialog.
    converter->done(0);
    QTRY_VERIFY(!dismissed || !dismissed->isVisible());
    // Handles what is still queued, so a report posted by the closing dialog would arrive before
    // the check.
    QCoreApplication::processEvents();
    QVERIFY(last.isEmpty());
    QCOMPARE(field->state()->items().at(0).quantity, before.at(0).quantity);
    QCOMPARE(field->quantityInputs().at(0)->text(), QStringLiteral("0,5"));
    page->close();
  }

  void stockPickerLocksAddedItemsAndTicksNewRecords() {
    // The coffee is passed as already added to the field, so its row is listed but locked.
    auto* picker = new StockableSelectionDialog(m_productType, {m_products[0]}, m_host.get());
    picker->open();
    QTRY_VERIFY_WITH_TIMEOUT(!picker->state()->isLoading(), 10000);
    QCOMPARE(picker->titleLabel()->text(), QStringLiteral("Adicionar Produtos"));
    const int coffee = rowOf(picker->listView(), "Café em grão");
    QVERIFY(picker->listView()->model()->index(coffee, 0).data(StockPickerModel::LockedRole).toBool());
    // The picker shows the price that would be captured, with the fee included, and not the sale
    // value.
    QCOMPARE(picker->listView()->model()->index(coffee, 0).data(StockPickerModel::PriceRole).toString(),
             QStringLiteral("R$\u00A0100,00"));
    QCOMPARE(picker->listView()->model()->index(coffee, 0).data(StockPickerModel::StockRole).toString(),
             QStringLiteral("Estoque: 5"));
    // The screw has no stock information, which is shown as a stock of 0 and not as an empty text.
    const int screw = rowOf(picker->listView(), "Parafuso");
    QCOMPARE(picker->listView()->model()->index(screw, 0).data(StockPickerModel::StockRole).toString(),
             QStringLiteral("Estoque: 0"));
    clickRow(picker->listView(), coffee);
    // The click on the locked row is ignored, and the item already in the field does not count as
    // selected.
    QCOMPARE(picker->footerLabel()->text(), QStringLiteral("0 item(ns) selecionado(s)"));
    clickRow(picker->listView(), screw);
    QVERIFY(shelltest::saveShot(picker, "relations_stock_picker"));

    // "Novo" saves a record through the editor and ticks it, even when the search hides it.
    typeInto(picker->searchEdit(), QStringLiteral("parafuso"));
    QTest::mouseClick(picker->newButton(), Qt::LeftButton);
    RoundedDialog* editor = nullptr;
    QTRY_VERIFY((editor = picker->findChild<RoundedDialog*>("recordEditorDialog")) && editor->isVisible());
    auto* form = editor->findChild<RecordInstanceScreen*>("RecordInstanceDialogForm");
    const qint64 nameField = fieldIds(m_productType).first();
    QTRY_VERIFY_WITH_TIMEOUT(form->formPanel()->inputFor(nameField), 20000);
    typeInto(form->formPanel()->inputFor(nameField), QStringLiteral("Prego"));
    QTest::mouseClick(form->formPanel()->saveButton(), Qt::LeftButton);
    // The record is saved and read back before it is ticked, which is why this waits on the
    // selection and not on the editor closing.
    QTRY_COMPARE_WITH_TIMEOUT(picker->state()->selected().size(), 2, 20000);
    QCOMPARE(picker->state()->selected().last().displayName(), QStringLiteral("Prego"));
    QCOMPARE(picker->footerLabel()->text(), QStringLiteral("2 item(ns) selecionado(s)"));
    // Adding the new record leaves the search as typed: "Prego" is selected and counted although
    // the list shows the screw alone.
    QCOMPARE(rowNames(picker->listView()), QStringList{"Parafuso"});
    QTest::mouseClick(picker->addButton(), Qt::LeftButton);
    // The result follows the order of ticking, with the screw first and the new record after it,
    // including the one that the search hides.
    QCOMPARE(picker->result()->size(), 2);
    QCOMPARE(picker->result()->first().displayName(), QStringLiteral("Parafuso"));
    delete picker;
  }
};

// Creates a full QApplication, which the widgets and dialogs need, unlike the guiless main of the
// picker state test.
QTEST_MAIN(RelationsUiTest)
#include "ui_test.moc"
