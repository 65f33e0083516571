/*
 * Builds the form that creates, changes or deletes a message template, together with the popup
 * that inserts variables into its text. show() puts the form in a dialog, waits for it to close
 * and returns the row that was saved or deleted, or nothing. The variable groups are computed from
 * the client and document fields and serve both the popup and the chip labels in the subject and
 * body. The document fields arrive after the form is built, so the groups are computed a second
 * time then. Saving, deleting and cancelling all end in finish(), which reports one result and
 * closes the dialog.
 */
#include "screens/client_panel/message_template_editor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

#include "screens/client_panel/chip_text_edit.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/records/message_template_service.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"

namespace brivanta {

namespace {

constexpr char32_t kTagGlyph = theme::icons::kLabel;
constexpr char32_t kPersonGlyph = theme::icons::kPerson;
constexpr char32_t kDocGlyph = theme::icons::kReceipt;
constexpr char32_t kSystemGlyph = theme::icons::kSettings;
constexpr char32_t kCaretLeft = theme::icons::kCaretLeft;
constexpr int kKindRole = Qt::UserRole + 1;
// Holds the token on an option row and the group's label on a group row.
constexpr int kValueRole = Qt::UserRole + 2;
// Counting starts at 1 so that an item with no kind set, which reads as 0, matches none of these.
enum RowKind { GroupRow = 1, OptionRow, BackRow, HeaderRow, NothingRow };

// In the order of the segments in m_channelChoice: the index converts both ways, so segment 1 is
// "whatsapp" here. Reordering one list means reordering the other.
const QStringList kChannels{QStringLiteral("ambos"), QStringLiteral("whatsapp"), QStringLiteral("email")};

}  // namespace

// Turns fields into the groups of the picker. A custom field's token has a colon before its name,
// as in {{cliente:Telefone}}, while the built-in ones use a dot or a bare word. Client fields pass
// through isUsableField() first; document fields are taken as they come.
QList<VariableGroup> variableGroups(const QList<CustomFieldRow>& clientFields, const QList<CustomFieldRow>& docFields) {
  QList<VariableGroup> groups;
  VariableGroup client{QStringLiteral("Campos do cliente"), kPersonGlyph, {}};
  for (const CustomFieldRow& f : clientFields)
    if (MessageTemplateService::isUsableField(f))
      client.options.append({f.name, QStringLiteral("{{cliente:") + f.name + QStringLiteral("}}")});
  VariableGroup doc{QStringLiteral("Campos do documento"), kDocGlyph, {}};
  for (const CustomFieldRow& f : docFields)
    doc.options.append({f.name, QStringLiteral("{{documento:") + f.name + QStringLiteral("}}")});
  const VariableGroup system{QStringLiteral("Sistema"),
                             kSystemGlyph,
                             {{QStringLiteral("Nome do cliente"), QStringLiteral("{{cliente.nome}}")},
                              {QStringLiteral("Data de hoje"), QStringLiteral("{{hoje}}")}}};
  const VariableGroup document{QStringLiteral("Documento (nome, nº e total)"),
                               kDocGlyph,
                               {{QStringLiteral("Nome do documento"), QStringLiteral("{{documento.nome}}")},
                                {QStringLiteral("Nº do documento"), QStringLiteral("{{documento.numero}}")},
                                {QStringLiteral("Total do documento"), QStringLiteral("{{documento.total}}")}}};
  // This is the order shown in the picker. A group without options is dropped, so with no custom
  // fields two groups remain, the system and the document ones.
  for (const VariableGroup& g : {client, doc, system, document})
    if (!g.options.isEmpty()) groups.append(g);
  return groups;
}

// Finds the label of a known token, or makes one from the token's own text. The second way matters
// for a field that is no longer offered and for document fields that have not been loaded yet.
QString chipLabelFor(const QString& token, const QList<VariableGroup>& groups) {
  for (const VariableGroup& g : groups)
    for (const VariableOption& o : g.options)
      if (o.token == token) return o.label;
  QString rest = token;
  if (rest.startsWith(QStringLiteral("{{"))) rest = rest.mid(2);
  if (rest.endsWith(QStringLiteral("}}"))) rest.chop(2);
  rest = rest.trimmed();
  // The colon is tried before the dot so that a field name containing a dot stays whole:
  // {{documento:Obs. final}} gives "Obs. final", and {{pedido.total}} gives "total".
  if (const qsizetype colon = rest.indexOf(u':'); colon >= 0)
    rest = rest.mid(colon + 1);
  else if (const qsizetype point = rest.indexOf(u'.'); point >= 0)
    rest = rest.mid(point + 1);
  rest = rest.trimmed();
  // A token with nothing inside, such as {{}}, is shown as it stands, so that a chip has some
  // text.
  return rest.isEmpty() ? token : rest;
}

// --- picker ----------------------------------------------------------------------------------

VariablePicker::VariablePicker(QList<VariableGroup> groups, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_groups(std::move(groups)) {
  setObjectName(QStringLiteral("variablePicker"));
  setFrameShape(QFrame::StyledPanel);
  setMaximumSize(280, 340);
  resize(280, 340);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  m_search = new QLineEdit(this);
  m_search->setObjectName(QStringLiteral("variableSearch"));
  m_search->setPlaceholderText(QStringLiteral("Buscar variável..."));
  m_search->addAction(theme::glyphIcon(theme::icons::kSearch, theme::AppTheme::current(parent).scheme.onSurfaceVariant, 18),
                      QLineEdit::LeadingPosition);
  column->addWidget(m_search);
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("variableList"));
  m_list->setFrameShape(QFrame::NoFrame);
  column->addWidget(m_list, 1);
  connect(m_search, &QLineEdit::textChanged, this, &VariablePicker::refresh);
  // Opening a group or going back rebuilds the list, which deletes the clicked item, so the item
  // must not be used after those calls. The label handed to openGroup() is a separate string and
  // outlives it.
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    switch (item->data(kKindRole).toInt()) {
      case GroupRow:
        openGroup(item->data(kValueRole).toString());
        break;
      case BackRow:
        m_openGroup.reset();
        refresh();
        break;
      case OptionRow:
        emit chosen(item->data(kValueRole).toString());
        break;
      default:
        break;
    }
  });
  refresh();
}

