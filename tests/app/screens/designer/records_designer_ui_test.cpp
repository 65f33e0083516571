// The records hub and the record-type designer offscreen against the local backend, at a wide
// (1280) and a narrow (699) window; screenshots under build/screenshots.
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

#include "accessibility_walk.h"
#include "checked_wait.h"
#include "designer_window.h"
#include "record_types_fixture.h"
#include "records_backend.h"
#include "screens/designer/my_objects_screen.h"
#include "screens/document_studio/document_studio_screen.h"
#include "screens/document_studio/studio_state.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/records_hub_screen.h"
#include "services/app_services.h"
#include "services/notification_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/app_button.h"
#include "widgets/bottom_sheet.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/navigator.h"
#include "widgets/notification_container.h"
#include "widgets/page_stack.h"
#include "widgets/snack_bar.h"

using namespace brivanta;
using namespace brivanta::screens;
using namespace brivanta::widgets;
using namespace records_testing;

namespace {

// One window: the services over the test's client, a page stack and the toast layer.
struct Window : ScreenWindow {
  // Each test builds its own window, so pages, sheets and toasts do not carry over. The stored
  // data does, as the windows share the test's client.
  Window(supabase::Client* client, int width) : ScreenWindow(client, width, 760) {}
};

void shot(QWidget* widget, const QString& name) { windowShot(widget, name); }

// isVisibleTo(root) skips labels hidden somewhere below the root, such as those on another tab,
// and does not depend on the root itself being on screen.
QStringList texts(QWidget* root) {
  QStringList out;
  for (QLabel* l : root->findChildren<QLabel*>())
    if (l->isVisibleTo(root)) out << l->text();
  return out;
}

// Collects the titles of fields and blocks alike by their object name. The tests compare the list
// with the canvas order, so the labels have to be created in that order.
QStringList canvasNames(MyObjectsScreen* designer) {
  QStringList out;
  for (QLabel* l : designer->canvas()->findChildren<QLabel*>("canvasItemName")) out << l->text();
  return out;
}

}  // namespace

// The slots run in the order they are declared and share one workspace, so types stored by one are
// seen by those after it. hub() expects an exact number of cards and has to stay ahead of the
// slots that add types.
class RecordsDesignerUiTest : public QObject {
  Q_OBJECT

  Backend m_backend;
  // Outlives the gateway below, which holds its raw pointer; keep this order of declaration.
  std::unique_ptr<supabase::Client> m_client;
  std::unique_ptr<RecordsGateway> m_service;
  QString m_userId;
  // Read by openHub() and the helpers at the time of the call, which emptyWorkspace() uses to
  // point the hub elsewhere for a moment.
  QString m_workspaceId;
  qint64 m_clientTypeId = 0;
  qint64 m_oneRecordType = 0;
  qint64 m_storedType = 0;

  // Stores a type through the gateway, without a designer, and gives its id. The fields are plain
  // text ones.
  qint64 createType(const QString& name, const QString& templateType, const QString& category,
                    const QStringList& fields = {"Nome"}) {
    EntityTemplateSave s;
    s.workspaceId = m_workspaceId;
    s.name = name;
    s.iconName = "category";
    // A template type name that is not known falls back to entidade.
    s.templateType = templateTypeFromName(templateType).value_or(TemplateType::entidade);
    s.entityCategory = entityCategoryFromName(category);
    // The designer demands a prefix for documents, so the stored one gets one too.
    if (templateType == "documento") s.sigla = "DC";
    // Each name becomes a layout item of its own, in the order given.
    for (const QString& f : fields)
      s.layoutItems.append(records_testing::layout(
          QJsonArray{QJsonObject{{"type", "field"}, {"field", QJsonObject{{"name", f}, {"type", "texto"}}}}}));
    return wait(m_service->saveOrUpdateEntityTemplate(s));
  }

  // One insert for the whole batch. Each record has a single value, which fits the one field
  // createType() gives by default.
  void addRecords(qint64 typeId, int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
      rows.append(
          QJsonObject{{"workspace_id", m_workspaceId}, {"template_id", typeId}, {"field_values", QJsonArray{"x"}}});
    wait(m_client->from("entity_instances").insert(rows).execute());
  }

