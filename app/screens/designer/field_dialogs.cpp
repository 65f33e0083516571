/*
 * Builds two dialogs, one that creates a field of a given kind and one that edits an existing
 * field. In both, the designerKind row decides which sections exist, so the pointers to optional
 * widgets are tested before use. Switches, choices and option lists write to m_form as the user
 * acts, while the name or label is read from its input only on confirmation. The option rows are
 * just a view, rebuilt from the form after a change, so change the form first and then rebuild.
 * AddFieldDialog hands its result out through fieldAdded; FieldEditorDialog writes it into the
 * field it was given, and both then close with done(1).
 */
#include "screens/designer/field_dialogs.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "screens/designer/dialog_parts.h"
#include "screens/designer/field_kinds.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "widgets/accessibility.h"
#include "widgets/app_button.h"
#include "widgets/card.h"
#include "widgets/input_field.h"
#include "widgets/reorder.h"
#include "widgets/segmented_choice.h"
#include "widgets/snack_bar.h"
#include "widgets/themed_text.h"
#include "widgets/toggles.h"
#include "theme/designer_colors.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;
using widgets::IconButton;
using widgets::themedLabel;

namespace {

QLineEdit* optionLineEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(u"optionInput"_s);
  edit->setPlaceholderText(u"Nova opção..."_s);
  edit->setMinimumHeight(36);
  return edit;
}

// Only the outline is drawn; the fill stays transparent so that the dialog's surface shows
// through.
widgets::Card* borderedBox(QWidget* parent) {
  auto* box = new widgets::Card(parent);
  theme::BoxDecoration d;
  d.color = Qt::transparent;
  d.radius = 8;
  d.borderColor = AppTheme::current(parent).scheme.outlineVariant;
  d.borderWidth = 1;
  box->setDecoration(d);
  return box;
}

QLabel* noteLabel(const QString& text, QWidget* parent) {
  const auto& s = AppTheme::current(parent).scheme;
  auto* note = themedLabel(theme::iconText(theme::icons::kLock) + u"  "_s + text, AppTheme::textTheme().bodySmall,
                           parent, s.onSurfaceVariant);
  note->setObjectName(u"lockNote"_s);
  note->setAccessibleName(text);  // read without the lock glyph
  note->setWordWrap(true);
  return note;
}