// Groups are told apart by label alone, so labels have to be unique. The choice outlasts a search:
// when the search text is cleared, the list returns to the open group.
void VariablePicker::openGroup(const QString& label) {
  m_openGroup = label;
  refresh();
}

// Rebuilds the whole list in one of three forms: matches when there is search text, otherwise the
// groups, or the options of the open group under a row that leads back.
void VariablePicker::refresh() {
  m_list->clear();
  const auto& t = theme::AppTheme::current(this);
  const QColor muted = t.scheme.onSurfaceVariant;
  auto option = [&](const VariableOption& o) {
    // Creating the item with the list as parent also appends it, so rows appear in the order they
    // are created.
    auto* item = new QListWidgetItem(theme::glyphIcon(kTagGlyph, muted, 16), o.label, m_list);
    item->setData(kKindRole, OptionRow);
    item->setData(kValueRole, o.token);
    item->setToolTip(o.label);
  };
  const QString query = m_search->text().trimmed().toLower();
  // The search covers every group, even when one is open, and compares labels, not tokens. Typing
  // "nome" finds "Nome do cliente" and "Nome do documento", each under its own group's heading.
  if (!query.isEmpty()) {
    bool any = false;
    for (const VariableGroup& g : m_groups) {
      QList<VariableOption> matches;
      for (const VariableOption& o : g.options)
        if (o.label.toLower().contains(query)) matches.append(o);
      if (matches.isEmpty()) continue;
      any = true;
      auto* header = new QListWidgetItem(g.label.toUpper(), m_list);
      header->setData(kKindRole, HeaderRow);
      // Without flags the heading can be neither selected nor activated.
      header->setFlags(Qt::NoItemFlags);
      header->setFont(t.text->labelSmall.withWeight(700).font());
      for (const VariableOption& o : matches) option(o);
    }
    if (!any) {
      auto* none = new QListWidgetItem(QStringLiteral("Nada encontrado."), m_list);
      none->setData(kKindRole, NothingRow);
      none->setFlags(Qt::NoItemFlags);
    }
    return;
  }
  if (!m_openGroup) {
    for (const VariableGroup& g : m_groups) {
      auto* item = new QListWidgetItem(theme::glyphIcon(g.glyph, muted, 18),
                                       QStringLiteral("%1  (%2)").arg(g.label).arg(g.options.size()), m_list);
      item->setData(kKindRole, GroupRow);
      item->setData(kValueRole, g.label);
    }
    return;
  }
  // The row that leads back carries the open group's name and so doubles as its heading.
  auto* back = new QListWidgetItem(theme::glyphIcon(kCaretLeft, muted, 18), *m_openGroup, m_list);
  back->setData(kKindRole, BackRow);
  back->setFont(t.text->bodyMedium.withWeight(700).font());
  for (const VariableGroup& g : m_groups)
    if (g.label == *m_openGroup)
      for (const VariableOption& o : g.options) option(o);
}