  // Asks the backend each time, so a row changed a moment ago is handed on as stored. An empty
  // object means there is no such type.
  QJsonObject rowOf(qint64 id) {
    for (const QJsonObject& row : records_testing::storedTypeRows(*m_client, m_workspaceId))
      if (row.value("id").toInteger() == id) return row;
    return {};
  }

  RecordsHubScreen* openHub(Window& w) {
    auto* hub = new RecordsHubScreen(w.services, m_workspaceId, nullptr);
    w.navigator->push(hub);
    // The cards come from the first load; without this wait a test could count them before they
    // exist.
    testing::waitOrFail([&] { return !hub->state()->isLoading(); }, 15000);
    return hub;
  }

  // Null when the top page is of another class, so checking the result also checks that the
  // expected page was opened.
  template <class T>
  T* top(Window& w) {
    return qobject_cast<T*>(w.navigator->top());
  }

 private slots:
  void initTestCase() {
    // Fonts and the assets folder are set before the first window is built, since its widgets and
    // screenshots use them.
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    m_backend = backendFromEnvironment();
    if (!m_backend.missing.isEmpty()) QFAIL(qPrintable(m_backend.missing));
    m_client = makeClient(m_backend);
    m_userId = signUpFresh(*m_client, freshEmail());
    m_workspaceId = createWorkspace(*m_client, m_userId, "Oficina");
    m_service = std::make_unique<RecordsGateway>(m_client.get());
    // The type that new documents link their client field to. It is also a required type, which
    // the delete test relies on.
    m_clientTypeId = wait(m_service->createDefaultClientEntity(m_workspaceId));
    m_oneRecordType = createType("Fornecedores", "entidade", "contato");
    // One and three records, so that hubCardTexts() can tell the counts of the two types apart.
    addRecords(m_oneRecordType, 1);
    addRecords(m_clientTypeId, 3);
    createType("Peças", "entidade", "catalogo");
    createType("Serviços Técnicos", "entidade", "geral");
    createType("Ordem de Serviço", "documento", "documento");
    createType("Perdido", "entidade", "geral");
    // A stored type with gaps in its field order and two "CEP" fields.
    const QJsonObject typeRow{
        {"workspace_id", m_workspaceId}, {"name", "Obras"}, {"entity_category", "geral"}, {"has_stock", true}};
    // Inserted straight into the tables, past the gateway, so the stored row holds exactly the
    // fields and the field order given here.
    m_storedType = wait(m_client->from("custom_entities").insert(typeRow).select("id").single())
                       .toObject()
                       .value("id")
                       .toInteger();
    QJsonArray fields;
    for (const auto& [name, type] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Endereço antigo", "texto"},
                                                                    {"CEP", "telefone"},
                                                                    {"Responsável", "texto"},
                                                                    {"Cidade", "texto"},
                                                                    {"CEP", "telefone"},
                                                                    {"Prazo", "data"}})
      fields.append(QJsonObject{{"entity_id", m_storedType}, {"name", QString::fromUtf8(name)}, {"type", type}});
    // The ids are picked by position below, so they have to come back in the order the fields were
    // listed.
    const QJsonArray ids = wait(m_client->from("custom_fields").insert(fields).select("id, name").execute()).toArray();
    // Prazo, an id that no field has, the address block and Responsável. The stock block and
    // "Endereço antigo" are left out, so the designer has to place them itself after the others.
    QJsonArray order{ids.at(5).toObject().value("id"), 987654321, -2, ids.at(2).toObject().value("id")};
    wait(
        m_client->from("custom_entities").update(QJsonObject{{"field_order", order}}).eq("id", m_storedType).execute());
  }

  void hub_data() {
    QTest::addColumn<int>("width");
    // The screens change their layout at 700, so 699 is the widest window that still gets the
    // narrow one.
    QTest::newRow("wide") << 1280;
    QTest::newRow("narrow") << 699;
  }
  void hub() {
    QFETCH(int, width);
    Window w(m_client.get(), width);
    RecordsHubScreen* hub = openHub(w);
    const QString suffix = QString::number(width);
    // Four sections in order; the type of an unknown category nowhere.
    QStringList sections;
    for (QLabel* l : hub->findChildren<QLabel*>("sectionTitle")) sections << l->text();
    QCOMPARE(sections, (QStringList{"Contatos", "Catálogo", "Registros", "Documentos"}));
    // The seven types stored by initTestCase(), each shown as one card.
    QCOMPARE(hub->cards().size(), 7);
    shot(hub, "hub_" + suffix);
    // Every control a reader reaches is named and operable: the hub, then its picker sheet.
    QStringList problems = a11y_walk::problems(w.root.get());
    // The walk returns one line for each control it objects to, and they become the failure
    // message.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    // Reached by Tab, a type card shows its ring.
    QWidget* card = hub->cards().first();
    card->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(card->hasFocus());
    QVERIFY(widgets::focusRingShown(card));
    shot(hub, "hub_card_focus_" + suffix);
    // Drops the focus so the ring does not appear in the screenshots that follow.
    card->clearFocus();

    // The options sheet of a type with one record, then of one without.
    const QJsonObject one = rowOf(m_oneRecordType);
    hub->showOptions(one);
    BottomSheet* sheet = BottomSheet::current(hub);
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QLabel*>("optionsCount")->text(), QStringLiteral("1 registro"));
    shot(hub, "hub_options_" + suffix);
    sheet->close();
    // The sheet does not have to be gone when close() returns. Waiting here keeps current() from
    // giving the old sheet once the picker is asked for.
    QTRY_VERIFY(!BottomSheet::current(hub));

    hub->showNewRecordPicker();
    QTRY_VERIFY(BottomSheet::current(hub));
    // The picker offers the same seven types as the hub, documents included.
    QCOMPARE(BottomSheet::current(hub)->findChildren<QWidget*>("pickerEntry").size(), 7);
    QCOMPARE(BottomSheet::current(hub)->fraction(), 0.55);
    shot(hub, "hub_picker_" + suffix);
    // Walks the window again, now with the sheet open over the hub.
    problems = a11y_walk::problems(w.root.get());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    BottomSheet::current(hub)->close();

    // Search without accents and in another case.
    hub->setSearching(true);
    // With case and accents set aside, "servicos tec" is found in "servicos tecnicos". "Ordem de
    // Serviço" gives "ordem de servico" and does not match.
    QTest::keyClicks(hub->searchInput(), "SERVICOS tec");
    // Compared without waiting: the cards are filtered from the rows already loaded as the text
    // changes.
    QCOMPARE(hub->cards().size(), 1);
    QCOMPARE(hub->cards().first()->row().name, QStringLiteral("Serviços Técnicos"));
    shot(hub, "hub_search_" + suffix);
    hub->searchInput()->setText("zzz");
    QVERIFY(texts(hub).contains("Nenhum resultado"));
    shot(hub, "hub_no_result_" + suffix);
    hub->setSearching(false);
    // Leaving the search also drops its text as a filter, so all cards are back although "zzz" was
    // typed last.
    QCOMPARE(hub->cards().size(), 7);
  }

  // "Novo Registro" of the options sheet opens the record form itself; its "Editar Template"
  // opens the designer of that type, and closing it brings the form back, reloaded.
  void newRecordOpensTheFormAndEditTemplateTheDesigner_data() { hub_data(); }
  void newRecordOpensTheFormAndEditTemplateTheDesigner() {
    // The way there and back again: hub, record form, designer, the same form once more, hub.
    QFETCH(int, width);
    Window w(m_client.get(), width);
    RecordsHubScreen* hub = openHub(w);
    hub->showOptions(rowOf(m_oneRecordType));
    // The object name is made of the entry's label, so changing the label breaks this lookup.
    QWidget* entry = BottomSheet::current(hub)->findChild<QWidget*>("option_Novo Registro");
    QVERIFY(entry);
    QTest::mouseClick(entry, Qt::LeftButton);
    QWidget* page = w.navigator->top();
    QCOMPARE(page->objectName(), QStringLiteral("newRecordPage"));
    auto* editor = page->findChild<RecordInstanceScreen*>();
    QVERIFY(editor);
    // The editor was opened for the form alone, which is why its list panel stays hidden below.
    QVERIFY(editor->state()->args().formOnly);
    // Both conditions are needed: the type has to be there and no load may still be running, or
    // the checks would look at a half-filled form.
    QTRY_VERIFY_WITH_TIMEOUT(editor->state()->typeLoaded() && !editor->state()->isLoading(), 15000);
    // Nothing selected means the form is for a new record.
    QVERIFY(!editor->state()->selectedInstance());
    QVERIFY(editor->formPanel()->isVisible());
    QVERIFY(!editor->listPanel()->isVisible());
    shot(page, "hub_new_record_" + QString::number(width));

    // Wide: the header's button; narrow: the form's icon.
    auto* edit = qobject_cast<QAbstractButton*>(
        page->findChild<QWidget*>(width >= 700 ? "editTemplateButton" : "narrowEditTemplateButton"));
    // The button is clicked where the page has one; otherwise the same step is started on the
    // state.
    if (width >= 700) {
      QVERIFY(edit && edit->isVisible());
      QTest::mouseClick(edit, Qt::LeftButton);
    } else {
      // Form-only pages have no narrow bar: the designer is reached from the state all the same.
      editor->state()->editTemplate();
    }
    auto* designer = top<MyObjectsScreen>(w);
    QVERIFY(designer);
    // The designer is on top at once, but its fields arrive later from the backend.
    QTRY_VERIFY_WITH_TIMEOUT(!designer->state()->canvas().fieldItems().isEmpty(), 10000);
    QCOMPARE(designer->nameInput()->text(), QStringLiteral("Fornecedores"));
    QVERIFY(PageStack::close(designer));
    // The page below is the same object as before, not a new one, so what the test holds on to is
    // still valid.
    QCOMPARE(w.navigator->top(), page);
    // Closing the designer makes the form load its type again, and the test has to let that finish
    // before it leaves the page.
    QTRY_VERIFY_WITH_TIMEOUT(editor->state()->typeLoaded() && !editor->state()->isLoading(), 15000);

    QTest::mouseClick(page->findChild<AppButton*>("newRecordBack"), Qt::LeftButton);
    // The comparison needs the same type on both sides, hence the cast to QWidget.
    QTRY_COMPARE(w.navigator->top(), static_cast<QWidget*>(hub));
  }

  // The designer still open when its window goes: the form's wait for it ends all the same,
  // rather than stay suspended with everything it holds.
  void editTemplateEndsWithItsWindow() {
    // Declared outside the block so that the task outlives the window and can be asked about its
    // end afterwards.
    QCoro::Task<void> editing;
    {
      Window w(m_client.get(), 1280);
      RecordsHubScreen* hub = openHub(w);
      hub->showOptions(rowOf(m_oneRecordType));
      QWidget* entry = BottomSheet::current(hub)->findChild<QWidget*>("option_Novo Registro");
      QVERIFY(entry);
      QTest::mouseClick(entry, Qt::LeftButton);
      auto* editor = w.navigator->top()->findChild<RecordInstanceScreen*>();
      QVERIFY(editor);
      QTRY_VERIFY_WITH_TIMEOUT(editor->state()->typeLoaded() && !editor->state()->isLoading(), 15000);
      // A QCoro task starts running when it is called, up to its first wait. So the designer is
      // already open here, and the task is suspended until it closes.
      editing = editor->state()->editTemplate();
      QVERIFY(top<MyObjectsScreen>(w));
      // Shows that the wait is still pending while the window exists; without this the last check
      // would prove nothing.
      QVERIFY(!editing.isReady());
    }
    // The block has destroyed the window and the designer with it. The task may need a turn of the
    // event loop to finish, so the check is repeated.
    QTRY_VERIFY(editing.isReady());
  }

  // From a stored document to its PDF: the editor's "PDF" chip opens the studio over the page.
  void thePdfChipOpensTheStudio() {
    // Builds a document type with one record, opens the editor on it and follows the chip to a
    // studio that has loaded.
    Window w(m_client.get(), 1280);
    const qint64 typeId = createType("Recibo", "documento", "documento");
    addRecords(typeId, 1);
    // single() expects exactly one row, which holds because the type is new and got one record.
    const qint64 recordId = wait(m_client->from("entity_instances").select("id").eq("template_id", typeId).single())
                                .toObject()
                                .value("id")
                                .toInteger();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    w.navigator->push(page);
    RecordEditorArgs args;
    // Only the id and the template type are filled in here, in place of a fully loaded type.
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = typeId;
    args.recordType->templateType = TemplateType::documento;
    args.recordId = recordId;
    auto* editor = RecordInstanceScreen::create(std::move(args), page);
    column->addWidget(editor);
    // The record is named by its id alone, so the editor has to fetch it before it counts as
    // selected.
    QTRY_VERIFY_WITH_TIMEOUT(editor->state()->selectedInstance(), 15000);
    QAbstractButton* pdf = nullptr;
    // The assignment is part of the condition, so each try looks for the chip again until it
    // exists and is visible. Afterwards pdf points to the chip that was found.
    QTRY_VERIFY_WITH_TIMEOUT((pdf = page->findChild<QAbstractButton*>("pdfChip")) && pdf->isVisible(), 10000);
    QTest::mouseClick(pdf, Qt::LeftButton);
    // The studio page comes some time after the click, so the top page is polled rather than read
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<DocumentStudioScreen*>(w.navigator->top()), 15000);
    auto* studio = qobject_cast<DocumentStudioScreen*>(w.navigator->top());
    // Compared as int so that a mismatch is printed with both values.
    QTRY_COMPARE_WITH_TIMEOUT(int(studio->state()->status), int(StudioLoadStatus::ready), 15000);
    QVERIFY(studio->canvas());
    shot(studio, "record_to_studio_1280");
  }

  void hubCardTexts() {
    Window w(m_client.get(), 1280);
    RecordsHubScreen* hub = openHub(w);
    // Keyed by type name, which works because the three names looked up are each used once in this
    // workspace.
    QHash<QString, qint64> counts;
    for (TemplateCard* card : hub->cards())
      counts.insert(card->row().name, hub->state()->countOf(card->row().id));
    QCOMPARE(counts.value("Fornecedores"), 1);
    QCOMPARE(counts.value("Cliente"), 3);
    QCOMPARE(counts.value("Peças"), 0);
    // Zero reads differently in two places: this text says "Nenhum registro", while the options
    // sheet checked below says "0 registros".
    QCOMPARE(recordCountText(counts.value("Peças")), QStringLiteral("Nenhum registro"));
    // Finds the card by name and hands its row to the sheet, just as the hub shows it.
    hub->showOptions([&] {
      for (TemplateCard* card : hub->cards())
        if (card->row().name == "Peças") return card->row();
      return CustomEntityRow();
    }());
    QCOMPARE(BottomSheet::current(hub)->findChild<QLabel*>("optionsCount")->text(), QStringLiteral("0 registros"));
  }

  void emptyWorkspace_data() { hub_data(); }
  void emptyWorkspace() {
    QFETCH(int, width);
    // openHub() takes the workspace from the member, so it is swapped for an empty one and kept
    // here to be put back.
    const QString saved = m_workspaceId;
    m_workspaceId = createWorkspace(*m_client, m_userId, "Vazio");
    Window w(m_client.get(), width);
    RecordsHubScreen* hub = openHub(w);
    // Put back before the first check: a failed QVERIFY leaves the slot at once, and the tests
    // after it would then run in the empty workspace.
    m_workspaceId = saved;
    QVERIFY(texts(hub).contains("Nenhum template criado"));
    QVERIFY(texts(hub).contains("Use o botão + para criar seu primeiro tipo de registro."));
    // With no type to choose from, the button brings up a message instead of the picker sheet.
    QTest::mouseClick(hub->findChild<AppButton*>("newRecordFab"), Qt::LeftButton);
    QVERIFY(SnackBar::current(hub));
    QCOMPARE(SnackBar::current(hub)->text(), QStringLiteral("Nenhum template encontrado."));
    QCOMPARE(SnackBar::current(hub)->durationMs(), 4000);
    shot(hub, "hub_empty_" + QString::number(width));
  }

  void newTypes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("key");
    // Two widths times three kinds gives six rows, named like "contato 1280".
    for (int width : {1280, 699})
      for (const char* key : {"contato", "catalogo", "documento"})
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(key).arg(width))) << width << QString(key);
  }
  void newTypes() {
    QFETCH(int, width);
    QFETCH(QString, key);
    Window w(m_client.get(), width);
    RecordsHubScreen* hub = openHub(w);
    // The hub takes "documento" as one more category key, although it selects a template type.
    hub->newTemplate(key);
    auto* designer = top<MyObjectsScreen>(w);
    QVERIFY(designer);
    QCOMPARE(designer->isWide(), width >= 700);
    if (key == "documento") {
      // The client type is looked up in the backend first, so the one field of a new document is
      // waited for.
      QTRY_COMPARE_WITH_TIMEOUT(designer->state()->canvas().fieldItems().size(), 1, 10000);
      const auto& client = std::get<CustomField>(designer->state()->canvas().fieldItems().first());
      // The link points at the client type made in initTestCase(), and the field takes its name.
      QCOMPARE(client.referencedEntityId, std::optional<qint64>(m_clientTypeId));
      QCOMPARE(client.name, QStringLiteral("Cliente"));
      QCOMPARE(designer->state()->statuses().list().size(), 3);
      QVERIFY(designer->siglaInput());
    } else {
      // No wait is needed: an entity's starting field does not depend on the backend.
      QCOMPARE(canvasNames(designer), QStringList{"Nome"});
      // Only documents have a prefix, so for the other kinds the input does not exist at all.
      QVERIFY(!designer->siglaInput());
    }
    if (width < 700) {
      // The narrow form: tabs, the properties first.
      QTabWidget* tabs = designer->findChild<QTabWidget*>();
      QVERIFY(tabs->isVisible());
      shot(designer, "designer_new_" + key + "_" + QString::number(width) + "_propriedades");
      // The canvas is on the second tab, so the screenshot after this shows the fields instead of
      // the properties.
      tabs->setCurrentIndex(1);
    }
    shot(designer, "designer_new_" + key + "_" + QString::number(width));
  }

  void storedTypeLayout_data() { hub_data(); }
  // The type stored with gaps in its field order, laid out by the real designer and read back from
  // its labels.
  void storedTypeLayout() {
    QFETCH(int, width);
    Window w(m_client.get(), width);
    RecordsHubScreen* hub = openHub(w);
    hub->editTemplate(rowOf(m_storedType));
    auto* designer = top<MyObjectsScreen>(w);
    QTRY_VERIFY_WITH_TIMEOUT(!designer->state()->canvas().fieldItems().isEmpty(), 10000);
    // "Prazo", the address block (the later "CEP" and "Cidade"), "Responsável", then the rest.
    QCOMPARE(canvasNames(designer),
             (QStringList{"Prazo", "Endereço Completo", "Responsável", "Estoque Físico", "Endereço antigo"}));
    const auto& address = std::get<AddressBlock>(designer->state()->canvas().fieldItems().at(1));
    // The later CEP and Cidade. The first CEP is not on the canvas at all.
    QCOMPARE(address.fields.size(), 2);
    QCOMPARE(address.fields.at(0).name, QStringLiteral("CEP"));
    // The fields were inserted in one go, the first CEP before Responsável and the second after
    // it. An id above that of Responsável therefore proves that the block took the later one.
    QVERIFY(address.fields.at(0).id > std::get<CustomField>(designer->state()->canvas().fieldItems().at(2)).id);
    QCOMPARE(designer->nameInput()->text(), QStringLiteral("Obras"));
    QVERIFY(texts(designer).contains("Editar Registro"));
    // In the narrow window the canvas is behind the second tab and has to be brought forward for
    // the picture.
    if (width < 700) designer->findChild<QTabWidget*>()->setCurrentIndex(1);
    shot(designer, "designer_stored_" + QString::number(width));
  }

  void prefixInput() {
    Window w(m_client.get(), 1280);
    MyObjectsScreen::Args args;
    args.workspaceId = m_workspaceId;
    args.templateType = "documento";
    auto* designer = new MyObjectsScreen(w.services, args);
    w.navigator->push(designer);
    QLineEdit* sigla = designer->siglaInput()->lineEdit();
    QTest::keyClicks(sigla, "os");
    // Letters are put in capitals while they are typed, not only on saving.
    QCOMPARE(sigla->text(), QStringLiteral("OS"));
    QTest::keyClicks(sigla, "abc");
    // Four characters fit: after "OS" only the first two of "abc" are taken.
    QCOMPARE(sigla->text(), QStringLiteral("OSAB"));
    sigla->clear();
    // Three blanks are a text but no prefix, so the save has to refuse them.
    QTest::keyClicks(sigla, "   ");
    // A good name, so that the prefix alone is what stops the save.
    QTest::keyClicks(designer->nameInput()->lineEdit(), "Orcamento");
    // Counted before the click and compared afterwards to show that nothing was written.
    const int before = records_testing::storedTypeRows(*m_client, m_workspaceId).size();
    QTest::mouseClick(designer->saveButton(), Qt::LeftButton);
    QCOMPARE(designer->siglaInput()->errorText(), QStringLiteral("Obrigatório"));
    QCOMPARE(designer->nameInput()->errorText(), QString());
    // Read right after the click: the refusal comes before a save is started.
    QVERIFY(!designer->state()->isSaving());
    QCOMPARE(records_testing::storedTypeRows(*m_client, m_workspaceId).size(), before);
    shot(designer, "designer_prefix_required");
  }

  void saveAsPushedPage() {
    Window w(m_client.get(), 1280);
    RecordsHubScreen* hub = openHub(w);
    // Earlier tests have added types, so the new card is checked against this number and not a
    // fixed one.
    const int cardsBefore = hub->cards().size();
    hub->newTemplate("contato");
    auto* designer = top<MyObjectsScreen>(w);
    // The route is looked up while the designer is still open, because the save will close the
    // page.
    QSignalSpy closed(PageStack::routeOf(designer), &PageRoute::closed);
    QTest::keyClicks(designer->nameInput()->lineEdit(), "Parceiros");
    QTest::mouseClick(designer->saveButton(), Qt::LeftButton);
    QTest::mouseClick(designer->saveButton(), Qt::LeftButton);  // ignored while saving
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 15000);
    // The page closes with true, which tells whoever opened it that something was stored.
    QCOMPARE(closed.first().first(), QVariant(true));
    QVERIFY(w.toasts().contains("Objeto \"Parceiros\" salvo com sucesso!"));
    QCOMPARE(top<RecordsHubScreen>(w), hub);
    // onChanged reloaded the hub: the new type is listed once.
    QTRY_COMPARE_WITH_TIMEOUT(hub->cards().size(), cardsBefore + 1, 15000);
    shot(hub, "designer_saved_hub");
  }

  // Here the designer is the only page of the window, so a save can't close it and has to leave it
  // ready for the next type.
  void saveInPlaceResets() {
    Window w(m_client.get(), 1280);
    MyObjectsScreen::Args args;
    args.workspaceId = m_workspaceId;
    args.category = EntityCategory::catalogo;
    // Declared before the designer and captured by reference, so the lists have to live as long as
    // it can call back.
    QList<qint64> changed, saved;
    args.onChanged = [&](qint64 id) { changed << id; };
    args.onSaved = [&](qint64 id) { saved << id; };
    auto* designer = new MyObjectsScreen(w.services, args);
    w.navigator->push(designer);
    QVERIFY(!PageStack::canClose(designer));
    QTest::keyClicks(designer->nameInput()->lineEdit(), "Ferramentas");
    QTest::mouseClick(designer->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 15000);
    // Both callbacks came once and with the same id.
    QCOMPARE(changed, saved);
    QVERIFY(w.toasts().contains("Objeto \"Ferramentas\" salvo com sucesso!"));
    // The category given on opening has reached the stored row.
    QCOMPARE(rowOf(saved.first()).value("entity_category").toString(), QStringLiteral("catalogo"));
    // Back to an empty new type of the same kind.
    QCOMPARE(designer->nameInput()->text(), QString());
    // The state has let go of the row just saved, so another save would make a second type instead
    // of changing the first.
    QVERIFY(!designer->state()->isEditing());
    QCOMPARE(canvasNames(designer), QStringList{"Nome"});
    shot(designer, "designer_saved_in_place");
  }

  // Three deletions on one hub: refused by the server, refused by the designer, and carried out.
  void deleteFlows() {
    Window w(m_client.get(), 1280);
    RecordsHubScreen* hub = openHub(w);
    // Refused: another type's field links to the client type... which is also required.
    const qint64 linked = createType("Marcas", "entidade", "catalogo");
    // Put together by hand, since createType() makes only text fields and this type needs a link.
    EntityTemplateSave s;
    s.workspaceId = m_workspaceId;
    s.name = "Produtos de marca";
    s.iconName = "category";
    s.templateType = TemplateType::entidade;
    s.entityCategory = EntityCategory::catalogo;
    s.layoutItems.append(
        records_testing::layout(QJsonArray{QJsonObject{{"type", "field"},
                                                       {"field", QJsonObject{{"name", "Marca"},
                                                                             {"type", "relacionamento"},
                                                                             {"selectionType", "unica"},
                                                                             {"referencedEntityId", linked}}}}}));
    // The link has to be stored before the delete is tried, as it is the reason for the refusal.
    wait(m_service->saveOrUpdateEntityTemplate(s));
    hub->editTemplate(rowOf(linked));
    auto* designer = top<MyObjectsScreen>(w);
    // Waits until the stored type is on the canvas, so that the delete is aimed at a loaded type.
    QTRY_VERIFY_WITH_TIMEOUT(designer->state()->isEditing() && !designer->state()->canvas().fieldItems().isEmpty(),
                             10000);
    QTest::mouseClick(designer->deleteControl(), Qt::LeftButton);
    // The dialog is looked up under the window's root, since it need not be a child of the
    // designer.
    auto* confirm = w.root->findChild<AppDialog*>("deleteConfirm");
    QVERIFY(confirm);
    shot(designer, "designer_delete_confirm");
    QTest::mouseClick(confirm->findChild<AppButton*>("confirmDelete"), Qt::LeftButton);
    // Waits for both: the toast with the error, and the end of the delete, after which the
    // designer can be used again.
    QTRY_VERIFY_WITH_TIMEOUT(
        !designer->state()->isDeleting() && !w.toasts().filter("Erro ao apagar objeto: ").isEmpty(), 15000);
    // The server's reason follows the designer's own words in the same toast.
    QVERIFY(w.toasts().filter("Erro ao apagar objeto: ").first().contains("Marca"));
    // A refused delete leaves the page open, with its type still loaded.
    QCOMPARE(top<MyObjectsScreen>(w), designer);
    QVERIFY(designer->state()->isEditing());
    shot(designer, "designer_delete_refused");

    // A required type: refused in the designer, nothing sent.
    PageStack::close(designer);
    hub->editTemplate(rowOf(m_clientTypeId));
    designer = top<MyObjectsScreen>(w);
    QTRY_VERIFY_WITH_TIMEOUT(!designer->state()->canvas().fieldItems().isEmpty(), 10000);
    // The same control as before, but this type is marked as not deletable, so another dialog
    // comes up and no confirmation is offered.
    QTest::mouseClick(designer->deleteControl(), Qt::LeftButton);
    QVERIFY(w.root->findChild<AppDialog*>("deleteRefused"));
    shot(designer, "designer_delete_required");
    // Ends the dialog first, so that it is not left over the hub when the page closes.
    w.root->findChild<AppDialog*>("deleteRefused")->done(1);
    PageStack::close(designer);

    // Deleted: the page closes with true and the hub loses the card.
    const qint64 doomed = createType("Temporário", "entidade", "geral");
    // The type was stored without the hub knowing. It has to load again, or the number of cards
    // taken below would be one short.
    hub->reload();
    QTRY_VERIFY_WITH_TIMEOUT(!hub->state()->isLoading(), 10000);
    // Includes the type about to be deleted, so one card less is expected at the end.
    const int cards = hub->cards().size();
    hub->editTemplate(rowOf(doomed));
    designer = top<MyObjectsScreen>(w);
    QTRY_VERIFY_WITH_TIMEOUT(designer->state()->isEditing() && !designer->state()->canvas().fieldItems().isEmpty(),
                             10000);
    // Taken before the click, while the route of the open page can still be found.
    QSignalSpy closed(PageStack::routeOf(designer), &PageRoute::closed);
    QTest::mouseClick(designer->deleteControl(), Qt::LeftButton);
    QTest::mouseClick(w.root->findChild<AppDialog*>("deleteConfirm")->findChild<AppButton*>("confirmDelete"),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 15000);
    QCOMPARE(closed.first().first(), QVariant(true));
    QVERIFY(w.toasts().contains("Item apagado com sucesso!"));
    // The hub is not reloaded by the test here: losing the card has to follow from the page
    // closing with true or its change callback.
    QTRY_COMPARE_WITH_TIMEOUT(hub->cards().size(), cards - 1, 15000);
    // Checked in the backend as well, so that a card that has merely vanished from the hub is not
    // enough.
    QVERIFY(rowOf(doomed).isEmpty());
  }
};

QTEST_MAIN(RecordsDesignerUiTest)
#include "records_designer_ui_test.moc"
