/*
 * Holds the rules behind the add-field and field-editor dialogs, free of widgets. AddFieldForm
 * gathers options and a link, then submit() checks them and yields one finished field.
 * FieldEditorForm copies a field's values on construction, lets the setters change the copies
 * within the locks for protected fields and stored data, and writes them back in apply(). Which
 * parts are checked and written depends on the kind's flags, read through hasPart().
 */
#include "screens/designer/field_forms.h"

#include "screens/designer/field_kinds.h"
#include "widgets/reorder.h"

namespace brivanta::screens {

using namespace Qt::StringLiterals;

QList<LinkTarget> linkTargets(const QList<CustomEntityRow>& types, std::optional<qint64> designedTypeId) {
  QList<LinkTarget> out;
  for (const CustomEntityRow& type : types) {
    // An empty designedTypeId equals no id, so nothing is left out for it. With entity types 3 and
    // 5 and designed type 5, only 3 is offered.
    if (type.templateType != QLatin1String("entidade") || type.id == designedTypeId) continue;
    out.append({type.id, type.name});
  }
  return out;
}

AddFieldForm::AddFieldForm(FieldType kind) { m_field.type = kind; }

bool AddFieldForm::addOption(const QString& text) {
  const QString option = text.trimmed();
  // The comparison is case-sensitive and made after trimming: with "Azul" listed, " Azul " is
  // refused but "azul" is added.
  if (option.isEmpty() || m_options.contains(option)) return false;
  m_options.append(option);
  return true;
}

void AddFieldForm::removeOption(int index) {
  if (index >= 0 && index < m_options.size()) m_options.removeAt(index);
}

QString AddFieldForm::nameError(const QString& name) { return name.isEmpty() ? u"Campo obrigatório"_s : QString(); }

QString AddFieldForm::linkError() const {
  return hasPart(kind(), kLinkPart) && !m_linkedType ? u"Selecione uma entidade"_s : QString();
}

QString AddFieldForm::optionsError() const {
  return hasPart(kind(), kOptionsPart) && m_options.isEmpty() ? u"Adicione pelo menos uma opção."_s : QString();
}

std::optional<CustomField> AddFieldForm::submit(const QString& name) {
  if (m_submitted || !nameError(name).isEmpty() || !linkError().isEmpty() || !optionsError().isEmpty())
    return std::nullopt;
  // Set after the checks have passed, so a refused attempt can be corrected and repeated, while a
  // second confirmation after a success yields nothing and cannot add the field twice.
  m_submitted = true;
  CustomField f = m_field;
  f.name = name;
  // For kinds without the part, the options and the link keep whatever m_field holds.
  if (hasPart(kind(), kOptionsPart)) f.options = m_options;
  if (hasPart(kind(), kLinkPart)) f.referencedEntityId = m_linkedType;
  return f;
}

FieldEditorForm::FieldEditorForm(const CustomField& field, bool isClientLink, bool hasData, bool isDocumentType)
    : m_kind(field.type),
      m_isClientLink(isClientLink),
      m_isIdentifier(field.isIdentifier),
      m_hasData(hasData),
      m_isDocumentType(isDocumentType),
      m_isRequired(isClientLink || field.isIdentifier || field.isRequired),
      m_isLongText(field.isLongText.value_or(false)),
      m_selectionType(field.selectionType.value_or(u"unica"_s)),
      m_financialType(field.financialType),
      m_referencedEntityId(field.referencedEntityId),
      m_options(field.options.value_or(QStringList())) {}

QString FieldEditorForm::title() const {
  if (m_isClientLink) return u"Campo do Sistema"_s;
  return m_isIdentifier ? u"Campo Principal"_s : u"Editar Campo"_s;
}

QString FieldEditorForm::subtitle() const {
  const QString name = fieldTypeDisplayName(m_kind);
  const QString& label = metaFor(m_kind).label;
  // Most kinds read the same by name and by label ("Seleção"): said once.
  if (name == label) return u"Tipo: %1"_s.arg(name);
  // The two-argument arg() replaces both markers in one pass, so a percent sign inside the name is
  // not taken for a marker.
  return u"Tipo: %1 — %2"_s.arg(name, label);
}

QString FieldEditorForm::protectionNotice() const {
  if (m_isClientLink) return u"Campo protegido. Algumas propriedades não podem ser alteradas."_s;
  if (m_isIdentifier) return u"Você pode renomear o rótulo deste campo. O tipo e o status de obrigatório são fixos."_s;
  return QString();
}

void FieldEditorForm::setRequired(bool on) {
  if (!isProtected()) m_isRequired = on;
}

// Stored data locks the choice for every kind; a link is also locked when it is the client link,
// even without data.
bool FieldEditorForm::selectionLocked() const {
  if (hasPart(m_kind, kLinkPart)) return m_isClientLink || m_hasData;
  return m_hasData;
}

bool FieldEditorForm::showsLinkChoice() const { return hasPart(m_kind, kLinkPart) && !m_isClientLink; }

void FieldEditorForm::setSelectionType(const QString& type) {
  if (!selectionLocked()) m_selectionType = type;
}

QString FieldEditorForm::addOption(const QString& text) {
  const QString option = text.trimmed();
  // Blank text and an open edit are ignored silently, so an empty return does not prove that an
  // option was appended.
  if (option.isEmpty() || m_editingIndex) return QString();
  if (m_options.contains(option)) return u"Esta opção já existe."_s;
  m_options.append(option);
  return QString();
}

void FieldEditorForm::startEditing(int index) {
  // An index outside the list leaves the current editing state as it was.
  if (index >= 0 && index < m_options.size()) m_editingIndex = index;
}

// A message leaves the edit open for another try. With options A and B and A being edited, "B" is
// refused, "A" closes the edit without a rename, and "C" records the pair A, C and replaces the
// entry.
QString FieldEditorForm::saveEditedItem(const QString& text) {
  if (!m_editingIndex) return QString();
  const QString option = text.trimmed();
  if (option.isEmpty()) return u"O nome não pode ser vazio."_s;
  // Still a valid position, because adding, removing and moving are refused while an edit is open.
  const int index = *m_editingIndex;
  const QString current = m_options.at(index);
  if (option != current && m_options.contains(option)) return u"Já existe uma opção com este nome."_s;
  // Renames are kept step by step: A to B and then B to C gives two pairs, which make sense only
  // when replayed in this order.
  if (option != current) m_renames.append({current, option});
  m_options[index] = option;
  m_editingIndex.reset();
  return QString();
}

void FieldEditorForm::removeOption(int index) {
  if (!m_editingIndex && index >= 0 && index < m_options.size()) m_options.removeAt(index);
}

void FieldEditorForm::moveOption(int from, int to) {
  if (!m_editingIndex) widgets::reorderList(m_options, from, to);
}

// Every check comes before the first write, so a returned message means the field is untouched.
// Keep new checks above the assignments.
QString FieldEditorForm::apply(CustomField& field, const QString& label, bool linkValidated) const {
  if (label.trimmed().isEmpty() || !linkValidated) return u"Obrigatório"_s;
  if (hasPart(m_kind, kOptionsPart) && m_options.isEmpty()) return u"Adicione pelo menos uma opção."_s;
  if (m_editingIndex) return u"Termine a edição do item antes de salvar."_s;
  field.name = label.trimmed();
  field.isRequired = isProtected() || m_isRequired;
  if (isProtected()) field.isIdentifier = true;
  if (hasPart(m_kind, kFormatPart)) field.isLongText = m_isLongText;
  if (hasPart(m_kind, kSelectionPart)) field.selectionType = m_selectionType;
  if (hasPart(m_kind, kOptionsPart)) field.options = m_options;
  if (hasPart(m_kind, kLinkPart)) field.referencedEntityId = m_referencedEntityId;
  // On other record types the field keeps the financial type it already had.
  if (hasPart(m_kind, kFinancialPart) && m_isDocumentType) field.financialType = m_financialType;
  return QString();
}

}  // namespace brivanta::screens