// --- dialog ----------------------------------------------------------------------------------

MessageTemplateEditorDialog::MessageTemplateEditorDialog(AppServices* services, QList<CustomFieldRow> clientFields,
                                                         QString workspaceId, std::optional<MessageTemplateRow> existing,
                                                         QWidget* parent)
    : QWidget(parent),
      m_workspaceId(std::move(workspaceId)),
      m_existing(std::move(existing)),
      m_clientFields(std::move(clientFields)),
      m_service(AppServices::create<MessageTemplateService>(services, this)) {
  setObjectName(QStringLiteral("messageTemplateEditor"));
  // The document fields are still empty here, so their group is absent until loadDocFields() has
  // finished.
  m_groups = variableGroups(m_clientFields, m_docFields);
  const auto& t = theme::AppTheme::current(parent);
  // Reads m_groups at each call instead of copying it, so the chips take their new labels once the
  // document fields are in.
  auto labelFor = [this](const QString& token) { return chipLabelFor(token, m_groups); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* nameRow = new QHBoxLayout;
  auto* nameColumn = new QVBoxLayout;
  auto* nameCaption = new QLabel(QStringLiteral("Nome do modelo"), this);
  nameCaption->setFont(t.text->labelMedium.font());
  nameColumn->addWidget(nameCaption);
  m_name = new QLineEdit(m_existing ? m_existing->name : QString(), this);
  m_name->setObjectName(QStringLiteral("templateName"));
  m_name->setAccessibleName(QStringLiteral("Nome do modelo"));
  nameColumn->addWidget(m_name);
  m_nameError = new QLabel(QStringLiteral("Informe um nome"), this);
  m_nameError->setObjectName(QStringLiteral("nameError"));
  QPalette errorPalette = m_nameError->palette();
  errorPalette.setColor(QPalette::WindowText, t.scheme.error);
  m_nameError->setPalette(errorPalette);
  m_nameError->setFont(t.text->bodySmall.font());
  m_nameError->hide();
  nameColumn->addWidget(m_nameError);
  nameRow->addLayout(nameColumn, 1);
  m_channelChoice = new widgets::SegmentedChoice(
      {QStringLiteral("Ambos"), QStringLiteral("WhatsApp"), QStringLiteral("E-mail")}, this);
  m_channelChoice->setObjectName(QStringLiteral("channelChoice"));
  nameRow->addWidget(m_channelChoice, 0, Qt::AlignBottom);
  column->addLayout(nameRow);
  // An index outside the list falls back to "ambos".
  connect(m_channelChoice, &widgets::SegmentedChoice::chosen, this,
          [this](int index) { setChannel(kChannels.value(index, QStringLiteral("ambos"))); });

  m_subjectBox = new QWidget(this);
  auto* subjectColumn = new QVBoxLayout(m_subjectBox);
  subjectColumn->setContentsMargins(0, 0, 0, 0);
  auto* subjectCaption = new QLabel(QStringLiteral("Assunto (e-mail)"), m_subjectBox);
  subjectCaption->setFont(t.text->labelMedium.font());
  subjectColumn->addWidget(subjectCaption);
  m_subject = new ChipTextEdit(labelFor, true, m_subjectBox);
  m_subject->setObjectName(QStringLiteral("templateSubject"));
  m_subject->setAccessibleName(QStringLiteral("Assunto (e-mail)"));
  subjectColumn->addWidget(m_subject);
  column->addWidget(m_subjectBox);

  auto* messageRow = new QHBoxLayout;
  auto* messageCaption = new QLabel(QStringLiteral("Mensagem"), this);
  messageCaption->setFont(t.text->labelMedium.font());
  messageRow->addWidget(messageCaption, 1);
  auto* variable = new widgets::AppButton(QStringLiteral("Variável"), widgets::AppButton::Variant::Outlined, this);
  variable->setObjectName(QStringLiteral("variableButton"));
  variable->setIcon(kTagGlyph);
  variable->setTrailingIcon(theme::icons::kCaretDown);  // caret down
  variable->setCompact(true);
  connect(variable, &QAbstractButton::clicked, this, [this] {
    // A popup hides itself on a click outside and leaves m_picker set, so the pointer alone does
    // not tell whether it is open.
    if (m_picker && m_picker->isVisible())
      closeVariablePicker();
    else
      openVariablePicker();
  });
  m_variableButton = variable;
  messageRow->addWidget(variable);
  column->addLayout(messageRow);

  m_body = new ChipTextEdit(labelFor, false, this);
  m_body->setObjectName(QStringLiteral("templateBody"));
  m_body->setAccessibleName(QStringLiteral("Mensagem"));
  m_body->setPlaceholderText(
      QStringLiteral("Escreva a mensagem e use \"Inserir variável\" para adicionar dados do cliente."));
  // A line counts as 1.6 times the font height. A font height of 15 gives 24, so the body is
  // between 24 * 6 + 12 = 156 and 24 * 12 + 12 = 300 pixels tall.
  const int line = qRound(m_body->fontMetrics().height() * 1.6);
  m_body->setMinimumHeight(line * 6 + 12);
  m_body->setMaximumHeight(line * 12 + 12);
  column->addWidget(m_body, 1);
  auto* note = new QLabel(
      QStringLiteral("As variáveis aparecem como etiquetas e são substituídas pelo dado real do cliente no envio."), this);
  note->setWordWrap(true);
  note->setFont(t.text->bodySmall.font());
  column->addWidget(note);

  auto* actions = new QHBoxLayout;
  // A template not stored yet has nothing to delete, so m_delete is created only when editing.
  if (m_existing) {
    m_delete = new widgets::AppButton(QStringLiteral("Excluir"), widgets::AppButton::Variant::Text, this);
    m_delete->setObjectName(QStringLiteral("deleteTemplateButton"));
    m_delete->setIcon(theme::icons::kDelete);
    m_delete->setColors(t.scheme.error);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { remove(); });
    actions->addWidget(m_delete);
  }
  actions->addStretch();
  auto* cancel = new widgets::AppButton(QStringLiteral("Cancelar"), widgets::AppButton::Variant::Text, this);
  cancel->setObjectName(QStringLiteral("cancelTemplateButton"));
  connect(cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
  actions->addWidget(cancel);
  m_save = new widgets::AppButton(QStringLiteral("Salvar"), widgets::AppButton::Variant::Filled, this);
  m_save->setObjectName(QStringLiteral("saveTemplateButton"));
  // The returned task is dropped. QCoro starts a coroutine at once and lets it run on, so save()
  // itself has to check whether the dialog still exists after waiting.
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  actions->addWidget(m_save);
  column->addLayout(actions);

  m_subject->setRawText(m_existing ? m_existing->subject.value_or(QString()) : QString());
  m_body->setRawText(m_existing ? m_existing->body : QString());
  // Variables go into the body until one of the text fields takes the focus.
  m_active = m_body;
  // Remembers which text field had the focus last. The variable button and the picker's search box
  // match neither test, so m_active survives the focus moving to them and the token lands where
  // the user was writing. The ancestor test covers focus on a child of the field.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now == m_subject || (now && m_subject->isAncestorOf(now))) m_active = m_subject;
    if (now == m_body || (now && m_body->isAncestorOf(now))) m_active = m_body;
  });
  // Comes after the widgets and m_active are set up, because setChannel() uses them.
  setChannel(m_existing ? m_existing->channel : QStringLiteral("ambos"));
  loadDocFields();
}