// The notice of a field the system relies on: what may and may not change.
QWidget* protectionNoticeBox(const QString& notice, const theme::ColorScheme& s, QWidget* parent) {
  auto* box = new widgets::Card(parent);
  theme::BoxDecoration d;
  d.color = AppTheme::withOpacity(s.primary, 0.08);
  d.radius = 10;
  box->setDecoration(d);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(12, 10, 12, 10);
  auto* icon = theme::decorativeIcon(theme::icons::kInfo, 18, box);
  icon->setStyleSheet(u"color: %1;"_s.arg(s.primary.name()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* label = themedLabel(notice, AppTheme::textTheme().bodySmall, box);
  label->setObjectName(u"protectionNotice"_s);
  label->setWordWrap(true);
  row->addWidget(label, 1);
  return box;
}

// The box of a list's options, scrolling past five; `list` receives the reorderable column inside.
QWidget* optionListBox(int optionCount, QWidget* parent, widgets::ReorderableColumn** list) {
  // The caller's list pointer is set before the function returns, and the scroll area takes
  // ownership of the column through setWidget.
  auto* box = borderedBox(parent);
  box->setObjectName(u"optionBox"_s);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(4, 4, 4, 4);
  *list = new widgets::ReorderableColumn(box, 0);
  auto* scroll = new QScrollArea(box);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(*list);
  scroll->setMaximumHeight(212);
  // Must come after setWidget, which turns autoFillBackground on for the widget it receives. Done
  // earlier, the column would paint its own background over the box.
  scroll->viewport()->setAutoFillBackground(false);
  (*list)->setAutoFillBackground(false);
  scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
  // Each row counts 40 px plus 8 px of slack, capped at the maximum: 0 or 1 option gives 48, 3
  // give 128, 5 give 208, and 6 would give 248 but stop at 212. The count is the one at opening;
  // rebuildOptions does not recompute it.
  scroll->setMinimumHeight(std::min(212, 8 + 40 * std::max<int>(1, optionCount)));
  boxLayout->addWidget(scroll);
  return box;
}

// A client link always points at the client type: shown, not chosen.
QWidget* clientLinkBox(const theme::ColorScheme& s, QWidget* parent) {
  // Plain text instead of a LinkTypeChooser, so the editor has no m_link for such a field and
  // nothing to validate there.
  auto* fixed = themedLabel(u"Vinculado à entidade: Cliente (Sistema)"_s, AppTheme::textTheme().bodyMedium, parent);
  fixed->setObjectName(u"clientLinkBox"_s);
  fixed->setStyleSheet(u"background: %1; border-radius: 8px; padding: 10px 12px;"_s.arg(s.surfaceContainerHigh.name()));
  return fixed;
}

}  // namespace

// ---------------------------------------------------------------------------------------

AddFieldDialog::AddFieldDialog(RecordsGateway* service, const QString& workspaceId,
                               std::optional<qint64> designedTypeId, FieldType kind, QWidget* parent)
    : AppDialog(QString(), parent), m_form(kind) {
  // The base class gets an empty title because kindHeader draws the heading inside the body. The
  // form starts from the kind alone, and the sections below fill it through their signals.
  setObjectName(u"addFieldDialog"_s);
  setPreferredWidth(480);
  hideDialogTitle(this);
  const FieldTypeMeta meta = metaFor(kind);
  const auto& s = AppTheme::current(parent).scheme;

  auto* body = new QWidget(this);
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(12);
  outer->addWidget(kindHeader(this, meta.glyph, meta.color, u"Novo Campo — "_s + meta.label,
                              u"Configure as propriedades do campo"_s));

  auto* content = new QWidget;
  auto* form = new QVBoxLayout(content);
  form->setContentsMargins(4, 4, 4, 4);
  form->setSpacing(12);
  m_name = new widgets::InputField(u"Nome do campo"_s, content);
  m_name->setObjectName(u"fieldNameInput"_s);
  // Runs when confirm calls validate(), so the rule for names stays in AddFieldForm.
  m_name->setValidator([](const QString& text) { return AddFieldForm::nameError(text); });
  form->addWidget(m_name);

  const DesignerKind& kindRow = designerKind(kind);
  // The pointer is null for kinds without a selection mode. Index 0 stores "unica" and index 1
  // "multipla"; FieldEditorDialog compares against and stores the same strings, so change them in
  // both places. Until the user picks, the form keeps its initial value.
  if (const SelectionWords* words = kindRow.selection) {
    form->addWidget(sectionLabel(u"Tipo de seleção"_s, content));
    auto* choice = new widgets::SegmentedChoice(
        {QString::fromUtf16(words->single), QString::fromUtf16(words->multiple)}, content);
    choice->setObjectName(u"selectionChoice"_s);
    connect(choice, &widgets::SegmentedChoice::chosen, this,
            [this](int i) { m_form.field().selectionType = i == 1 ? u"multipla"_s : u"unica"_s; });
    form->addWidget(choice);
  }
  if (kindRow.parts & kLinkPart) {
    // Starts with nothing chosen. Each choice goes straight to the form, which confirm later asks
    // for the link error.
    m_link = new LinkTypeChooser(service, workspaceId, designedTypeId, std::nullopt, content);
    connect(m_link, &LinkTypeChooser::chosen, this, [this](std::optional<qint64> id) { m_form.setLinkedType(id); });
    form->addWidget(m_link);
  }
  if (kindRow.parts & kFormatPart) {
    form->addWidget(sectionLabel(u"Formato"_s, content));
    auto* choice = new widgets::SegmentedChoice({u"Linha única"_s, u"Multilinha"_s}, content);
    choice->setObjectName(u"formatChoice"_s);
    connect(choice, &widgets::SegmentedChoice::chosen, this, [this](int i) { m_form.field().isLongText = i == 1; });
    form->addWidget(choice);
  }
  if (kindRow.parts & kOptionsPart) {
    form->addWidget(sectionLabel(u"Opções da lista"_s, content));
    auto* row = new QHBoxLayout;
    m_optionInput = optionLineEdit(content);
    // Enter and the plus button share one slot, so both apply the same checks.
    connect(m_optionInput, &QLineEdit::returnPressed, this, &AddFieldDialog::addOptionFromInput);
    row->addWidget(m_optionInput, 1);
    auto* add = new IconButton(theme::icons::kAdd, content);
    add->setObjectName(u"addOption"_s);
    add->setToolTip(u"Adicionar opção"_s);
    add->setColor(s.primary);
    connect(add, &QAbstractButton::clicked, this, &AddFieldDialog::addOptionFromInput);
    row->addWidget(add);
    form->addLayout(row);
    m_optionBox = borderedBox(content);
    m_optionBox->setObjectName(u"optionBox"_s);
    m_optionBox->setMaximumHeight(140);
    auto* boxLayout = new QVBoxLayout(m_optionBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto* listHost = new QWidget;
    m_optionList = new QVBoxLayout(listHost);
    m_optionList->setContentsMargins(10, 4, 4, 4);
    m_optionList->setSpacing(0);
    auto* scroll = new QScrollArea(m_optionBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(listHost);
    boxLayout->addWidget(scroll);
    // Stays hidden until rebuildOptions finds at least one option, so a new list shows no empty
    // frame.
    m_optionBox->hide();
    form->addWidget(m_optionBox);
  }
  form->addSpacing(8);
  widgets::Switch* required = nullptr;
  // switchRow fills the required pointer, so this call has to come before the switch is named and
  // connected.
  form->addWidget(switchRow(u"Campo obrigatório"_s, u"Impede salvar se estiver vazio"_s, &required, content));
  required->setObjectName(u"requiredSwitch"_s);
  connect(required, &QAbstractButton::toggled, this, [this](bool on) { m_form.field().isRequired = on; });
  outer->addWidget(scrollingBody(content, 420, body));
  setBody(body);

  addAction(u"Cancelar"_s, 0);
  auto* confirmButton = new AppButton(u"Adicionar Campo"_s, AppButton::Variant::Filled, this);
  confirmButton->setObjectName(u"confirmAddField"_s);
  confirmButton->setIcon(theme::icons::kAdd);
  confirmButton->setColors(QColor::fromRgba(theme::designer::kOnKind), theme::designer::buttonFill(meta.color));
  connect(confirmButton, &QAbstractButton::clicked, this, &AddFieldDialog::confirm);
  addDialogButton(this, confirmButton);
  // Queued so that the focus is set once the event loop runs, after the constructor has finished,
  // rather than on a dialog still being built.
  QMetaObject::invokeMethod(m_name->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

// When the form refuses the text, the input keeps it for correction and the rows stay untouched.
// After a success the field is emptied and keeps the focus, so several options can be typed in a
// row.
void AddFieldDialog::addOptionFromInput() {
  if (!m_optionInput) return;
  if (!m_form.addOption(m_optionInput->text())) return;
  m_optionInput->clear();
  m_optionInput->setFocus();
  rebuildOptions();
}

// Empties the layout and recreates one row per option. takeAt hands over the layout item, which
// must be deleted by hand, but the row widget goes through deleteLater: the remove button calls
// this from its own click, and deleting it at once would destroy the sender while its signal is
// still running.
void AddFieldDialog::rebuildOptions() {
  while (QLayoutItem* item = m_optionList->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const QStringList& options = m_form.options();
  for (int i = 0; i < options.size(); ++i) {
    auto* row = new QWidget;
    row->setObjectName(u"optionRow"_s);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(themedLabel(options.at(i), AppTheme::textTheme().bodyMedium, row), 1);
    auto* remove = new IconButton(theme::icons::kDelete, row, 16);
    remove->setToolTip(u"Remover opção"_s);
    // The index is captured by value and stays right only because every change rebuilds all rows:
    // after removing 0 from A, B, C, the new row for B captures 0.
    connect(remove, &QAbstractButton::clicked, this, [this, i] {
      m_form.removeOption(i);
      rebuildOptions();
    });
    h->addWidget(remove);
    widgets::nameByRow(row, options.at(i));
    m_optionList->addWidget(row);
  }
  m_optionBox->setVisible(!options.isEmpty());
  // Grows 36 px per option up to the box's maximum of 140: 1 option gives 44, 3 give 116, and 4
  // would give 152 but stop at 140, after which the list scrolls.
  m_optionBox->setMinimumHeight(std::min<int>(140, 8 + 36 * static_cast<int>(options.size())));
}

// The submitted check keeps a second click or Enter from emitting the field twice. Name and link
// are both checked before returning, so the user sees both errors at once; the options are looked
// at only when those two pass.
void AddFieldDialog::confirm() {
  if (m_form.isSubmitted()) return;
  const bool nameOk = m_name->validate();
  bool linkOk = true;
  if (m_link) {
    const QString error = m_form.linkError();
    m_link->showError(error);
    linkOk = error.isEmpty();
  }
  if (!nameOk || !linkOk) return;
  if (const QString error = m_form.optionsError(); !error.isEmpty()) {
    widgets::showThemeErrorSnackBar(this, error);
    return;
  }
  // An empty result leaves the dialog open. Otherwise the signal goes out before done(1), so a
  // directly connected receiver has the field before the dialog finishes.
  if (const std::optional<CustomField> field = m_form.submit(m_name->text())) {
    emit fieldAdded(*field);
    done(1);
  }
}

// ---------------------------------------------------------------------------------------

FieldEditorDialog::FieldEditorDialog(RecordsGateway* service, Args args, QWidget* parent)
    : AppDialog(QString(), parent),
      m_args(std::move(args)),
      m_form(*m_args.field, m_args.isClientLink, m_args.hasData, m_args.isDocumentType) {
  // The initializers build m_form from m_args, which therefore has to be declared before it in the
  // class. m_args.field is dereferenced without a check and written again in saveChanges, so it
  // must be set and outlive the dialog.
  setObjectName(u"fieldEditorDialog"_s);
  setPreferredWidth(500);
  hideDialogTitle(this);
  const CustomField& field = *m_args.field;
  const FieldTypeMeta meta = metaFor(field.type);
  const auto& s = AppTheme::current(parent).scheme;

  auto* body = new QWidget(this);
  auto* outer = new QVBoxLayout(body);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(12);
  // A protected field shows the lock and the primary colour in place of its kind's glyph and
  // colour.
  outer->addWidget(kindHeader(this, m_form.isProtected() ? theme::icons::kLock : meta.glyph,
                              m_form.isProtected() ? s.primary : meta.color, m_form.title(), m_form.subtitle()));

  auto* content = new QWidget;
  auto* form = new QVBoxLayout(content);
  form->setContentsMargins(4, 4, 4, 4);
  form->setSpacing(12);
  if (const QString notice = m_form.protectionNotice(); !notice.isEmpty())
    form->addWidget(protectionNoticeBox(notice, s, content));
  m_label = new widgets::InputField(u"Rótulo do campo"_s, content);
  m_label->setObjectName(u"fieldLabelInput"_s);
  m_label->setText(field.name);
  // Text made only of spaces counts as empty, because the label is trimmed before the test.
  m_label->setValidator([](const QString& t) { return t.trimmed().isEmpty() ? u"Obrigatório"_s : QString(); });
  form->addWidget(m_label);

  QWidget* requiredRow =
      switchRow(u"Campo obrigatório"_s, u"Impede salvar o registro se estiver vazio."_s, &m_required, content);
  m_required->setObjectName(u"requiredSwitch"_s);
  // The stored value is set before the signal is connected, so filling in the switch does not
  // write back to the form. The choices below keep the same order.
  m_required->setChecked(m_form.isRequired());
  // Disabling stops the switch itself, and the effect dims the whole row, label and subtitle
  // included. The row takes ownership of the effect.
  if (m_form.isProtected()) {
    m_required->setEnabled(false);
    auto* dim = new QGraphicsOpacityEffect(requiredRow);
    dim->setOpacity(0.6);
    requiredRow->setGraphicsEffect(dim);
  }
  connect(m_required, &QAbstractButton::toggled, this, [this](bool on) { m_form.setRequired(on); });
  form->addWidget(requiredRow);

  const DesignerKind& kindRow = designerKind(field.type);
  // The divider appears only if some kind-specific section can follow it. The selection section
  // itself goes by the words pointer, not by kSelectionPart.
  if (kindRow.parts & (kFormatPart | kSelectionPart | kOptionsPart | kLinkPart))
    form->addWidget(widgets::themedDivider(content));
  if (kindRow.parts & kFormatPart) {
    form->addWidget(sectionLabel(u"Formato"_s, content));
    auto* choice = new widgets::SegmentedChoice({u"Linha única"_s, u"Multilinha"_s}, content);
    choice->setObjectName(u"formatChoice"_s);
    choice->setCurrent(m_form.isLongText() ? 1 : 0);
    connect(choice, &widgets::SegmentedChoice::chosen, this, [this](int i) { m_form.setLongText(i == 1); });
    form->addWidget(choice);
  }
  if (const SelectionWords* words = kindRow.selection) {
    form->addWidget(sectionLabel(QString::fromUtf16(words->section), content));
    m_selection = new widgets::SegmentedChoice(
        {QString::fromUtf16(words->editorSingle), QString::fromUtf16(words->editorMultiple)}, content);
    m_selection->setObjectName(u"selectionChoice"_s);
    m_selection->setCurrent(m_form.selectionType() == QLatin1String("multipla") ? 1 : 0);
    // The form decides the lock; a locked choice still shows the current mode.
    m_selection->setLocked(m_form.selectionLocked());
    connect(m_selection, &widgets::SegmentedChoice::chosen, this,
            [this](int i) { m_form.setSelectionType(i == 1 ? u"multipla"_s : u"unica"_s); });
    form->addWidget(m_selection);
    // Explains the lock when existing records are the reason. A client link gets no such note even
    // if it has data.
    if (m_form.hasData() && !m_form.isClientLink())
      form->addWidget(noteLabel(QString::fromUtf16(words->lockedNote), content));
  }
  if (kindRow.parts & kOptionsPart) {
    form->addWidget(sectionLabel(u"Opções da lista"_s, content));
    auto* row = new QHBoxLayout;
    m_optionInput = optionLineEdit(content);
    connect(m_optionInput, &QLineEdit::returnPressed, this, &FieldEditorDialog::addOptionFromInput);
    row->addWidget(m_optionInput, 1);
    m_addOption = new AppButton(u"Adicionar"_s, AppButton::Variant::Outlined, content);
    m_addOption->setObjectName(u"addOption"_s);
    m_addOption->setCompact(true);
    connect(m_addOption, &QAbstractButton::clicked, this, &FieldEditorDialog::addOptionFromInput);
    row->addWidget(m_addOption);
    form->addLayout(row);
    // Creates m_optionList, which has to exist before the connection and the first rebuildOptions
    // below.
    form->addWidget(optionListBox(static_cast<int>(m_form.options().size()), content, &m_optionList));
    // The form is reordered at once, but the rebuild is queued: it clears the very column that is
    // still emitting moved. Rebuilding also gives each row's handlers their new index.
    connect(m_optionList, &widgets::ReorderableColumn::moved, this, [this](int from, int to) {
      m_form.moveOption(from, to);
      QMetaObject::invokeMethod(
          this, [this] { rebuildOptions(); }, Qt::QueuedConnection);
    });
    // The first fill can run directly, since no row is handling a signal yet.
    rebuildOptions();
  }
  if (kindRow.parts & kLinkPart) {
    // Without a chooser m_link stays unset, and saveChanges then skips the link check.
    if (m_form.isClientLink()) {
      form->addWidget(clientLinkBox(s, content));
    } else {
      // The type being designed goes in as templateId, and the chooser opens on the link the form
      // already holds.
      m_link =
          new LinkTypeChooser(service, m_args.workspaceId, m_args.templateId, m_form.referencedEntityId(), content);
      connect(m_link, &LinkTypeChooser::chosen, this,
              [this](std::optional<qint64> id) { m_form.setReferencedEntityId(id); });
      form->addWidget(m_link);
    }
  }
  form->addStretch(1);
  outer->addWidget(scrollingBody(content, 480, body));
  setBody(body);
  addAction(u"Cancelar"_s, 0);
  auto* apply = new AppButton(u"Aplicar"_s, AppButton::Variant::Filled, this);
  apply->setObjectName(u"applyField"_s);
  apply->setIcon(theme::icons::kCheckCircle);
  connect(apply, &QAbstractButton::clicked, this, &FieldEditorDialog::saveChanges);
  addDialogButton(this, apply);
  QMetaObject::invokeMethod(m_label->lineEdit(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
}

void FieldEditorDialog::error(const QString& text) { widgets::showThemeErrorSnackBar(this, text); }

// Does nothing while an option is being edited, matching the disabled input and button. The form
// judges the text first, and a message from it leaves the input as typed.
void FieldEditorDialog::addOptionFromInput() {
  if (!m_optionInput || m_form.editingIndex()) return;
  if (const QString message = m_form.addOption(m_optionInput->text()); !message.isEmpty()) {
    error(message);
    return;
  }
  // Blank text that drew no message stops here, so focus and rows stay as they are.
  if (m_optionInput->text().trimmed().isEmpty()) return;
  m_optionInput->clear();
  m_optionInput->setFocus();
  rebuildOptions();
}

// Only one option can be edited at a time. editingIndex is an optional, so the test asks whether
// an edit is open, and index 0 counts as one.
void FieldEditorDialog::startEditing(int index) {
  if (m_form.editingIndex()) return;
  m_form.startEditing(index);
  rebuildOptions();
}

// A refused text leaves the editor open with what was typed. On success the rebuild is queued,
// because this runs inside a signal from the row's own line edit or button, which the rebuild
// replaces.
void FieldEditorDialog::saveEditedItem(const QString& text) {
  if (const QString message = m_form.saveEditedItem(text); !message.isEmpty()) {
    error(message);
    return;
  }
  QMetaObject::invokeMethod(
      this, [this] { rebuildOptions(); }, Qt::QueuedConnection);
}

// Redraws the column from the form. During an edit the new-option input, the add button and the
// other rows' actions are disabled and no row can be dragged, so the edited index cannot shift.
// With A, B, C and index 1 open, B becomes a line edit with confirm and cancel, while A and C keep
// their text and greyed buttons.
void FieldEditorDialog::rebuildOptions() {
  if (!m_optionList) return;
  m_optionList->clear();
  const auto& s = AppTheme::current(this).scheme;
  const bool editing = m_form.editingIndex().has_value();
  if (m_optionInput) m_optionInput->setEnabled(!editing);
  if (m_addOption) m_addOption->setEnabled(!editing);
  const QStringList& options = m_form.options();
  if (options.isEmpty()) {
    auto* empty = themedLabel(u"Nenhuma opção. Adicione acima."_s, AppTheme::textTheme().bodySmall, m_optionList,
                              s.onSurfaceVariant);
    empty->setObjectName(u"noOptions"_s);
    empty->setContentsMargins(8, 8, 8, 8);
    // The placeholder is added without a drag handle, as it stands for no option that could be
    // moved.
    m_optionList->addRow(empty, nullptr);
    return;
  }
  for (int i = 0; i < options.size(); ++i) {
    auto* row = new QWidget(m_optionList);
    row->setObjectName(u"optionRow"_s);
    row->setMinimumHeight(40);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(4, 0, 4, 0);
    auto* handle = theme::decorativeIcon(glyphs::kDragHandle, 16, row);
    handle->setFixedWidth(24);
    handle->setEnabled(!editing);
    h->addWidget(handle);
    // An empty optional never equals an index, so with no edit open every row takes the plain
    // branch.
    if (m_form.editingIndex() == i) {
      auto* edit = new QLineEdit(options.at(i), row);
      edit->setObjectName(u"editOptionInput"_s);
      edit->setAccessibleName(u"Opção"_s);
      connect(edit, &QLineEdit::returnPressed, this, [this, edit] { saveEditedItem(edit->text()); });
      h->addWidget(edit, 1);
      auto* ok = new IconButton(theme::icons::kCheckCircle, row, 18);
      ok->setObjectName(u"confirmOptionEdit"_s);
      ok->setToolTip(u"Confirmar"_s);
      connect(ok, &QAbstractButton::clicked, this, [this, edit] { saveEditedItem(edit->text()); });
      h->addWidget(ok);
      auto* cancel = new IconButton(theme::icons::kClose, row, 18);
      cancel->setToolTip(u"Cancelar"_s);
      // Cancelling drops the typed text, since the rebuilt row reads the option from the form
      // again. Queued because the button sits in a row about to be replaced.
      connect(cancel, &QAbstractButton::clicked, this, [this] {
        m_form.cancelEditing();
        QMetaObject::invokeMethod(
            this, [this] { rebuildOptions(); }, Qt::QueuedConnection);
      });
      h->addWidget(cancel);
      // Queued because the row joins the column only at the end of this pass. With the line edit
      // as receiver, the call is dropped if that edit is destroyed first.
      QMetaObject::invokeMethod(edit, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    } else {
      auto* label = themedLabel(options.at(i), AppTheme::textTheme().bodyMedium, row);
      label->setObjectName(u"optionText"_s);
      h->addWidget(label, 1);
      auto* edit = new IconButton(theme::icons::kEdit, row, 16);
      edit->setToolTip(u"Editar opção"_s);
      edit->setEnabled(!editing);
      connect(edit, &QAbstractButton::clicked, this, [this, i] { startEditing(i); });
      h->addWidget(edit);
      auto* remove = new IconButton(theme::icons::kDelete, row, 16);
      remove->setToolTip(u"Remover opção"_s);
      remove->setEnabled(!editing);
      // The option leaves the form immediately and the rows follow once the click has been
      // handled. Until then, the other rows still carry their old indices.
      connect(remove, &QAbstractButton::clicked, this, [this, i] {
        m_form.removeOption(i);
        QMetaObject::invokeMethod(
            this, [this] { rebuildOptions(); }, Qt::QueuedConnection);
      });
      h->addWidget(remove);
    }
    widgets::nameByRow(row, options.at(i));
    // Passing no handle during an edit keeps the rows from being dragged; otherwise the handle
    // icon is what starts a move.
    m_optionList->addRow(row, editing ? nullptr : handle);
  }
}

// Label and link are both validated before returning, so both errors show together. The form then
// applies everything to the caller's field, and a message from it keeps the dialog open.
void FieldEditorDialog::saveChanges() {
  const bool labelOk = m_label->validate();
  // A missing chooser passes, and so does one whose types have not arrived: the label can be
  // changed without waiting for the list, and the link is checked only once there is something to
  // choose from.
  const bool linkOk = !m_link || !m_link->isLoaded() || m_link->validate();
  if (!labelOk || !linkOk) return;
  const QString message = m_form.apply(*m_args.field, m_label->text(), true);
  if (!message.isEmpty()) {
    error(message);
    return;
  }
  // Runs only after apply has succeeded, so a cancelled or refused edit reports no renames. Each
  // pair holds the old and the new text: an option changed from "Novo" to "Aberto" is reported as
  // those two, in that order. The callback is optional.
  if (m_args.onOptionTextChanged)
    for (const auto& [from, to] : m_form.renames()) m_args.onOptionTextChanged(from, to);
  done(1);
}

}  // namespace brivanta::screens
