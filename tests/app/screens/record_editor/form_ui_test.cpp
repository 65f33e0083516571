// The record form offscreen against the local backend, with screenshots: every kind's input,
// the address card, a stale tag, the value summary by window width, fees, options, pricing,
// stock movements and the calendar link.
#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTimeEdit>

#include <memory>

#include "backend_fixture.h"
#include "checked_wait.h"
#include "editor_window.h"
#include "form_fit.h"
#include "network_idle.h"
#include "record_types_fixture.h"
#include "screens/record_editor/calendar_link_dialog.h"
#include "screens/record_editor/checkout_summary.h"
#include "screens/record_editor/money_line_edit.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_panel.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/stock_block.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/link_opener.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"
#include "services/records/records_gateway.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"

using namespace brivanta;
using namespace brivanta::record_editor;
using sync_test::await;

namespace {

// A layout entry has two types: the outer "type" says that the entry is a field, and the inner
// one, inside "field", says which kind of input it is. Other entries, such as the address and
// stock blocks, have only the outer one.
QJsonObject fieldItem(const QJsonObject& field) {
  return QJsonObject{{QStringLiteral("type"), QStringLiteral("field")}, {QStringLiteral("field"), field}};
}
// The extra keys are taken by value, so the caller's object isn't changed. Name and type are
// inserted last and win over the same keys in extra.
QJsonObject f(const QString& name, const QString& type, QJsonObject extra = {}) {
  extra.insert("name", name);
  extra.insert("type", type);
  return fieldItem(extra);
}

// Records what the dialog hands the calendar.
class FakeCalendar : public CalendarLinkStore {
 public:
  // The test fills this before the dialog opens. The order is handed on unchanged, and the test
  // relies on it for the date field the dialog starts with.
  QList<CustomFieldRow> fields;
  // Holds only the latest call; each new link overwrites it.
  QJsonObject created;
  int calls = 0;
  QCoro::Task<QList<CustomFieldRow>> getTemplateFields(qint64) override {
    QList<CustomFieldRow> copy = fields;  // a member named in co_return would be moved from
    co_return copy;
  }
  QCoro::Task<void> createEntitySource(QColor color, qint64 dateFieldId, QString displayName,
                                       std::optional<qint64> endDateFieldId, std::optional<QString> recurrence,
                                       qint64 recordTypeId, std::optional<qint64> timeFieldId,
                                       QString workspaceId) override {
    // Nothing is awaited between the count and the object below, so a test that waits for calls to
    // rise can read created at once.
    ++calls;
    // Absent optionals become JSON null instead of missing keys, so the test can tell "no end
    // date" by isNull(). The colour is written as alpha, red, green and blue in capital hex, such
    // as FF34A853.
    created = QJsonObject{{"color", QString::number(color.rgba(), 16).toUpper()},
                          {"date", dateFieldId},
                          {"name", displayName},
                          {"end", endDateFieldId ? QJsonValue(*endDateFieldId) : QJsonValue()},
                          {"recurrence", recurrence ? QJsonValue(*recurrence) : QJsonValue()},
                          {"type", recordTypeId},
                          {"time", timeFieldId ? QJsonValue(*timeFieldId) : QJsonValue()},
                          {"workspace", workspaceId}};
    co_return;
  }
};

}  // namespace