void MessageTemplateEditorDialog::setDialog(widgets::AppDialog* dialog) { m_dialog = dialog; }

MessageTemplateEditorDialog::~MessageTemplateEditorDialog() {
  if (m_picker) m_picker->deleteLater();
}

// Keeps the channel, the highlighted segment and the subject's visibility in step. A channel
// missing from kChannels highlights the first segment, while m_channel keeps the given text until
// the user picks another.
void MessageTemplateEditorDialog::setChannel(const QString& channel) {
  m_channel = channel;
  m_channelChoice->setCurrent(qMax(0, kChannels.indexOf(channel)));
  // The subject's text survives while hidden; it is dropped only when saving for WhatsApp.
  m_subjectBox->setVisible(channel != u"whatsapp");
  // A hidden subject must not receive variables, so the body becomes the target.
  if (channel == u"whatsapp" && m_active == m_subject) m_active = m_body;
}

// Fetches the document fields in the background while the form is already usable. The dialog may
// be closed during the wait, so no member is touched before `self` has been checked.
QCoro::Task<void> MessageTemplateEditorDialog::loadDocFields() {
  QPointer<MessageTemplateEditorDialog> self(this);
  QList<CustomFieldRow> fields;
  try {
    fields = co_await m_service->getDocumentFields(m_workspaceId);
  } catch (...) {
    co_return;  // the document group stays out of the picker
  }
  if (!self) co_return;
  m_docFields = fields;
  m_groups = variableGroups(m_clientFields, m_docFields);
  // The text itself is unchanged; repainting is enough for the chips to ask for their labels
  // again. A picker that is open keeps the groups it was built with, and the new ones show at the
  // next opening.
  m_subject->viewport()->update();
  m_body->viewport()->update();
}

