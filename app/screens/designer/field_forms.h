#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "models/custom_field.h"
#include "models/rows/record_rows.h"

namespace brivanta::screens {

// A record type a relationship may link to.
struct LinkTarget {
  qint64 id = 0;
  QString name;
};

// The workspace's entity types in the order given, without the type being designed.
QList<LinkTarget> linkTargets(const QList<CustomEntityRow>& types, std::optional<qint64> designedTypeId);

// What the add-field dialog collects before the field joins the canvas.
class AddFieldForm {
 public:
  explicit AddFieldForm(FieldType kind);

  FieldType kind() const { return m_field.type; }
  CustomField& field() { return m_field; }
  const QStringList& options() const { return m_options; }
  std::optional<qint64> linkedType() const { return m_linkedType; }
  void setLinkedType(std::optional<qint64> id) { m_linkedType = id; }
  bool isSubmitted() const { return m_submitted; }

  // Appends the trimmed text unless empty or already listed; true when appended.
  bool addOption(const QString& text);
  void removeOption(int index);

  // Validation messages (empty when fine).
  static QString nameError(const QString& name);
  QString linkError() const;
  // "Adicione pelo menos uma opção." for a list without options.
  QString optionsError() const;

  // The new field with `name` as typed; nothing when invalid or already submitted.
  std::optional<CustomField> submit(const QString& name);

 private:
  CustomField m_field;
  QStringList m_options;
  std::optional<qint64> m_linkedType;
  bool m_submitted = false;
};

// The field editor's working copies; the field itself changes only in apply().
class FieldEditorForm {
 public:
  FieldEditorForm(const CustomField& field, bool isClientLink, bool hasData, bool isDocumentType);

  bool isProtected() const { return m_isClientLink || m_isIdentifier; }
  bool isClientLink() const { return m_isClientLink; }
  bool hasData() const { return m_hasData; }
  FieldType kind() const { return m_kind; }
  QString title() const;
  QString subtitle() const;
  QString protectionNotice() const;  // empty for an unprotected field

  bool isRequired() const { return m_isRequired; }
  void setRequired(bool on);
  bool isLongText() const { return m_isLongText; }
  void setLongText(bool on) { m_isLongText = on; }
  QString selectionType() const { return m_selectionType; }
  bool selectionLocked() const;
  void setSelectionType(const QString& type);
  std::optional<qint64> referencedEntityId() const { return m_referencedEntityId; }
  void setReferencedEntityId(std::optional<qint64> id) { m_referencedEntityId = id; }
  // The link drop-down stands in the dialog (not for the client link).
  bool showsLinkChoice() const;

  const QStringList& options() const { return m_options; }
  std::optional<int> editingIndex() const { return m_editingIndex; }
  // Messages for the snack bar; empty when the step succeeded.
  QString addOption(const QString& text);
  void startEditing(int index);
  void cancelEditing() { m_editingIndex.reset(); }
  QString saveEditedItem(const QString& text);
  void removeOption(int index);
  void moveOption(int from, int to);
  // Renames confirmed in the list, in order; they reach the designer only with apply().
  const QList<std::pair<QString, QString>>& renames() const { return m_renames; }

  // Writes the copies into `field`; a message (and no change) when something is missing.
  // `linkValidated` is false while the link drop-down is shown and has no choice.
  QString apply(CustomField& field, const QString& label, bool linkValidated) const;

 private:
  FieldType m_kind;
  bool m_isClientLink;
  bool m_isIdentifier;
  bool m_hasData;
  bool m_isDocumentType;
  bool m_isRequired;
  bool m_isLongText;
  QString m_selectionType;
  QString m_financialType;
  std::optional<qint64> m_referencedEntityId;
  QStringList m_options;
  std::optional<int> m_editingIndex;
  QList<std::pair<QString, QString>> m_renames;
};

}  // namespace brivanta::screens
