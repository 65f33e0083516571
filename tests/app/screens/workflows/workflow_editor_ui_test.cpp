// The template editor offscreen against the local backend: saving rules (a blank name, no
// steps, a double press), adding steps, reordering them by the handle only, the field links
// (client fields left out, only compatible sources offered, options translated), duplicating,
// deleting, wide and narrow, and the failures it reports. Screenshots under build/screenshots.
#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <memory>

#include "backend_fixture.h"
#include "onboarding_harness.h"
#include "screens/workflows/create_workflow_screen.h"
#include "screens/workflows/field_mapping_dialog.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/choice_dropdown.h"
#include "widgets/dialog_host.h"
#include "widgets/input_field.h"
#include "widgets/reorder.h"
#include "workflow_backend.h"
#include "workflow_ui_host.h"

using namespace brivanta;
using namespace brivanta::workflows;
using sync_test::await;

namespace {

constexpr int kWaitMs = 30000;

// Looks through all widgets of the application, not just those under the host, so a dialog is
// found wherever it is parented. It returns null when no visible widget has both the name and the
// type, so it can be polled while a dialog opens.
template <typename T>
T* visible(const char* name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible())
      if (auto* t = qobject_cast<T*>(w)) return t;
  return nullptr;
}

// Reads the steps from the screen's state, not from the cards, so it shows a new order even before
// the cards are redrawn. A step without a name gives an empty entry.
QStringList stepNames(CreateWorkflowScreen* screen) {
  QStringList out;
  for (const WorkflowStepRow& s : screen->state()->steps()) out << s.documentTemplateName.value_or(QString());
  return out;
}

// Collects the texts of the visible chips, both those on the cards and those on the connectors
// between them, in the order the widgets are found. The text is read as a Qt property, so the
// chips' classes need not be known here.
QStringList chipTexts(QWidget* root) {
  QStringList out;
  for (QWidget* c : root->findChildren<QWidget*>())
    if ((c->objectName() == "stateChip" || c->objectName() == "connectorChip") && c->isVisible())
      out << c->property("text").toString();
  return out;
}

}  // namespace

class WorkflowEditorUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_ws;
  std::unique_ptr<WorkflowService> m_service;
  std::unique_ptr<QWidget> m_host;
  // Ids filled in by initTestCase. The types serve to build steps, and the field ids below
  // identify the rows of the link dialog.
  qint64 m_clientType = 0, m_quote = 0, m_contract = 0, m_order = 0;
  qint64 m_quotePriority = 0, m_contractPriority = 0, m_contractDeadline = 0, m_quoteValidity = 0;
  QStringList m_snacks;
  // Counts over the whole class, as open() does not reset it. Templates removed through m_service
  // do not ask and so do not count.
  int m_deletesAsked = 0;
  bool m_confirmDelete = true;

  // Hooks passed in ui are kept and the missing ones are filled with defaults. With a client of
  // its own the screen gets services over that client instead of the host's; that client must then
  // outlive the screen.
  CreateWorkflowScreen* open(int width, bool dark = false, TemplateEditorUi ui = {},
                             supabase::Client* client = nullptr) {
    // The previous screen goes at once, so that lookups by object name cannot find its widgets.
    for (QWidget* child : m_host->findChildren<CreateWorkflowScreen*>()) delete child;
    theme::AppTheme::applyTo(m_host.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    m_host->resize(width, 780);
    m_snacks.clear();
    if (!ui.snack) ui.snack = [this](const QString& text, SnackKind) { m_snacks << text; };
    if (!ui.confirmDelete)
      ui.confirmDelete = [this](QString) -> QCoro::Task<bool> {
        ++m_deletesAsked;
        co_return m_confirmDelete;
      };
    if (!ui.pickStep)
      ui.pickStep = [](QList<CustomEntityRow> types, QSet<qint64> used) -> QCoro::Task<std::optional<CustomEntityRow>> {
        // The first type not yet used, in the order offered.
        for (const CustomEntityRow& t : types)
          if (!used.contains(t.id)) co_return t;
        // When each type is in use the picker answers like one that was closed without a choice.
        co_return std::nullopt;
      };
    auto* screen = new CreateWorkflowScreen(
        client ? testing::servicesOver(client, m_host.get()) : AppServices::of(m_host.get()), m_ws, [] {}, m_host.get(),
        std::move(ui));
    screen->setGeometry(m_host->rect());
    screen->show();
    return screen;
  }

  // Runs the event loop until the template list has stopped loading, and gives false after
  // kWaitMs.
  bool loaded(CreateWorkflowScreen* screen) {
    return QTest::qWaitFor([screen] { return !screen->state()->loading(); }, kWaitMs);
  }

  bool shot(const QString& name) { return shelltest::saveShot(m_host.get(), name); }

  // A saved template with the three types as steps, opened.
  WorkflowRow saveThreeSteps(CreateWorkflowScreen* screen, const QString& name) {
    // Starts from an empty editor, so no step left over from an open template counts as used.
    screen->state()->createNew();
    screen->nameField()->setText(name);
    // Awaited one at a time, because each choice depends on the types already used.
    for (int i = 0; i < 3; ++i) await(screen->state()->showAddDocumentDialog());
    await(screen->state()->saveWorkflow());
    // After a successful save the stored template becomes the open one. The dereference relies on
    // that success.
    return *screen->state()->openTemplate();
  }

 private slots:
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    QStandardPaths::setTestModeEnabled(true);
    m_owner = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_owner, "Oficina Lima"));
    m_service = std::make_unique<WorkflowService>(m_owner.client.get());
    m_host = workflow_testing::servicedHost(m_owner.client.get());
    auto& client = *m_owner.client;
    RecordsGateway gateway(m_owner.client.get());
    // Has to come before the document types, whose relation fields point to this type.
    m_clientType = await(gateway.createDefaultClientEntity(m_ws));
    // Named so that the service's descending name order lists them Proposta, Ordem, Contrato.
    const auto quote = workflow_testing::createType(client, m_ws, "Proposta", "documento",
                                                    {{"Cliente", "relacionamento", m_clientType},
                                                     {"Prioridade", "selecao"},
                                                     {"Validade", "data"},
                                                     {"Contato", "relacionamento", m_clientType}});
    m_quote = quote.id;
    // The field ids follow the order of declaration: 1 is "Prioridade", 2 is "Validade".
    m_quotePriority = quote.fields.at(1);
    m_quoteValidity = quote.fields.at(2);
    const auto order = workflow_testing::createType(client, m_ws, "Ordem de Serviço", "documento", {{"Obs"}});
    m_order = order.id;
    // Two fields point to the client type, one named "Cliente" and one named otherwise. The link
    // test needs both, to show that a client field is recognised by its type as well as by its
    // name.
    const auto contract = workflow_testing::createType(
        client, m_ws, "Contrato", "documento",
        {{"Cliente", "relacionamento", m_clientType}, {"Prioridade", "selecao", std::nullopt, true}, {"Prazo", "data"},
         {"Responsável", "relacionamento", m_clientType}});
    m_contract = contract.id;
    m_contractPriority = contract.fields.at(1);
    m_contractDeadline = contract.fields.at(2);
    // "Média" is missing from the contract's options and "Urgente" from the quote's, so the
    // translation dialog has one option without a counterpart.
    workflow_testing::wait(client.from("custom_fields")
                               .update(QJsonObject{{"options", QJsonArray{"Alta", "Média", "Baixa"}}})
                               .eq("id", m_quotePriority)
                               .execute());
    workflow_testing::wait(client.from("custom_fields")
                               .update(QJsonObject{{"options", QJsonArray{"Alta", "Baixa", "Urgente"}}})
                               .eq("id", m_contractPriority)
                               .execute());
  }

  // Runs first because it expects an empty workspace: the introduction and "0 modelos" appear only
  // while nothing is stored.
  void savingRules() {
    CreateWorkflowScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    QVERIFY(screen->intro()->isVisible());
    QCOMPARE(screen->findChild<widgets::AppButton*>("introCreate")->text(), "Criar Meu Primeiro Modelo");
    QCOMPARE(screen->findChild<QLabel*>("templateCount")->text(), "0 modelos");
    QVERIFY(shot("workflow_editor_intro_light"));
    screen->findChild<widgets::AppButton*>("introCreate")->click();
    QVERIFY(screen->editor()->isVisible());
    QCOMPARE(screen->findChild<QLabel*>("editorTitle")->text(), "Novo Modelo de Fluxo");

    // A blank name: the message, nothing else.
    screen->nameField()->setText("   ");
    // The name consists of spaces, so it counts as blank. The message appears at the field and no
    // snack is shown.
    await(screen->state()->saveWorkflow());
    QCOMPARE(screen->nameField()->errorText(), "Nome é obrigatório");
    QVERIFY(m_snacks.isEmpty());
    // A name but no steps: only the snack bar.
    screen->nameField()->setText("  Venda Balcão ");
    await(screen->state()->saveWorkflow());
    // A valid name clears the earlier field error, and the refusal for the missing steps does not
    // set a new one.
    QCOMPARE(screen->nameField()->errorText(), QString());
    QCOMPARE(m_snacks, QStringList{"Adicione pelo menos uma etapa."});
    // Neither refused save reached the backend.
    QVERIFY(await(m_service->getWorkflows(m_ws)).isEmpty());

    // Two steps, then two presses of "Salvar Modelo": one template.
    await(screen->state()->showAddDocumentDialog());
    await(screen->state()->showAddDocumentDialog());
    // The second call skipped the type already used, so the two steps differ.
    QCOMPARE(stepNames(screen), (QStringList{"Proposta", "Ordem de Serviço"}));
    QVERIFY(screen->findChild<QWidget*>("noSteps")->isHidden());
    auto* save = screen->findChild<widgets::AppButton*>("saveTemplate");
    save->click();
    // The button must be disabled within the click itself, before the save has finished. A
    // disabled button ignores click(), so the second press starts nothing.
    QVERIFY(!save->isEnabled());
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(screen->state()->openTemplate().has_value(), kWaitMs);
    // Waited for separately: the template may be open before the buttons are free again.
    QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), kWaitMs);
    QCOMPARE(await(m_service->getWorkflows(m_ws)).size(), 1);
    QCOMPARE(m_snacks.last(), "Modelo salvo com sucesso!");
    // Typed as "  Venda Balcão ", stored without the surrounding spaces.
    QCOMPARE(screen->state()->openTemplate()->name, "Venda Balcão");
    QCOMPARE(screen->findChild<QLabel*>("editorTitle")->text(), "Editando: Venda Balcão");
    QCOMPARE(screen->findChild<QLabel*>("editorSubtitle")->text(), "Modelo de fluxo de trabalho · 2 etapas");
    // The singular form; the same label read "0 modelos" at the start.
    QCOMPARE(screen->findChild<QLabel*>("templateCount")->text(), "1 modelo");
    QCOMPARE(screen->templateList()->count(), 1);
    QVERIFY(shot("workflow_editor_saved_light"));
    // Removed so that later tests can count on the number of stored templates.
    await(m_service->deleteWorkflow(screen->state()->openTemplate()->id));
  }

  // Checks the order in the state after each gesture, then the rule that a type may be used by one
  // step at most.
  void stepsReorderByTheHandleOnly() {
    CreateWorkflowScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    const WorkflowRow saved = saveThreeSteps(screen, "Instalação");
    QCOMPARE(stepNames(screen), (QStringList{"Proposta", "Ordem de Serviço", "Contrato"}));
    QTRY_COMPARE_WITH_TIMEOUT(screen->stepCards().size(), 3, kWaitMs);
    // Five chips for three steps: one on the first card, then two for each of the others, telling
    // that no fields are linked and suggesting to link them.
    QTRY_COMPARE(chipTexts(screen->stepColumn()),
                 (QStringList{"Início do fluxo", "sem vínculos", "Vincular campos (recomendado)", "sem vínculos",
                              "Vincular campos (recomendado)"}));
    // The first step has no link button; the others wait for their types.
    QCOMPARE(screen->stepCards().at(0)->findChild<QAbstractButton*>("linkButton"), nullptr);
    // Fetches the cards afresh on each poll, since a card held from before may have been replaced.
    // It gives null while there are not yet three of them.
    const auto linkOfThird = [screen]() -> QAbstractButton* {
      const QList<QWidget*> cards = screen->stepCards();
      return cards.size() == 3 ? cards.at(2)->findChild<QAbstractButton*>("linkButton") : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(linkOfThird() && linkOfThird()->isEnabled(), kWaitMs);
    QCOMPARE(linkOfThird()->toolTip(), "Vincular campos desta etapa com a anterior");

    // Dragging the card's body moves nothing.
    widgets::ReorderableColumn* column = screen->stepColumn();
    QWidget* body = screen->stepCards().at(0)->findChild<QWidget*>("stepName");
    QVERIFY(body);
    // A full press, move and release that starts on the step's name and ends near the bottom of
    // the column, where a drag by the handle would have moved the step.
    QTest::mousePress(body, Qt::LeftButton, {}, body->rect().center());
    QTest::mouseMove(column, QPoint(10, column->height() - 2));
    QTest::mouseRelease(column, Qt::LeftButton, {}, QPoint(10, column->height() - 2));
    QCOMPARE(stepNames(screen), (QStringList{"Proposta", "Ordem de Serviço", "Contrato"}));

    // The first step's handle to the end: second, third, first.
    QWidget* handle = screen->stepCards().at(0)->findChild<QWidget*>("dragHandle");
    QVERIFY(handle);
    QCOMPARE(handle->toolTip(), "Arrastar para reordenar");
    // The press on the handle begins the drag. The two events that follow go to the same widget,
    // as Qt delivers a drag to the widget that was pressed.
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // The target lies one pixel above the column's bottom edge, past the middle of the last card.
    // It is converted because a mouse event carries coordinates of the widget that receives it.
    const QPoint end = handle->mapFrom(column, QPoint(10, column->height() - 1));
    // A move has no button of its own but reports the left one as held; the release below names
    // the left button and reports none held.
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    // The first of three goes to the end: Proposta leaves index 0, the other two move up, and it
    // lands at index 2.
    QTRY_COMPARE(stepNames(screen), (QStringList{"Ordem de Serviço", "Contrato", "Proposta"}));
    // The chip for the start of the flow belongs to the position, not to the step, so the new
    // first card must carry it.
    QTRY_COMPARE(chipTexts(screen->stepColumn()).value(0), "Início do fluxo");

    // Removing a step; a type in use cannot be added twice, and can again once removed.
    QTRY_COMPARE(screen->stepCards().size(), 3);
    // Index 2 is the step that was just dragged there, Proposta.
    auto* remove = screen->stepCards().at(2)->findChild<QAbstractButton*>("removeStep");
    QVERIFY(remove);
    remove->click();
    QTRY_COMPARE(stepNames(screen), (QStringList{"Ordem de Serviço", "Contrato"}));
    // Goes round the picker to add a type already in use; the count below must stay at 2.
    screen->state()->addStep(*await(m_service->getTemplateWithFields(m_contract)));
    QCOMPARE(stepNames(screen).size(), 2);
    // The removed type is free again, and it is the one the picker finds unused.
    await(screen->state()->showAddDocumentDialog());
    QCOMPARE(stepNames(screen), (QStringList{"Ordem de Serviço", "Contrato", "Proposta"}));
    QVERIFY(shot("workflow_editor_steps_light"));
    // Deletes the stored template; the reordering and the removal were never saved.
    await(m_service->deleteWorkflow(saved.id));
  }

  // Works through the link dialog and the translation dialog inside it, then checks the step, the
  // chips and the stored template.
  void linkingFieldsAndTranslatingOptions() {
    CreateWorkflowScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    screen->state()->createNew();
    screen->nameField()->setText("Proposta e Contrato");
    // Added directly instead of through the picker, which would put Ordem de Serviço between the
    // two. Links join a step to the one just before it, so the contract has to follow the quote.
    screen->state()->addStep(*await(m_service->getTemplateWithFields(m_quote)));
    screen->state()->addStep(*await(m_service->getTemplateWithFields(m_contract)));
    QTRY_COMPARE(screen->stepCards().size(), 2);
    // The first step offers no dialog.
    await(screen->showMappingDialog(0));
    QVERIFY(!visible<widgets::AppDialog>("fieldMapping"));

    // Held without awaiting: the task ends when the dialog is closed, so the test must first
    // operate the dialog and await the task afterwards.
    auto done = screen->showMappingDialog(1);
    widgets::AppDialog* dialog = nullptr;
    // The assignment inside the condition is repeated until the dialog has appeared, and keeps the
    // pointer once it has.
    QTRY_VERIFY((dialog = visible<widgets::AppDialog>("fieldMapping")));
    auto* body = dialog->findChild<FieldMappingDialog*>();
    // Client fields (by name and by the client type) take no row.
    QStringList rows;
    for (const CustomFieldRow& f : body->targets()) rows << f.name;
    rows.sort();  // the backend's order of the embedded fields
    // Of the contract's four fields, "Cliente" and "Responsável" are left out.
    QCOMPARE(rows, (QStringList{"Prazo", "Prioridade"}));
    QCOMPARE(body->counter()->text(), "Nenhum campo vinculado");
    // Only compatible sources: the selection for the selection, the date for the date.
    widgets::ChoiceDropdown* priority = body->pickerFor(m_contractPriority);
    QStringList offered;
    for (int i = 0; i < priority->count(); ++i) offered << priority->choiceText(i);
    // The first entry removes a link. The quote's date and its two client fields are not offered
    // for a selection.
    QCOMPARE(offered, (QStringList{"Não vincular", "Prioridade"}));
    widgets::ChoiceDropdown* deadline = body->pickerFor(m_contractDeadline);
    QCOMPARE(deadline->count(), 2);
    QCOMPARE(deadline->choiceText(1), "Validade");
    // Translating becomes possible once a selection is linked, so it is not offered yet.
    QVERIFY(!body->offersTranslation(m_contractPriority));
    // The target field comes first, the source second.
    body->choose(m_contractPriority, m_quotePriority);
    body->choose(m_contractDeadline, m_quoteValidity);
    QCOMPARE(body->counter()->text(), "2 campos vinculados");
    QVERIFY(body->offersTranslation(m_contractPriority));
    // Dates have no options, so a linked date still offers no translation.
    QVERIFY(!body->offersTranslation(m_contractDeadline));
    // "Não vincular" removes the link.
    body->choose(m_contractDeadline, std::nullopt);
    // Back from two links to one, which also switches the counter to the singular.
    QCOMPARE(body->counter()->text(), "1 campo vinculado");
    QVERIFY(shot("workflow_editor_link_dialog_light"));

    // The translation: a shared option starts on itself, one the target lacks on the hint.
    auto translating = body->translate(m_contractPriority);
    widgets::AppDialog* translation = nullptr;
    // The second dialog opens over the first and has an object name of its own, so both can be
    // found while open.
    QTRY_VERIFY((translation = visible<widgets::AppDialog>("optionTranslation")));
    auto* map = translation->findChild<OptionTranslationDialog*>();
    QCOMPARE(map->pickerFor("Alta")->currentText(), "Alta");
    // Index -1 means nothing chosen yet, as the contract has no "Média" to start on.
    QCOMPARE(map->pickerFor("Média")->currentIndex(), -1);
    QCOMPARE(map->pickerFor("Média")->placeholderText(), "Selecionar...");
    QVERIFY(shot("workflow_editor_translation_light"));
    // Index 0 is the empty choice, followed by the target's options "Alta", "Baixa" and "Urgente",
    // which makes 3 "Urgente".
    map->pickerFor("Média")->setCurrentIndex(3);  // "Urgente"
    // Setting the index from code does not emit activated(), which Qt reserves for a choice by the
    // user, so the test emits it itself.
    emit map->pickerFor("Média")->activated(3);
    map->pickerFor("Baixa")->setCurrentIndex(0);  // "(Vazio)"
    emit map->pickerFor("Baixa")->activated(0);
    // The inner dialog is confirmed and its task awaited before the outer one is closed, so the
    // translation is part of the link when the outer dialog hands it over.
    translation->done(1);
    await(std::move(translating));
    dialog->done(1);
    await(std::move(done));

    const WorkflowStepRow step = screen->state()->steps().at(1);
    // The date's link was removed again, so one of the two remains.
    QCOMPARE(step.mappings.size(), 1);
    const FieldMapping link = step.mappings.first();
    QCOMPARE(link.sourceFieldId, std::optional<qint64>(m_quotePriority));
    QCOMPARE(link.targetFieldName, std::optional<QString>("Prioridade"));
    const QHash<QString, QString> options = link.optionMap();
    QCOMPARE(options.value("Alta"), "Alta");
    QCOMPARE(options.value("Média"), "Urgente");
    // An option set to the empty choice is left out of the map rather than stored with an empty
    // value.
    QVERIFY(!options.contains("Baixa"));
    // The link shows in both places, on the card and on the connector before it.
    QTRY_COMPARE(chipTexts(screen->stepColumn()),
                 (QStringList{"Início do fluxo", "1 campo vinculado", "1 campo vinculado"}));
    QCOMPARE(screen->stepCards().at(1)->findChild<widgets::AppButton*>("linkButton")->text(), "Editar Vínculos");

    // "Cancelar" leaves the step as it was.
    auto again = screen->showMappingDialog(1);
    QTRY_VERIFY((dialog = visible<widgets::AppDialog>("fieldMapping")));
    dialog->findChild<FieldMappingDialog*>()->choose(m_contractPriority, std::nullopt);
    // Closed with 0, the dialog throws its changes away, so the link removed in it is still on the
    // step.
    dialog->done(0);
    await(std::move(again));
    QCOMPARE(screen->state()->steps().at(1).mappings.size(), 1);

    // Saved and read back: the links and their translation are stored.
    await(screen->state()->saveWorkflow());
    const auto stored = await(m_service->getWorkflows(m_ws));
    // The templates of the earlier tests were deleted, so this is the only one. It stays stored
    // for the tests that follow.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().steps.at(1).mappings.first().optionMap().value("Média"), "Urgente");
  }

  // A template row opens by Return, Space and a reader's press as by a click, read as drawn.
  void templateRowsOpenByKeyboardAndReader_data() {
    QTest::addColumn<QString>("way");
    // The text serves both as the row's name and as the value the test branches on.
    for (const char* way : {"Return", "Space", "press action"}) QTest::newRow(way) << QString::fromLatin1(way);
  }
  // Opens the template left by the link test, once per data row and on a new screen each time, so
  // that each way starts with nothing open.
  void templateRowsOpenByKeyboardAndReader() {
    QFETCH(QString, way);
    CreateWorkflowScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    QListWidget* list = screen->templateList();
    QTRY_VERIFY(list->count() >= 1);
    QVERIFY(!screen->state()->openTemplate().has_value());
    // Asks for what a screen reader would see: the list needs a name, and child 0 is its first
    // row.
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    QVERIFY(!rows->text(QAccessible::Name).isEmpty());
    QAccessibleInterface* row = rows->child(0);
    QVERIFY(row);
    const QString name = list->item(0)->text();
    // The spoken name holds the template's name, a comma and the number of steps, as the row draws
    // them.
    QVERIFY2(row->text(QAccessible::Name).startsWith(name + ", ") && row->text(QAccessible::Name).contains("etapa"),
             qPrintable(row->text(QAccessible::Name)));
    if (way == QLatin1String("press action")) {
      QVERIFY(row->actionInterface());
      // Goes through the accessibility interface alone, without focus or a current row.
      row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
      // The key is sent to the list, which acts on its current row, so focus and row are set
      // first.
      list->setFocus(Qt::TabFocusReason);
      list->setCurrentRow(0);
      QTest::keyClick(list, way == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    }
    QTRY_VERIFY(screen->state()->openTemplate().has_value());
    QCOMPARE(screen->state()->openTemplate()->name, name);
  }

  // Duplicates the one stored template, then deletes the copy and expects the original to remain.
  void duplicatingAndDeleting() {
    CreateWorkflowScreen* screen = open(1100, true);
    QVERIFY(loaded(screen));
    QCOMPARE(screen->templateList()->count(), 1);
    QListWidget* list = screen->templateList();
    // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and not
    // to the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QTRY_VERIFY(screen->state()->openTemplate().has_value());
    const WorkflowRow original = *screen->state()->openTemplate();
    // An unsaved edit is neither saved nor copied.
    screen->nameField()->setText("Nome não salvo");
    screen->findChild<widgets::AppButton*>("duplicateTemplate")->click();
    // The original is open already, so the wait is for a template with another id.
    QTRY_VERIFY_WITH_TIMEOUT(screen->state()->openTemplate() && screen->state()->openTemplate()->id != original.id,
                             kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->busy(), kWaitMs);
    // The copy's name is built from the stored name, not from the text typed into the field.
    QCOMPARE(screen->state()->openTemplate()->name, original.name + " (cópia)");
    QVERIFY(screen->state()->steps() == original.steps);
    QCOMPARE(m_snacks.last(), "Modelo duplicado com sucesso!");
    QCOMPARE(screen->templateList()->count(), 2);
    QVERIFY(shot("workflow_editor_duplicated_dark"));

    // Deleting asks; "Cancelar" keeps it, "Excluir" archives it and empties the editor.
    m_confirmDelete = false;
    await(screen->state()->deleteWorkflow());
    // The first deletion asked for in the class, as the earlier tests deleted through the service.
    QCOMPARE(m_deletesAsked, 1);
    QCOMPARE(await(m_service->getWorkflows(m_ws)).size(), 2);
    m_confirmDelete = true;
    // Presses the button this time, so its connection is covered as well as the action.
    screen->findChild<widgets::AppButton*>("deleteTemplate")->click();
    QTRY_COMPARE_WITH_TIMEOUT(screen->findChild<QLabel*>("editorTitle")->text(), "Novo Modelo de Fluxo", kWaitMs);
    QCOMPARE(screen->nameField()->text(), QString());
    QVERIFY(screen->state()->steps().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(screen->templateList()->count(), 1, kWaitMs);
    // The remaining template is the original, so the copy was the one removed.
    QCOMPARE(await(m_service->getWorkflows(m_ws)).first().id, original.id);
  }

  // At a width of 600 the list and the editor take turns instead of standing side by side. The
  // test goes from the list to the editor and back.
  void narrow() {
    CreateWorkflowScreen* screen = open(600);
    QVERIFY(loaded(screen));
    QVERIFY(screen->isNarrow());
    QVERIFY(screen->listPanel()->isVisible());
    // Neither the introduction nor the editor may appear next to the list at this width.
    QVERIFY(!screen->intro()->isVisible());
    QVERIFY(!screen->editor()->isVisible());
    QVERIFY(shot("workflow_editor_narrow_list_light"));
    // Needs a stored template, the one the earlier tests left behind.
    await(screen->state()->selectWorkflow(screen->state()->templates().first()));
    QTRY_VERIFY(screen->editor()->isVisible());
    QVERIFY(!screen->listPanel()->isVisible());
    // In the narrow editor, deleting moves into a menu and saving becomes an icon, so the wide
    // button must be hidden.
    QVERIFY(screen->findChild<QWidget*>("templateMenu")->isVisible());
    QVERIFY(!screen->findChild<QWidget*>("deleteTemplate")->isVisible());
    QVERIFY(screen->findChild<QWidget*>("saveTemplateIcon")->isVisible());
    QVERIFY(shot("workflow_editor_narrow_editor_light"));
    screen->findChild<QAbstractButton*>("editorBack")->click();
    QTRY_VERIFY(screen->listPanel()->isVisible());
    QVERIFY(!screen->editor()->isVisible());
  }

  void failuresAreShown() {
    // A backend that does not answer: the list's error view with "Tentar novamente".
    sync_test::Backend nowhere{QUrl("http://127.0.0.1:9"), m_backend->anonKey};
    // Local to this test, while the screen using it belongs to the host.
    auto client = sync_test::newClient(nowhere);
    await(client->initialize());
    CreateWorkflowScreen* screen = open(1100, false, {}, client.get());
    // Waits for the error itself, not just for the end of loading.
    QTRY_VERIFY_WITH_TIMEOUT(screen->state()->loadError().has_value(), kWaitMs);
    QVERIFY(screen->findChild<QWidget*>("retryTemplates")->isVisible());
    QVERIFY(shot("workflow_editor_load_error_light"));
    // A failed save says so, keeps the input and frees the buttons.
    screen->state()->createNew();
    screen->nameField()->setText("Sem rede");
    // Filled in by hand, since a backend that does not answer cannot supply the type. The id and
    // the name are enough for a step.
    CustomEntityRow type;
    type.id = m_quote;
    type.name = "Proposta";
    screen->state()->addStep(type);
    await(screen->state()->saveWorkflow());
    QCOMPARE(m_snacks.size(), 1);
    // The rest of the message depends on the network error, so its start alone is compared.
    QVERIFY(m_snacks.first().startsWith("Erro ao salvar modelo: "));
    QVERIFY(!screen->state()->busy());
    QCOMPARE(screen->nameField()->text(), "Sem rede");
    // A failed save must not leave the editor believing that it shows a stored template.
    QVERIFY(!screen->state()->openTemplate());
    // Deleted before the test returns, because the client it works over is destroyed at that point
    // and the host would keep the screen alive.
    delete screen;
  }
};

// Generates main(), which runs the slots in the order declared, an order these tests depend on.
QTEST_MAIN(WorkflowEditorUiTest)
#include "services/app_services.h"
#include "workflow_editor_ui_test.moc"