VariablePicker* MessageTemplateEditorDialog::openVariablePicker() {
  // Clears away the previous picker and its event filters, so there is one picker at most.
  closeVariablePicker();
  m_picker = new VariablePicker(m_groups, this);
  connect(m_picker, &VariablePicker::chosen, this, [this](const QString& token) {
    // The picker goes first so that insertVariable() can then give the focus to the text field.
    closeVariablePicker();
    insertVariable(token);
  });
  // Placed before it is shown, so that it does not appear elsewhere and jump.
  placeVariablePicker();
  m_picker->show();
  m_picker->search()->setFocus();
  // The popup is a window of its own and does not follow the button. A scroll or a window move
  // shifts one of the button's ancestors without a move event for the button itself, so the filter
  // is put on the whole chain up to the window.
  for (QWidget* w = m_variableButton; w; w = w->parentWidget()) {
    w->installEventFilter(this);
    m_pickerAnchors << w;
    if (w->isWindow()) break;
  }
  return m_picker;
}

void MessageTemplateEditorDialog::placeVariablePicker() {
  if (!m_picker) return;
  // Its top right corner 4 pixels under the button's bottom right corner.
  const QPoint corner = m_variableButton->mapToGlobal(QPoint(m_variableButton->width(), m_variableButton->height() + 4));
  // The constructor has already resized the picker, so its width is known before the first show.
  // With the corner at x 900 and a width of 280, the left edge is at 620.
  m_picker->move(corner.x() - m_picker->width(), corner.y());
}