// Drives the real form screen offscreen as two signed-up users and checks both the widgets and
// what the backend stored. initTestCase creates the workspace, fees, record types and records
// once, and the tests share them in the order they are declared. Some leave changes behind: the
// kinds record is saved, a fourth fee is created, an option is renamed and then removed, and the
// stock goes from 10 to 16. A new test must therefore fit into that order or, as the surcharge
// test does, insert a record of its own.
class FormUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Owns the client whose raw pointer goes to the gateway and to the services of the screens, so
  // it has to outlive them.
  sync_test::User m_owner;
  // Joined to the owner's workspace with the role "employee", for the check that such a member
  // can't create fees.
  sync_test::User m_employee;
  QString m_workspaceId;
  // Declared after m_owner and therefore destroyed before it, while the client it points to still
  // exists.
  std::unique_ptr<RecordsGateway> m_gateway;
  qint64 m_kindsType = 0;
  qint64 m_stockType = 0;
  qint64 m_kindsRecord = 0;
  // A record of the kinds type that carries a tag belonging to the stock type.
  qint64 m_staleRecord = 0;
  qint64 m_stockRecord = 0;
  // The position of a field's id in this list is also its slot in a record's field_values, which
  // is how the tests find a stored value by field.
  QList<qint64> m_fields;  // of the kinds type, ascending
  // Shared by the screens of all the tests, so messages of an earlier one may still be in it; look
  // at the last toast, not at the number of them.
  NotificationService m_notifications;

  // Reads the ids back from the backend, since saving a template returns only the id of the type.
  QList<qint64> fieldIds(qint64 typeId) {
    QList<qint64> ids;
    for (const QJsonValue& r :
         await(m_owner.client->from("custom_fields").select("id").eq("entity_id", typeId).execute()).toArray())
      ids << r.toObject().value("id").toInteger();
    // The query asks for no order, and the slots of field_values follow ascending ids, so the list
    // has to be sorted before positions in it mean anything.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Expects one row, so a template used in these tests must not have two fields of the same name.
  qint64 fieldNamed(qint64 typeId, const QString& name) {
    return await(m_owner.client->from("custom_fields").select("id").eq("entity_id", typeId).eq("name", name).single())
        .toObject()
        .value("id")
        .toInteger();
  }

  // Shows an editor for a type, or for one record of it, and returns when it is ready to be
  // clicked. The waits go from coarse to fine: type loaded, record selected, network and
  // animations quiet, layouts applied. The screen uses the user's client by raw pointer and must
  // not outlive that user.
  std::unique_ptr<RecordInstanceScreen> open(qint64 typeId, int width, sync_test::User& user,
                                             std::optional<qint64> recordId = std::nullopt, int height = 900) {
    RecordEditorArgs args;
    // Only the id is filled in; the screen loads the rest of the type itself, which the first wait
    // below is for.
    args.recordType = std::make_shared<CustomEntity>();
    args.recordType->id = typeId;
    args.recordId = recordId;
    auto screen = record_editor_testing::showEditor(args, std::make_shared<RecordEditorService>(user.client.get()),
                                                    &m_notifications, user.client.get(), user.id, width, height);
    testing::waitOrFail([&] { return !screen->state()->isLoading() && screen->state()->typeLoaded(); }, 30000);
    // The type can be loaded before the record is, and filling the inputs too early would let the
    // record's values overwrite what the test typed.
    if (recordId) testing::waitOrFail([&] { return screen->state()->selectedInstance().has_value(); }, 10000);
    // The fields have read what they show (the relationships' labels) and stopped moving.
    testing::waitOrFail(
        [&] { return testing::networkIdle(user.client->network()) && shelltest::animationsStopped(screen.get()); },
        10000);
    // Layout changes still pending are applied now, because the tests measure positions and click
    // the middle of widgets.
    shelltest::flushLayouts();
    return screen;
  }

  // Looks through all descendants and returns null if none has the name. Tests use the null result
  // to see that a dialog has closed, so dialogs have to be children of the screen passed in.
  template <typename T = QWidget>
  static T* find(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
  }
  static void shot(QWidget* w, const QString& name) {
    shelltest::flushLayouts();
    // A failed QVERIFY leaves only this helper. The test is marked as failed, but its caller goes
    // on unless it asks currentTestFailed().
    QVERIFY(shelltest::saveShot(w, name));
  }
  // No input of the form sticks out sideways at the window's width, nor at the narrowest width
  // the window allows.
  static void fitsDownToNarrowest(RecordInstanceScreen* screen, const QString& shotName) {
    // The inputs are measured against the widget that holds the content, not the content itself,
    // which could be wider than its visible part. Comparing with an empty list makes a failure
    // print the inputs that are cut.
    auto* content = find(screen, "recordFormContent");
    QTRY_COMPARE(formfit::cutInputs(content, content->parentWidget()), QStringList());
    // Either value alone can be too small: the explicit minimum is zero when none was set, and the
    // hint may lie below an explicit one. The larger is taken as the narrowest width.
    const int narrowest = qMax(screen->minimumSize().width(), screen->minimumSizeHint().width());
    screen->resize(narrowest, screen->height());
    // Confirms that the window took the width; if it refused, the check after it would measure a
    // wider form and prove nothing.
    QTRY_COMPARE(screen->width(), narrowest);
    QTRY_COMPARE(formfit::cutInputs(content, content->parentWidget()), QStringList());
    shot(screen, shotName);
  }
  // A missing widget ends the helper here as a failed check, before a null pointer reaches
  // mouseClick. The click lands in the middle of the widget.
  static void click(QWidget* w) {
    QVERIFY(w);
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // One key at a time with the event loop turning between keys, as a person types.
  static void typeAtEnd(QLineEdit* edit, const QString& text) {
    // Taking the focus may select the whole text, and the first key would then replace it. Moving
    // to the end without a selection makes the keys append, so a test that wants to replace text
    // has to clear or select it itself.
    edit->setFocus();
    edit->end(false);
    for (const QChar ch : text) {
      // Only Latin-1 characters get through this conversion; text beyond it needs setText or the
      // clipboard.
      QTest::keyClick(edit, ch.toLatin1());
      QCoreApplication::processEvents();
    }
  }

 private slots:
  // Builds the data that all the tests share. If it fails, QTest runs none of them, so a missing
  // backend shows as one failure with its reason and not as many timeouts.
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    // Has to come before anything asks for a settings or data folder, so that the run uses Qt's
    // separate test locations and not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    shelltest::loadFonts();
    m_owner = await(sync_test::signUp(*m_backend));
    m_employee = await(sync_test::signUp(*m_backend));
    m_workspaceId = await(sync_test::createWorkspace(m_owner, "Estúdio Aurora"));
    await(sync_test::join(m_owner, m_employee, m_workspaceId));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    // The form lists fees by name in descending order: ISS, Frete, Cartão. The fee test picks them
    // as first(), at(1) and last(), so another name here would shift those positions.
    for (const QJsonObject& fee : {QJsonObject{{"name", "Cartão"}, {"value", 3.5}, {"fee_type", "percentual"}},
                                   QJsonObject{{"name", "Frete"}, {"value", 2}, {"fee_type", "fixo"}},
                                   QJsonObject{{"name", "ISS"}, {"value", 5}, {"fee_type", "percentual"}}}) {
      QJsonObject row = fee;
      row.insert("workspace_id", m_workspaceId);
      await(m_owner.client->from("workspace_fees").insert(row).execute());
    }

    EntityTemplateSave save;
    save.workspaceId = m_workspaceId;
    save.name = QStringLiteral("Atendimentos");
    save.iconName = QStringLiteral("category");
    save.templateType = TemplateType::documento;
    save.entityCategory = EntityCategory::documento;
    save.sigla = QStringLiteral("AT");
    save.tags = records_testing::tags(
        QJsonArray{QJsonObject{{"name", "Urgente"}, {"colorValue", qint64(0xFFE53935)}, {"iconName", "bolt"}}});
    // The order of the entries gives the order of the slots: fourteen fields, then the address
    // block and its seven fields. The records inserted below list their values in the same order,
    // so a field added here needs a value at the same place there.
    save.layoutItems = records_testing::layout(QJsonArray{
        f("Nome", "texto", {{"isRequired", true}}),
        f("Documento", "cpfCnpj"),
        f("Quantidade", "numerico"),
        f("Telefone", "telefone"),
        f("E-mail", "email"),
        f("Site", "url"),
        f("Data", "data"),
        f("Hora", "hora"),
        f("Ativo", "booleano"),
        f("Canal", "selecao", {{"options", QJsonArray{"Loja", "Site", "Fone"}}}),
        f("Serviços", "selecao", {{"selectionType", "multipla"}, {"options", QJsonArray{"Corte", "Cor", "Escova"}}}),
        f("Valor", "valor"),
        f("Taxa", "taxa"),
        f("Desconto", "desconto"),
        QJsonObject{{"type", "address_block"}},
        f("Rua / Avenida", "texto"),
        f("Número", "texto"),
        f("Bairro", "texto"),
        f("Cidade", "texto"),
        f("Estado", "texto"),
        f("CEP", "telefone"),
        f("Complemento", "texto")});
    m_kindsType = await(m_gateway->saveOrUpdateEntityTemplate(save));
    // Read once and kept: the later option changes alter a field's options but not its id or its
    // slot.
    m_fields = fieldIds(m_kindsType);

    // Starts as a copy of the first template, so whatever isn't replaced below, the workspace and
    // icon for example, is taken over from it.
    EntityTemplateSave stock = save;
    stock.name = QStringLiteral("Produtos");
    stock.templateType = TemplateType::entidade;
    stock.entityCategory = EntityCategory::catalogo;
    // Copied from the document type, the abbreviation "AT" has to be taken out again.
    stock.sigla.reset();
    stock.hasStock = true;
    stock.tags =
        records_testing::tags(QJsonArray{QJsonObject{{"name", "Vitrine"}, {"colorValue", qint64(0xFF43A047)}}});
    stock.layoutItems = records_testing::layout(QJsonArray{f("Nome", "texto"), QJsonObject{{"type", "stock_block"}}});
    m_stockType = await(m_gateway->saveOrUpdateEntityTemplate(stock));
    // The stock type has a single tag, "Vitrine". Its id is put on a record of the other type
    // below, which is what makes that record's tag stale.
    const qint64 otherTag = await(m_owner.client->from("tags").select("id").eq("entity_id", m_stockType).single())
                                .toObject()
                                .value("id")
                                .toInteger();

    // Values in slot order: the address fields come last among the ids.
    QJsonArray values{"Carla Dias", "", "", "", "", "", "", "", "false", "Loja", "[\"Cor\"]", "100.0", "", "0.0"};
    // Seven empty texts for the address fields bring the fourteen values above to twenty-one, one
    // for each field.
    for (int i = 0; i < 7; ++i) values.append(QString());
    // Both records hold the same values and differ only in the tag. They are told apart afterwards
    // by their place in the reply, so the order of this array matters.
    const QJsonArray rows = await(m_owner.client->from("entity_instances")
                                      .insert(QJsonArray{QJsonObject{{"workspace_id", m_workspaceId},
                                                                     {"template_id", m_kindsType},
                                                                     {"field_values", values}},
                                                         QJsonObject{{"workspace_id", m_workspaceId},
                                                                     {"template_id", m_kindsType},
                                                                     {"field_values", values},
                                                                     {"tag_id", otherTag}}})
                                      .select("id")
                                      .execute())
                                .toArray();
    m_kindsRecord = rows.at(0).toObject().value("id").toInteger();
    m_staleRecord = rows.at(1).toObject().value("id").toInteger();
    // The stock test calculates from these figures: 10 in stock at a cost of R$ 5,00.
    m_stockRecord = await(m_owner.client->from("entity_instances")
                              .insert(QJsonObject{{"workspace_id", m_workspaceId},
                                                  {"template_id", m_stockType},
                                                  {"field_values", QJsonArray{"Shampoo"}},
                                                  {"stock_info", QJsonObject{{"quantityAvailable", 10},
                                                                             {"acquisitionCost", 5},
                                                                             {"baseSaleValueStored", 12},
                                                                             {"saleValue", 12},
                                                                             {"unit", "Frasco (fr)"}}}})
                              .select("id")
                              .single())
                        .toObject()
                        .value("id")
                        .toInteger();
    // Gives the expense of a stock entry an account that it can be booked to.
    await(m_owner.client->from("financial_accounts")
              .insert(QJsonObject{{"workspace_id", m_workspaceId}, {"name", "Caixa da loja"}})
              .execute());
  }

  void eachKindHasItsInput() {
    // Collects the links the form would open, so that no browser starts and the test can see that
    // a refused link opened nothing.
    QList<QUrl> launched;
    RecordFormPanel::linkLauncher() = [&launched](QUrl url) -> QCoro::Task<bool> {
      launched << url;
      co_return true;
    };
    auto screen = open(m_kindsType, 1280, m_owner, m_kindsRecord, 1600);
    RecordFormPanel* panel = screen->formPanel();
    RecordFormModel* form = screen->state()->form();
    const qint64 doc = fieldNamed(m_kindsType, "Documento"), qty = fieldNamed(m_kindsType, "Quantidade"),
                 mail = fieldNamed(m_kindsType, "E-mail"), site = fieldNamed(m_kindsType, "Site"),
                 date = fieldNamed(m_kindsType, "Data"), hour = fieldNamed(m_kindsType, "Hora"),
                 cep = fieldNamed(m_kindsType, "CEP"), number = fieldNamed(m_kindsType, "Número"),
                 active = fieldNamed(m_kindsType, "Ativo"), channel = fieldNamed(m_kindsType, "Canal"),
                 services = fieldNamed(m_kindsType, "Serviços");

    // A number keeps its decimals; what does not read is refused.
    typeAtEnd(panel->inputFor(qty), QStringLiteral("12a-3,5"));
    // The letter and the minus are refused as they are typed and the rest stays: "12a-3,5" leaves
    // "123,5".
    QCOMPARE(form->text(qty), QStringLiteral("123,5"));
    // CPF/CNPJ keeps the text as its mask shows it.
    typeAtEnd(panel->inputFor(doc), QStringLiteral("123-456"));
    // The typed hyphen is dropped and the mask puts its own point after the third digit.
    QCOMPARE(form->text(doc), QStringLiteral("123.456"));
    // The address card: CEP under its mask, the number digits only.
    typeAtEnd(panel->inputFor(cep), QStringLiteral("01310100"));
    QCOMPARE(panel->inputFor(cep)->text(), QStringLiteral("01310-100"));
    // The model keeps the hyphen too, not the bare digits; the stored record is compared with the
    // same text further down.
    QCOMPARE(form->text(cep), QStringLiteral("01310-100"));
    typeAtEnd(panel->inputFor(number), QStringLiteral("12B"));
    QCOMPARE(form->text(number), QStringLiteral("12"));
    QVERIFY(find(screen.get(), "addressCard"));

    // The e-mail checks itself as it is typed.
    typeAtEnd(panel->inputFor(mail), QStringLiteral("carla@estudio.c"));
    // Error labels share one object name, so the one for the e-mail is found by its text and its
    // visibility.
    QLabel* mailError = nullptr;
    for (QLabel* l : screen->findChildren<QLabel*>("fieldError"))
      if (l->isVisible() && l->text() == QStringLiteral("Por favor, insira um e-mail válido.")) mailError = l;
    QVERIFY(mailError);
    // Appended to ".c" this makes ".com", and the same label has to disappear without the field
    // losing focus.
    typeAtEnd(panel->inputFor(mail), QStringLiteral("om"));
    QVERIFY(!mailError->isVisible());

    // Links open only as web addresses.
    QWidget* openLink = find(screen.get(), QStringLiteral("openLink_%1").arg(site));
    // With no text there is nothing to open. Any text enables the button, even one that is no web
    // address; it is refused on the click, with a message.
    QVERIFY(!openLink->isEnabled());
    typeAtEnd(panel->inputFor(site), QStringLiteral("javascript:alert(1)"));
    QVERIFY(openLink->isEnabled());
    click(openLink);
    QTRY_VERIFY(!m_notifications.toasts().isEmpty());
    QCOMPARE(m_notifications.toasts().last().message, QStringLiteral("Link inválido: javascript:alert(1)"));
    QVERIFY(launched.isEmpty());
    // typeAtEnd appends, so the refused link has to be removed first.
    panel->inputFor(site)->clear();
    typeAtEnd(panel->inputFor(site), QStringLiteral("estudioaurora.com.br"));
    click(openLink);
    // The https is added only for opening. The field and the stored record keep the address as it
    // was typed.
    QTRY_COMPARE(launched, (QList<QUrl>{QUrl("https://estudioaurora.com.br")}));

    // Date and time come from pickers.
    QTest::mouseClick(panel->inputFor(date), Qt::LeftButton);
    QTRY_VERIFY(find(screen.get(), "datePicker"));
    auto* calendar = find<QCalendarWidget>(screen.get(), "datePickerCalendar");
    QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
    // Choosing a day only moves the calendar's selection; the field is written when the dialog is
    // confirmed.
    calendar->setSelectedDate(QDate(2025, 3, 14));
    shot(screen.get(), "record_form_date_picker_1280");
    // The confirming button is found as the dialog's last one, so adding a button after it would
    // break this click and the one for the time.
    click(find<widgets::AppDialog>(screen.get(), "datePicker")->findChildren<widgets::AppButton*>().last());
    QTRY_COMPARE(form->text(date), QStringLiteral("14/03/2025"));
    QTest::mouseClick(panel->inputFor(hour), Qt::LeftButton);
    QTRY_VERIFY(find(screen.get(), "timePicker"));
    find<QTimeEdit>(screen.get(), "timePickerEdit")->setTime(QTime(9, 5));
    // The time editor is named and read with the time it holds.
    QAccessibleInterface* timeIface = QAccessible::queryAccessibleInterface(find<QTimeEdit>(screen.get(), "timePickerEdit"));
    // A screen reader gets the name and the value separately, so both are checked, and the value
    // has to follow the time just set.
    QCOMPARE(timeIface->text(QAccessible::Name), QStringLiteral("Horário"));
    QCOMPARE(timeIface->text(QAccessible::Value), QStringLiteral("09:05"));
    click(find<widgets::AppDialog>(screen.get(), "timePicker")->findChildren<widgets::AppButton*>().last());
    QTRY_COMPARE(form->text(hour), QStringLiteral("09:05"));

    // A switch, a drop-down, chips.
    auto* toggle = find<widgets::Switch>(screen.get(), QStringLiteral("input_%1").arg(active));
    // The record was stored with "false", so a single click has to turn it on.
    click(toggle);
    QCOMPARE(std::get<bool>(form->value(active)), true);
    auto* combo = find<QComboBox>(screen.get(), QStringLiteral("input_%1").arg(channel));
    QCOMPARE(combo->currentText(), QStringLiteral("Loja"));
    // The row for no choice comes first, so the real options start at index 1.
    QCOMPARE(combo->itemText(0), QStringLiteral("— Nenhum —"));
    // Chips are numbered by option: 0 Corte, 1 Cor, 2 Escova. "Cor" is already chosen, and new
    // choices are added in the order of the clicks, which gives Cor, Escova, Corte and not the
    // order of the options.
    QWidget* chips = find(screen.get(), QStringLiteral("choice_%1").arg(services));
    click(chips->findChild<QWidget*>("chip_2"));
    click(chips->findChild<QWidget*>("chip_0"));
    QCOMPARE(std::get<QStringList>(form->value(services)), (QStringList{"Cor", "Escova", "Corte"}));
    QVERIFY(screen->state()->form()->hasUnsavedChanges());
    shot(screen.get(), "record_form_kinds_1280");
    // Saved through the screen but read back with a separate query, so the checks below see the
    // stored row and not the form's own copy.
    QCOMPARE(await(screen->state()->saving()->saveInstance()).outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    const QJsonArray stored =
        await(m_owner.client->from("entity_instances").select("field_values").eq("id", m_kindsRecord).single())
            .toObject()
            .value("field_values")
            .toArray();
    // The field's position in the sorted ids is its slot in the stored array.
    QCOMPARE(stored.at(m_fields.indexOf(hour)).toString(), QStringLiteral("09:05"));
    QCOMPARE(stored.at(m_fields.indexOf(cep)).toString(), QStringLiteral("01310-100"));
    QCOMPARE(stored.at(m_fields.indexOf(site)).toString(), QStringLiteral("estudioaurora.com.br"));
    // The launcher is shared by all form panels and still refers to the local list, so the real
    // one has to be put back before that list goes out of scope.
    RecordFormPanel::linkLauncher() = [](QUrl url) { return LinkOpener::open(std::move(url)); };
  }

  // The tag's name is still shown although it belongs to another type, with a warning beside it,
  // so that the user can see what is to be cleared.
  void aStaleTagShowsItsWarning() {
    auto screen = open(m_kindsType, 1280, m_owner, m_staleRecord);
    QWidget* warning = find(screen.get(), "staleTagWarning");
    QVERIFY(warning && warning->isVisible());
    QCOMPARE(warning->toolTip(), QStringLiteral("Tag não pertence mais a esta entidade"));
    QCOMPARE(find<QLabel>(screen.get(), "tagName")->text(), QStringLiteral("Vitrine"));
    shot(screen.get(), "record_form_stale_tag_1280");
    click(find(screen.get(), "clearTagButton"));
    // The model drops the tag at once, while the label below is waited for. Nothing is saved, so
    // the stored record keeps its stale tag.
    QVERIFY(!screen->state()->form()->tag());
    QTRY_COMPARE(find<QLabel>(screen.get(), "tagName")->text(), QStringLiteral("Nenhuma"));
    QVERIFY(screen->state()->form()->hasUnsavedChanges());
  }

  // R$ 7,77 typed as the surcharge of R$ 1.234,57 is R$ 7,77 again after a save and a reopen, and
  // the document's transactions are offered its total, surcharge included.
  void aSurchargeTypedAsAnAmountKeepsItsCents() {
    // A record of its own, because the test saves a surcharge and the shared one has to keep its
    // plain R$ 100,00 for the tests that follow. The twelfth value is the amount, 1234.57.
    QJsonArray values{"Beatriz Nunes", "", "", "", "", "", "", "", "false", "Loja", "[]", "1234.57", "", "0.0"};
    for (int i = 0; i < 7; ++i) values.append(QString());
    const qint64 record = await(m_owner.client->from("entity_instances")
                                    .insert(QJsonObject{{"workspace_id", m_workspaceId},
                                                        {"template_id", m_kindsType},
                                                        {"field_values", values}})
                                    .select("id")
                                    .single())
                              .toObject()
                              .value("id")
                              .toInteger();
    const qint64 rate = fieldNamed(m_kindsType, "Taxa");
    {
      // The inner block destroys this screen before the next one opens, so what the second shows
      // has to come from the backend.
      auto screen = open(m_kindsType, 1280, m_owner, record);
      // An empty surcharge starts as a percentage; the toggle brings the money input that is typed
      // into next.
      click(find(screen.get(), QStringLiteral("rateModeToggle_%1").arg(rate)));
      typeAtEnd(find<MoneyLineEdit>(screen.get(), QStringLiteral("rateAmount_%1").arg(rate)),
                QStringLiteral("7,77"));
      // The summary is waited for before saving, so that the save works with the full amount and
      // not with one from halfway through the typing.
      QTRY_COMPARE(screen->formPanel()->summary()->figures().rateAmount, qint64(777));
      QCOMPARE(await(screen->state()->saving()->saveInstance()).outcome, RecordInstanceScreenState::SaveOutcome::Saved);
    }
    const QJsonArray stored =
        await(m_owner.client->from("entity_instances").select("field_values").eq("id", record).single())
            .toObject()
            .value("field_values")
            .toArray();
    // Stored as the amount typed, so that it reopens as that amount in its mode.
    QCOMPARE(stored.at(m_fields.indexOf(rate)).toString(), QStringLiteral("R$ 7.77"));

    auto reopened = open(m_kindsType, 1280, m_owner, record);
    QCOMPARE(reopened->state()->form()->rateMode(rate), QStringLiteral("valor"));
    const SummaryFigures figures = reopened->formPanel()->summary()->figures();
    QCOMPARE(figures.rateAmount, qint64(777));
    // 123457 + 777 = 124234 cents. Had the surcharge been turned into a rounded percentage, 0.63
    // %, it would have come back as 778.
    QCOMPARE(figures.total, qint64(124234));
    std::optional<qint64> offered;
    // Takes the place of the dialog and notes only the total it would be given, so awaiting the
    // call below needs nobody to close a window.
    reopened->state()->prompts.showDocumentTransactions = [&offered](qint64, QString, QString,
                                                                     qint64 total) -> QCoro::Task<void> {
      offered = total;
      co_return;
    };
    await(reopened->state()->showDocumentTransactionsDialog());
    QCOMPARE(offered, std::optional<qint64>(124234));
  }

  // Checks the edges of the three layouts: side panel from 1100, overlay from 700 to 1099, strip
  // below 700. The widths are chosen one pixel apart so that a shifted limit is noticed.
  void theSummaryFollowsTheWindowWidth() {
    auto screen = open(m_kindsType, 1100, m_owner, m_kindsRecord);
    RecordFormPanel* panel = screen->formPanel();
    CheckoutSummary* summary = panel->summary();
    const qint64 rate = fieldNamed(m_kindsType, "Taxa"), discount = fieldNamed(m_kindsType, "Desconto");
    // Typed without touching the mode, so it is 10 % and not R$ 10,00.
    typeAtEnd(panel->inputFor(rate), QStringLiteral("10"));
    // 10 % of 100, then a 10 % discount of the total.
    click(find(screen.get(), QStringLiteral("discountPercent_%1").arg(discount)));
    auto* percent = find<QLineEdit>(screen.get(), QStringLiteral("percent_%1").arg(discount));
    typeAtEnd(percent, QStringLiteral("10"));
    // 100 + 10 % = 110, then 10 % of 110 is 11, which leaves 99.
    const SummaryFigures figures = summary->figures();
    QCOMPARE(figures.withRate, qint64(11000));
    QCOMPARE(figures.total, qint64(9900));
    QCOMPARE(summary->mode(), CheckoutSummary::Mode::Side);
    QVERIFY(find(screen.get(), "summarySidePanel")->isVisible());
    QVERIFY(!summary->isCollapsed());
    shot(screen.get(), "record_form_summary_1100");

    screen->resize(1099, 900);
    QTRY_COMPARE(summary->mode(), CheckoutSummary::Mode::Overlay);
    QVERIFY(summary->isCollapsed());  // entering the overlay range closes it
    QVERIFY(find(screen.get(), "showSummaryButton")->isVisible());
    shot(screen.get(), "record_form_summary_1099_closed");
    click(find(screen.get(), "showSummaryButton"));
    QVERIFY(summary->overlay()->isVisible());
    shot(screen.get(), "record_form_summary_1099_open");
    // The overlay was opened by hand at 1099. Only entering the range closes it, so a resize
    // within it must not.
    screen->resize(700, 900);
    QTRY_VERIFY(summary->overlay()->isVisible());  // within the range the choice stays
    shot(screen.get(), "record_form_summary_700");
    // A narrow window shows either the list or the form, so the list is hidden before crossing 700
    // to keep the form on screen.
    screen->state()->list()->setListPanelVisible(false);
    screen->resize(699, 900);
    QTRY_COMPARE(summary->mode(), CheckoutSummary::Mode::Strip);
    QVERIFY(find(screen.get(), "summaryStrip")->isVisible());
    QVERIFY(!summary->overlay()->isVisible());
    shot(screen.get(), "record_form_summary_699");
    // Every kind of input fits a narrow window, down to the narrowest the window allows.
    fitsDownToNarrowest(screen.get(), "record_form_kinds_narrowest");
    // A failed check inside the helper returns only from the helper; without this the test would
    // go on with a window of unknown width.
    if (QTest::currentTestFailed()) return;
    screen->resize(1200, 900);
    QTRY_COMPARE(summary->mode(), CheckoutSummary::Mode::Side);
    QVERIFY(!summary->isCollapsed());  // leaving the overlay range opens it
  }

  // The form's column is capped at 680 in a window 700 wide or more and spans the room below,
  // whichever way the window crossed 700; the inputs stay the same widgets, with what was typed
  // and the keyboard focus.
  void theWidthCapFollowsResizes() {
    auto screen = open(m_kindsType, 699, m_owner);
    screen->state()->list()->setListPanelVisible(false);
    QTRY_VERIFY(screen->formPanel()->isVisible());
    // Only a widget in the active window gets the keyboard focus, and an offscreen window isn't
    // activated by a user.
    screen->activateWindow();
    QApplication::setActiveWindow(screen.get());
    // A QPointer becomes null when its widget is deleted. If a resize built the form again, the
    // check in the loop would report it instead of using a dangling pointer.
    QPointer<QLineEdit> quantity = screen->formPanel()->inputFor(fieldNamed(m_kindsType, "Quantidade"));
    typeAtEnd(quantity, QStringLiteral("42"));
    QTRY_VERIFY(quantity->hasFocus());
    QPointer<QWidget> content = find(screen.get(), "recordFormContent");
    QPointer<QWidget> column = find(screen.get(), "recordFormColumn");
    // Crosses the limit upwards, downwards and upwards again, since a cap that is set but never
    // lifted would pass a single crossing.
    for (const int width : {699, 1000, 699, 1280}) {
      screen->resize(width, 900);
      QVERIFY2(content && column && quantity, "the form was built again");
      // Below the limit the expected width is the room inside the layout's margins, not the width
      // of the content widget.
      QTRY_COMPARE(column->width(), width >= 700 ? 680 : content->layout()->contentsRect().width());
      // Room enough for the cap to show.
      if (width >= 700) QVERIFY(content->layout()->contentsRect().width() > 680);
      QVERIFY(quantity->isVisible());
      QCOMPARE(quantity->text(), QStringLiteral("42"));
      QVERIFY(quantity->hasFocus());
    }
  }

  // Follows a fee along three paths: linked to an amount, used as the preset of the surcharge, and
  // created from the picker. The fourth fee stays in the workspace afterwards.
  void feesArePickedPresetAndCreated() {
    auto screen = open(m_kindsType, 1280, m_owner, m_kindsRecord);
    const qint64 value = fieldNamed(m_kindsType, "Valor"), rate = fieldNamed(m_kindsType, "Taxa");
    RecordFormModel* form = screen->state()->form();
    // Exactly the three of initTestCase, so no test placed before this one may create a fee.
    QTRY_COMPARE(screen->state()->workspace()->workspaceFees().size(), 3);
    // Listed by name, descending.
    QCOMPARE(screen->state()->workspace()->workspaceFees().first().name, QStringLiteral("ISS"));
    click(find(screen.get(), QStringLiteral("feeButton_%1").arg(value)));
    QTRY_VERIFY(find(screen.get(), "feePicker"));
    QVERIFY(find(screen.get(), "createFeeRow"));
    shot(screen.get(), "record_form_fee_picker_1280");
    // Last in descending order, so this is "Cartão", at 3.5 %.
    const WorkspaceFee card = screen->state()->workspace()->workspaceFees().last();
    click(find(screen.get(), "feeRow_" + card.id));
    // The pickers are looked up by name, so each has to be gone before the next is opened.
    QTRY_VERIFY(!find(screen.get(), "feePicker"));
    QCOMPARE(form->fieldFeeSelections().value(value), std::optional<QString>(card.id));
    QWidget* preview = find(screen.get(), QStringLiteral("feePreview_%1").arg(value));
    QTRY_VERIFY(preview->isVisible());
    // 100 + 3.5 % = 103.50: the preview shows the amount with the fee, not the fee alone.
    QCOMPARE(preview->findChild<QLabel*>("feePreviewText")->text(), QStringLiteral("Cartão 3,5%  →  R$ 103,50"));

    // A fixed fee as the surcharge's preset switches it to an amount.
    click(find(screen.get(), QStringLiteral("presetButton_%1").arg(rate)));
    QTRY_VERIFY(find(screen.get(), "presetPicker"));
    // Second in the list is "Frete", a fixed fee of 2, which arrives in the form as 200 cents.
    const WorkspaceFee freight = screen->state()->workspace()->workspaceFees().at(1);
    click(find(screen.get(), "feeRow_" + freight.id));
    QTRY_COMPARE(form->rateMode(rate), QStringLiteral("valor"));
    QCOMPARE(form->rateAmount(rate), 200);
    // Gone before the next picker opens: both pickers have a "Criar nova taxa" row.
    QTRY_VERIFY(!find(screen.get(), "presetPicker"));
    // Typing by hand unlinks it.
    auto* amount = find<MoneyLineEdit>(screen.get(), QStringLiteral("rateAmount_%1").arg(rate));
    // The selection makes the typed 5 replace the preset's amount. Any edit by hand ends the link,
    // since the amount no longer has to match the fee.
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("5"));
    QVERIFY(!form->ratePreset(rate));

    // A new fee, created from the picker and linked at once.
    click(find(screen.get(), QStringLiteral("feeButton_%1").arg(value)));
    QTRY_VERIFY(find(screen.get(), "createFeeRow"));
    click(find(screen.get(), "createFeeRow"));
    QTRY_VERIFY(find(screen.get(), "createFeeDialog"));
    auto* name = find<QLineEdit>(screen.get(), "feeNameInput");
    auto* feeValue = find<QLineEdit>(screen.get(), "feeValueInput");
    QTest::keyClicks(name, QStringLiteral("Pix"));
    QTest::keyClicks(feeValue, QStringLiteral("abc"));  // refused key by key: the value stays empty
    click(find(screen.get(), "createFeeButton"));
    // current() may be null while no message is shown, so it is tested before its text is read.
    QTRY_VERIFY(widgets::SnackBar::current(screen.get()) &&
                widgets::SnackBar::current(screen.get())->text() == QStringLiteral("Preencha nome e valor válidos."));
    feeValue->clear();
    QTest::keyClicks(feeValue, QStringLiteral("2,5"));
    shot(screen.get(), "record_form_create_fee_1280");
    click(find(screen.get(), "createFeeButton"));
    // The fee goes to the backend before it appears in the list, which is why this wait is longer
    // than the others here.
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->workspace()->workspaceFees().size(), 4, 10000);
    QTRY_VERIFY(!find(screen.get(), "feePicker"));
    // Looked up through the field's own link and not by name, so finding "Pix" also proves that
    // the new fee replaced "Cartão" on the field.
    const auto pix = findFee(screen->state()->workspace()->workspaceFees(), form->fieldFeeSelections().value(value));
    QVERIFY(pix);
    QCOMPARE(pix->name, QStringLiteral("Pix"));
    QCOMPARE(pix->percent, 2.5);
    // No type was chosen in the dialog, so a percentage is what it starts with.
    QCOMPARE(pix->feeType, FeeType::percentual);
  }

  void anEmployeeCannotCreateFees() {
    auto screen = open(m_kindsType, 1280, m_employee, m_kindsRecord);
    // An employee may read and pick the workspace's fees; only creating them is withheld.
    QTRY_VERIFY(!screen->state()->workspace()->workspaceFees().isEmpty());
    QCOMPARE(screen->state()->workspace()->memberRole(), QStringLiteral("employee"));
    click(find(screen.get(), QStringLiteral("feeButton_%1").arg(fieldNamed(m_kindsType, "Valor"))));
    QTRY_VERIFY(find(screen.get(), "feePicker"));
    QVERIFY(!find(screen.get(), "createFeeRow"));
    shot(screen.get(), "record_form_fee_picker_employee_1280");
    // The server would refuse it too; the dialog shows that as its own error.
    try {
      // Goes past the picker straight to the call behind it, so the refusal is checked even where
      // no button leads to it.
      await(screen->state()->workspace()->createWorkspaceFee([] {
        WorkspaceFee fee;
        fee.name = QStringLiteral("Comissão");
        fee.setPercent(5);
        return fee;
      }()));
      QFAIL("an employee created a workspace fee");
    } catch (const AppError&) {
    }
  }

  // An option is known by its text in the records, so a rename or removal has to reach three
  // places: the type's options, the value in the open form and the values in stored records.
  void optionsAreRenamedAndRemovedFromTheForm() {
    auto screen = open(m_kindsType, 1280, m_owner, m_kindsRecord);
    const qint64 services = fieldNamed(m_kindsType, "Serviços");
    click(find(screen.get(), QStringLiteral("manageOptions_%1").arg(services)));
    QTRY_VERIFY(find(screen.get(), "manageOptionsDialog"));
    QWidget* dialog = find(screen.get(), "manageOptionsDialog");
    // Rows are numbered from zero in the order of the options, so row 1 is "Cor".
    click(dialog->findChild<QWidget*>("optionRow_1")->findChild<QWidget*>("renameOption"));
    QTRY_VERIFY(find(screen.get(), "renameOptionInput"));
    auto* rename = find<QLineEdit>(screen.get(), "renameOptionInput");
    rename->setText(QStringLiteral("Coloração"));
    QTest::keyClick(rename, Qt::Key_Return);
    // The new text takes the old one's place among the options. In a record's list a renamed
    // choice moves to the end, so the check of the form's value below looks only for presence.
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->info().field(services)->options,
                              (std::optional<QStringList>{{"Corte", "Coloração", "Escova"}}), 10000);
    // The open record and the stored ones follow.
    const QStringList value = std::get<QStringList>(screen->state()->form()->value(services));
    QVERIFY(value.contains(QStringLiteral("Coloração")) && !value.contains(QStringLiteral("Cor")));
    // This record isn't open in the screen and was stored with ["Cor"], so its change can only
    // have been made in the backend.
    const QJsonArray staleValues =
        await(m_owner.client->from("entity_instances").select("field_values").eq("id", m_staleRecord).single())
            .toObject()
            .value("field_values")
            .toArray();
    QCOMPARE(staleValues.at(m_fields.indexOf(services)).toString(), QStringLiteral("[\"Coloração\"]"));
    QTRY_VERIFY(find(screen.get(), "manageOptionsDialog"));
    // The dialog is looked up again after the rename, since the earlier pointer may belong to one
    // that has been replaced.
    dialog = find(screen.get(), "manageOptionsDialog");
    shot(screen.get(), "record_form_options_renamed_1280");
    QTRY_VERIFY(dialog->findChild<QWidget*>("optionRow_0"));
    // The rename kept the position, so row 1 is now "Coloração".
    click(dialog->findChild<QWidget*>("optionRow_1")->findChild<QWidget*>("removeOption"));
    QTRY_VERIFY(find(screen.get(), "removeOptionDialog"));
    shot(screen.get(), "record_form_option_remove_1280");
    click(find(screen.get(), "removeOptionDialog")->findChildren<widgets::AppButton*>().last());
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->info().field(services)->options,
                              (std::optional<QStringList>{{"Corte", "Escova"}}), 10000);
    const QJsonArray after =
        await(m_owner.client->from("entity_instances").select("field_values").eq("id", m_staleRecord).single())
            .toObject()
            .value("field_values")
            .toArray();
    // Losing its only choice leaves an empty list in the slot, not an empty text, so the other
    // slots stay where they are.
    QCOMPARE(after.at(m_fields.indexOf(services)).toString(), QStringLiteral("[]"));
  }

  void theStockBlockFitsANarrowWindow() {
    // At 700 the list panel leaves the form its narrowest room of the wider classes.
    auto screen = open(m_stockType, 700, m_owner, m_stockRecord, 1400);
    // Both panels have to be visible, or the form would have the whole width and the check below
    // would be too easy.
    QTRY_VERIFY(screen->formPanel()->stockBlock() && screen->listPanel()->isVisible());
    auto* content = find(screen.get(), "recordFormContent");
    QTRY_COMPARE(formfit::cutInputs(content, content->parentWidget()), QStringList());
    // One pixel less gives the layout with a single panel; hiding the list then brings the form
    // up, which is measured down to the narrowest width.
    screen->resize(699, 1400);
    screen->state()->list()->setListPanelVisible(false);
    QTRY_VERIFY(screen->formPanel()->isVisible() && !screen->listPanel()->isVisible());
    fitsDownToNarrowest(screen.get(), "record_form_stock_narrowest");
  }

  // Plays the rules of computePricing through the real inputs, where each key sets off a
  // calculation of its own and focus decides which field is being edited.
  void pricingFollowsCostMarginAndSale() {
    auto screen = open(m_stockType, 1280, m_owner);
    QTRY_VERIFY(screen->formPanel()->stockBlock());
    // No record is open, so cost, margin and sale start empty of stored figures.
    QVERIFY(!screen->state()->selectedInstance());
    StockBlock* block = screen->formPanel()->stockBlock();
    RecordFormModel* form = screen->state()->form();
    // Margin mode: cost 100, margin 30 gives 142,86; 100 % leaves it and warns.
    click(block->marginSwitch());
    QVERIFY(form->usesMarginPercentage);
    QVERIFY(form->hasUnsavedChanges());
    typeAtEnd(block->costInput(), QStringLiteral("100"));
    QCoreApplication::processEvents();
    // The margin passes through 3 on its way to 30, so the sale is recalculated twice and has to
    // end at 100 / 0.70 = 142.86.
    typeAtEnd(block->marginInput(), QStringLiteral("30"));
    QTRY_COMPARE(block->saleInput()->text(), QStringLiteral("R$ 142,86"));
    shot(screen.get(), "record_form_pricing_margin_1280");
    // Pasted at once, so no smaller margin passes through on the way.
    QApplication::clipboard()->setText(QStringLiteral("100"));
    block->marginInput()->setFocus();
    // With the old text selected, the paste replaces 30 with 100 in one step; appended, it would
    // have read 30100.
    block->marginInput()->selectAll();
    block->marginInput()->paste();
    QTRY_COMPARE(form->text(kMarginKey), QStringLiteral("100"));
    // A margin of 100 % would divide by zero, so the last sale stays and the error label explains
    // why nothing moved.
    QCOMPARE(block->saleInput()->text(), QStringLiteral("R$ 142,86"));
    QVERIFY(block->findChild<QLabel*>("marginError")->isVisible());
    // Manual mode: a sale of 125 on a cost of 100 writes the margin 20,00.
    click(block->marginSwitch());
    block->saleInput()->setFocus();
    block->saleInput()->selectAll();
    // The first key replaces R$ 142,86 and the next two extend it to 125. Typing at the end from
    // the start would have added to the old amount.
    QTest::keyClick(block->saleInput(), '1');  // over the selection
    QCoreApplication::processEvents();
    typeAtEnd(block->saleInput(), QStringLiteral("25"));
    // (125 - 100) / 125 = 20 %; in manual mode the sale is what the user sets and the margin is
    // the result.
    QTRY_COMPARE(form->text(kMarginKey), QStringLiteral("20,00"));
    // Quantity 2,5 at cost 100 is worth R$ 250,00 in stock.
    typeAtEnd(block->quantityInput(), QStringLiteral("2,5"));
    QTRY_COMPARE(block->findChild<QLabel*>("stockValue")->text(), QStringLiteral("Valor em estoque: R$ 250,00"));
    // Choosing a unit marks the form changed; a group header changes nothing.
    form->setUnsavedChanges(false);
    // The signal is sent by hand, as a choice from the list would send it. Index 0 is a group
    // header, so the unit stays as it was; headers count in the numbering, which is why 7 is the
    // kilogram.
    emit block->unitInput()->activated(0);
    QCOMPARE(form->unit(), QStringLiteral("Unidade (un)"));
    emit block->unitInput()->activated(7);
    QCOMPARE(form->unit(), QStringLiteral("Quilograma (kg)"));
    QVERIFY(form->hasUnsavedChanges());
    shot(screen.get(), "record_form_pricing_manual_1280");
  }

  // An entry and then an exit on the same record, each checked in the form after the save. The
  // second starts from the 20 that the first leaves.
  void aQuickEntryWithExpenseAndAnExit() {
    auto screen = open(m_stockType, 1280, m_owner, m_stockRecord);
    click(find(screen.get(), "stockMovementButton"));
    QTRY_VERIFY_WITH_TIMEOUT(find(screen.get(), "quickStockDialog"), 10000);
    // The movement dialog states the stock in the record's own unit, taken from its stock
    // information.
    QCOMPARE(find<QLabel>(screen.get(), "currentStock")->text().contains(QStringLiteral("10 Frasco (fr)")), true);
    QTest::keyClicks(find<QLineEdit>(screen.get(), "movementQuantity"), QStringLiteral("10"));
    QTest::keyClicks(find<QLineEdit>(screen.get(), "movementUnitCost"), QStringLiteral("7"));
    click(find(screen.get(), "expenseSwitch"));
    QVERIFY(find<QComboBox>(screen.get(), "expenseAccount"));
    // The preview for 10 more at R$ 7,00: stock 10 + 10 = 20, cost (10 x 5 + 10 x 7) / 20 = R$
    // 6,00, and an expense of 10 x 7 = R$ 70,00.
    const QString result = find<QLabel>(screen.get(), "movementResult")->text();
    QVERIFY2(result.contains(QStringLiteral("20 Frasco (fr)")) && result.contains(QStringLiteral("R$ 6,00")) &&
                 result.contains(QStringLiteral("R$ 70,00")),
             qPrintable(result));
    shot(screen.get(), "record_form_stock_entry_1280");
    click(find(screen.get(), "confirmMovement"));
    QTRY_VERIFY_WITH_TIMEOUT(!find(screen.get(), "quickStockDialog"), 10000);
    // The form behind the dialog has to take over the new quantity. It reads "20.0", with a
    // decimal point, unlike what a user types.
    QTRY_COMPARE(screen->state()->form()->text(kQuantityKey), QStringLiteral("20.0"));
    QCOMPARE(screen->state()->form()->amount(kCostKey), 600);
    // Counts the bookings by their amount, so another transaction of exactly 70 in this workspace
    // would spoil the check.
    QCOMPARE(
        await(
            m_owner.client->from("financial_transactions").eq("workspace_id", m_workspaceId).eq("amount", 70).count()),
        qint64(1));

    // An exit larger than the stock cannot be confirmed; a smaller one goes through.
    click(find(screen.get(), "stockMovementButton"));
    QTRY_VERIFY_WITH_TIMEOUT(find(screen.get(), "quickStockDialog"), 10000);
    click(find(screen.get(), "exitKind"));
    QTest::keyClicks(find<QLineEdit>(screen.get(), "movementQuantity"), QStringLiteral("21"));
    // There are 20 in stock, so an exit of 21 leaves the button disabled and sends nothing.
    QVERIFY(!find(screen.get(), "confirmMovement")->isEnabled());
    shot(screen.get(), "record_form_stock_exit_refused_1280");
    auto* quantity = find<QLineEdit>(screen.get(), "movementQuantity");
    // keyClicks adds to what is there; without clearing, the 4 would make 214.
    quantity->clear();
    QTest::keyClicks(quantity, QStringLiteral("4"));
    click(find(screen.get(), "confirmMovement"));
    QTRY_VERIFY_WITH_TIMEOUT(!find(screen.get(), "quickStockDialog"), 10000);
    QTRY_COMPARE(screen->state()->form()->text(kQuantityKey), QStringLiteral("16.0"));
    // One entry and one exit: the refused 21 left no row behind.
    QCOMPARE(await(m_owner.client->from("stock_entries").eq("instance_id", m_stockRecord).count()), qint64(2));
  }

  // The fake store replaces the calendar's, so the test can compare exactly what the dialog hands
  // over, including what was left unchosen.
  void theCalendarLinkHandsTheStoreTheChoices() {
    auto fake = std::make_shared<FakeCalendar>();
    // The ids run downwards and the time field stands between the dates, so a dialog that mixed up
    // ids, positions and types would send the wrong number.
    fake->fields = {CustomFieldRow::fromJson(QJsonObject{{"id", 9}, {"name", "Retorno"}, {"type", "data"}}),
                    CustomFieldRow::fromJson(QJsonObject{{"id", 7}, {"name", "Horário"}, {"type", "hora"}}),
                    CustomFieldRow::fromJson(QJsonObject{{"id", 5}, {"name", "Data"}, {"type", "data"}})};
    auto screen = open(m_kindsType, 1280, m_owner);
    // Set before the button is clicked, so that the dialog reads its fields from the fake.
    screen->setCalendarStore(fake);
    click(find(screen.get(), "linkCalendarButton"));
    QTRY_VERIFY(find(screen.get(), "calendarLinkDialog"));
    auto* name = find<QLineEdit>(screen.get(), "calendarDisplayName");
    // The suggested name joins the type's name and the first date field, "Retorno", which is
    // therefore the start date.
    QCOMPARE(name->text(), QStringLiteral("Atendimentos – Retorno"));
    auto* end = find<QComboBox>(screen.get(), "calendarEndField");
    // The start date isn't offered as its own end, and the time field isn't a date, so only field
    // 5 remains.
    QCOMPARE(end->count(), 2);  // "Sem data final" and the other date field
    emit end->activated(1);
    emit find<QComboBox>(screen.get(), "calendarTimeField")->activated(1);
    click(find(screen.get(), "swatch_FF34A853"));
    shot(screen.get(), "record_form_calendar_link_1280");
    name->clear();
    // A link needs a name: clearing the suggestion disables the button until something is typed.
    QVERIFY(!find(screen.get(), "calendarLinkButton")->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Retornos de clientes"));
    click(find(screen.get(), "calendarLinkButton"));
    QTRY_COMPARE(fake->calls, 1);
    // The start date was never touched and is sent as 9, while the end is 5 and the time 7 from
    // the choices above. Recurrence is null because no repetition was chosen.
    QCOMPARE(fake->created, (QJsonObject{{"color", "FF34A853"},
                                         {"date", 9},
                                         {"name", "Retornos de clientes"},
                                         {"end", 5},
                                         {"recurrence", QJsonValue()},
                                         {"type", m_kindsType},
                                         {"time", 7},
                                         {"workspace", m_workspaceId}}));
    // The dialog has to be gone before it is opened again, or the lookups below could find the old
    // one.
    QTRY_VERIFY(!find(screen.get(), "calendarLinkDialog"));
    // Yearly repetition drops the end date.
    click(find(screen.get(), "linkCalendarButton"));
    QTRY_VERIFY(find(screen.get(), "calendarLinkDialog"));
    // The end date is chosen first and the repetition after it, so the null below shows that an
    // end date already set is dropped and not merely hidden from choice.
    emit find<QComboBox>(screen.get(), "calendarEndField")->activated(1);
    click(find(screen.get(), "calendarAnnual"));
    click(find(screen.get(), "calendarLinkButton"));
    QTRY_COMPARE(fake->calls, 2);
    QCOMPARE(fake->created.value("recurrence").toString(), QStringLiteral("annual"));
    QVERIFY(fake->created.value("end").isNull());
    // No colour was picked this time, and the earlier choice FF34A853 isn't remembered: each
    // dialog starts with its own default.
    QCOMPARE(fake->created.value("color").toString(), QStringLiteral("FF9334E6"));

    // Narrow, the row above the form offers the same link as an icon.
    screen.reset();
    // Opened anew at 699 and not resized, so the narrow header is checked as it is first built.
    // Here a stored record is open, whereas the link above was made without one.
    auto narrow = open(m_kindsType, 699, m_owner, m_kindsRecord);
    narrow->setCalendarStore(fake);
    // Narrow, the list comes first; a card tap shows the form.
    narrow->state()->list()->setListPanelVisible(false);
    QWidget* icon = find(narrow.get(), "narrowLinkCalendarButton");
    QVERIFY(icon);
    // Finding the icon isn't enough, since a hidden or disabled child is found as well; only a
    // visible and enabled one can take the click.
    QTRY_VERIFY(icon->isVisible() && icon->isEnabled());
    shot(narrow.get(), "record_form_narrow_header_699");
    click(icon);
    QTRY_VERIFY(find(narrow.get(), "calendarLinkDialog"));
  }
};

// Creates the QApplication that the widgets need and runs the tests. The include below brings in
// the meta-object code for the Q_OBJECT class above and has to follow it.
QTEST_MAIN(FormUiTest)
#include "form_ui_test.moc"