// Keeps the open picker at its button, or closes it, when an anchor moves, changes size or is
// hidden.
bool MessageTemplateEditorDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (m_picker && m_picker->isVisible() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide) &&
      m_pickerAnchors.contains(qobject_cast<QWidget*>(watched))) {
    // A picker left under a button scrolled out of sight would point at nothing.
    if (!m_variableButton->isVisible() || m_variableButton->visibleRegion().isEmpty()) closeVariablePicker();
    else placeVariablePicker();
  }
  // Events are only observed here; the anchors still receive them.
  return QWidget::eventFilter(watched, event);
}

// May be called with no picker open. The filters are removed first, and an anchor destroyed in the
// meantime is skipped through its QPointer.
void MessageTemplateEditorDialog::closeVariablePicker() {
  for (const QPointer<QWidget>& w : std::as_const(m_pickerAnchors))
    if (w) w->removeEventFilter(this);
  m_pickerAnchors.clear();
  if (!m_picker) return;
  m_picker->hide();
  // Deletion is deferred because this can run inside the picker's own `chosen` signal, where
  // deleting it at once would destroy the sender in the middle of its click handler.
  m_picker->deleteLater();
  m_picker = nullptr;
}

void MessageTemplateEditorDialog::insertVariable(const QString& token) {
  ChipTextEdit* target = m_active ? m_active : m_body;
  target->insertToken(token);
  target->setFocus();
}

// Only the first call counts. `closed` is emitted before the dialog is ended, so show() has its
// result by the time its wait is over.
void MessageTemplateEditorDialog::finish(std::optional<MessageTemplateRow> result) {
  if (m_finished) return;
  m_finished = true;
  closeVariablePicker();
  emit closed(result);
  if (m_dialog) m_dialog->done(result ? 1 : 0);
}

// Checks the form, stores the template and finishes with the row the service returns. Name and
// subject are trimmed; the body is tested for blankness but stored as typed.
QCoro::Task<void> MessageTemplateEditorDialog::save() {
  if (m_saving) co_return;
  QPointer<MessageTemplateEditorDialog> self(this);
  const QString name = m_name->text().trimmed();
  m_nameError->setVisible(name.isEmpty());
  if (name.isEmpty()) co_return;
  const QString body = m_body->rawText();
  if (body.trimmed().isEmpty()) {
    widgets::showSnackBar(this, QStringLiteral("Escreva a mensagem."), 4000);
    co_return;
  }
  // Set only after the checks, so that a refused form can be sent again. It blocks a second save
  // during the wait and is cleared again on an AppError, not on success, where the dialog closes.
  m_saving = true;
  m_save->setBusy(true);
  m_save->setEnabled(false);
  MessageTemplateRow tpl;
  // 0 marks a template that has no stored row yet.
  tpl.id = m_existing ? m_existing->id : 0;
  tpl.workspaceId = m_workspaceId;
  tpl.name = name;
  tpl.channel = m_channel;
  const QString subject = m_subject->rawText().trimmed();
  // A blank subject, or one left over from before the switch to WhatsApp, is stored as absent, not
  // as an empty text.
  if (m_channel != u"whatsapp" && !subject.isEmpty()) tpl.subject = subject;
  tpl.body = body;
  // The form has no control for this value, so it is carried over; otherwise editing would clear
  // it.
  tpl.entityTemplateId = m_existing ? m_existing->entityTemplateId : std::nullopt;
  try {
    // Made once and kept, so a retry after a failed save sends the same key as the first attempt.
    if (m_createKey.isEmpty()) m_createKey = backend::newCreateKey();
    const MessageTemplateRow stored = co_await m_service->saveTemplate(tpl, m_createKey);
    if (!self) co_return;
    finish(stored);
  } catch (const AppError& e) {
    if (!self) co_return;
    m_saving = false;
    m_save->setBusy(false);
    m_save->setEnabled(true);
    widgets::showErrorSnackBar(
        this, backend::createFailureText(QStringLiteral("Erro ao salvar modelo: "), std::current_exception()));
  }
}

// Asks first, then deletes. There are two waits, for the answer and for the service, and the
// dialog can be gone after either, so `self` is checked after both.
QCoro::Task<void> MessageTemplateEditorDialog::remove() {
  if (!m_existing) co_return;
  QPointer<MessageTemplateEditorDialog> self(this);
  auto* question = new widgets::AppDialog(QStringLiteral("Excluir modelo?"));
  question->setObjectName(QStringLiteral("deleteTemplateDialog"));
  question->setMessage(QStringLiteral("O modelo \"%1\" será removido.").arg(m_existing->name));
  question->addAction(QStringLiteral("Cancelar"), 0);
  widgets::AppButton* yes = question->addAction(QStringLiteral("Excluir"), 1, true);
  const auto& t = theme::AppTheme::current(this);
  yes->setColors(t.scheme.onError, t.scheme.error);
  const int answer = co_await widgets::showAppDialog(this, question);
  // 1 is the value given to the delete button above; any other answer leaves the template alone.
  if (!self || answer != 1) co_return;
  try {
    co_await m_service->deleteTemplate(m_existing->id);
    if (!self) co_return;
    // Hands back the deleted row, since an empty result stands for a cancelled form.
    finish(m_existing);
  } catch (const AppError& e) {
    // A deletion that failed says so; the editor stays open.
    if (self) widgets::showErrorSnackBar(this, QStringLiteral("Erro ao excluir modelo: ") + e.message());
  }
}

// Resolves when the dialog has closed. A saved and a deleted template both give a row; cancelling
// gives none.
QCoro::Task<std::optional<MessageTemplateRow>> MessageTemplateEditorDialog::show(
    QWidget* anchor, AppServices* services, QList<CustomFieldRow> clientFields, QString workspaceId,
    std::optional<MessageTemplateRow> existing) {
  auto* dialog = new widgets::AppDialog(QString());
  dialog->setObjectName(QStringLiteral("messageTemplateDialog"));
  dialog->setPreferredWidth(620);
  dialog->setRadius(12);
  dialog->setMaxHeightFraction(0.88);
  dialog->setContentMargins(QMargins(24, 24, 24, 24));
  // Read now because `existing` is moved into the editor further down.
  const bool editing = existing.has_value();
  widgets::DialogBody body = widgets::headedDialogBody(
      dialog, editing ? QStringLiteral("Editar modelo") : QStringLiteral("Novo modelo de mensagem"),
      theme::AppTheme::current(anchor).text->titleMedium.withWeight(700).font(), 12);
  auto* editor = new MessageTemplateEditorDialog(services, std::move(clientFields), std::move(workspaceId),
                                                 std::move(existing), body.widget);
  // finish() closes the dialog through this pointer; without it the result would be emitted and
  // the dialog would stay open.
  editor->setDialog(dialog);
  body.column->addWidget(editor, 1);
  dialog->setBody(body.widget);
  // Shared between this coroutine and the connection, so it lasts as long as either needs it. It
  // starts empty, which is also the answer when the dialog closes without finish().
  auto result = std::make_shared<std::optional<MessageTemplateRow>>();
  connect(editor, &MessageTemplateEditorDialog::closed, dialog,
          [result](std::optional<MessageTemplateRow> r) { *result = std::move(r); });
  co_await widgets::showAppDialog(anchor, dialog);
  co_return *result;
}

}  // namespace brivanta
