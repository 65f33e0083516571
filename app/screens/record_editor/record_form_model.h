#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "models/entity_instance.h"
#include "models/stock_info.h"
#include "models/tag.h"
#include "models/workspace_fee.h"
#include "screens/record_editor/record_type_info.h"
#include "services/records/records_gateway.h"
#include "utils/money_ops.h"

namespace brivanta::record_editor {

// Keys of the stock block's inputs.
inline constexpr qint64 kQuantityKey = -10;
inline constexpr qint64 kCostKey = -11;
inline constexpr qint64 kSaleKey = -12;
inline constexpr qint64 kReplacementKey = -13;
inline constexpr qint64 kMarginKey = -14;

inline const QString kDefaultUnit = QStringLiteral("Unidade (un)");

// The value of an input that has no text: a choice, ids, a flag, image paths, stock items.
using FormValue =
    std::variant<std::monostate, QString, bool, qint64, QStringList, QList<qint64>, QList<RelatedItemWithValue>>;

// The form of one record: every input's value, the modes of discounts and surcharges, fee
// links, the tag and the stock block, and whether it differs from the stored record. Inputs
// bind to it and are updated in place; a selection resets it as a whole.
class RecordFormModel : public QObject {
  Q_OBJECT

 public:
  explicit RecordFormModel(QObject* parent = nullptr);

  // A fresh, empty set of inputs for the type (and the stock block when it keeps stock).
  void reset(const RecordTypeInfo& info, bool withStock);
  // Fills the form from a stored record; leaves it clean.
  void load(const RecordTypeInfo& info, const EntityInstance& record, const QString& unit);

  // Text inputs (plain fields, a surcharge's percentage, stock quantity, point and margin).
  bool hasText(qint64 key) const { return m_texts.contains(key); }
  QString text(qint64 key) const { return m_texts.value(key); }
  void setText(qint64 key, const QString& text);
  // Money inputs (value fields, a discount's amount, stock cost and sale value), in cents.
  bool hasAmount(qint64 key) const { return m_amounts.contains(key); }
  qint64 amount(qint64 key) const { return m_amounts.value(key); }
  void setAmount(qint64 key, qint64 cents);
  QString discountPercent(qint64 fieldId) const { return m_discountPercent.value(fieldId); }
  void setDiscountPercent(qint64 fieldId, const QString& text);
  qint64 rateAmount(qint64 fieldId) const { return m_rateAmounts.value(fieldId); }
  void setRateAmount(qint64 fieldId, qint64 cents);
  QString discountMode(qint64 fieldId) const { return m_discountModes.value(fieldId, QStringLiteral("valor")); }
  QString rateMode(qint64 fieldId) const { return m_rateModes.value(fieldId, QStringLiteral("porcentagem")); }
  void setDiscountMode(qint64 fieldId, const QString& mode);
  void setRateMode(qint64 fieldId, const QString& mode);

  // Inputs without text.
  FormValue value(qint64 fieldId) const { return m_values.value(fieldId); }
  void setValue(qint64 fieldId, const FormValue& value);

  // Puts one stored text into the form by the field's kind.
  void setFormValue(const RecordTypeInfo& info, const CustomField& field, const QString& stored);
  // The text the save stores for a field (the field must not be stockable).
  QString fieldValueText(const RecordTypeInfo& info, const CustomField& field, qint64 subtotal) const;

  const QHash<qint64, std::optional<QString>>& fieldFeeSelections() const { return m_feeSelections; }
  void setFieldFeeSelections(const QHash<qint64, std::optional<QString>>& selections) { m_feeSelections = selections; }
  // Links a value field to a workspace fee (none removes the link, kept as null for the save).
  void setFieldFeeSelection(qint64 fieldId, const std::optional<QString>& feeId);
  // A change the form holds outside its inputs (kit components, applied fees).
  void markChanged() { touched(); }
  // The fee last applied as a surcharge's preset; not saved.
  std::optional<QString> ratePreset(qint64 fieldId) const { return m_ratePresets.value(fieldId); }
  void setRatePreset(qint64 fieldId, const std::optional<QString>& feeId);
  std::optional<Tag> tag() const { return m_tag; }
  void setTag(const std::optional<Tag>& tag);

  // Stock block state beside its inputs.
  QString unit() const { return m_unit; }
  void setUnit(const QString& unit);
  // Both count as edits, so autosave keeps them.
  void setUsesMarginPercentage(bool on);
  void setIsKit(bool on);
  bool usesMarginPercentage = false;
  bool isKit = false;
  QList<KitComponent> kitComponents;
  qint64 kitCost = 0;  // cents
  QList<AppliedFeeSnapshot> appliedFees;
  std::optional<qint64> finalSaleValueWithFees;  // cents

  // The form's money fields (with the fees chosen for them) and stock lines, as the one totals
  // path reads a document; the surcharge and the discount are the summary's to add.
  money::DocumentInput documentInput(const RecordTypeInfo& info, const QList<WorkspaceFee>& workspaceFees) const;
  // A `taxa` field's surcharge as typed: its amount in mode "valor", else its percentage.
  money::Adjustment surchargeOf(qint64 fieldId) const;
  // The document's subtotal through the one totals path (money fields with their fees, stock
  // lines each rounded to the cent).
  qint64 calculateTotalCents(const RecordTypeInfo& info, const QList<WorkspaceFee>& workspaceFees) const;
  // The stock block the save writes; updates finalSaleValueWithFees as the save does.
  StockFigures stockFigures();

  // The required fields whose input is empty.
  QList<qint64> invalidFields(const RecordTypeInfo& info) const;

  bool hasUnsavedChanges() const { return m_dirty; }
  // Counts user changes, so a save can tell whether the form moved on while it ran.
  quint64 revision() const { return m_revision; }
  void setUnsavedChanges(bool dirty);

 signals:
  void textChanged(qint64 key);
  void amountChanged(qint64 key);
  void valueChanged(qint64 fieldId);
  void tagChanged();
  void unsavedChangesChanged(bool dirty);
  // A new set of inputs: the view rebuilds the form's entries.
  void formReset();

 private:
  void touched();

  QHash<qint64, QString> m_texts;
  QHash<qint64, qint64> m_amounts;
  QHash<qint64, QString> m_discountPercent;
  QHash<qint64, qint64> m_rateAmounts;
  QHash<qint64, QString> m_discountModes;
  QHash<qint64, QString> m_rateModes;
  QHash<qint64, FormValue> m_values;
  QHash<qint64, std::optional<QString>> m_feeSelections;
  QHash<qint64, std::optional<QString>> m_ratePresets;
  std::optional<Tag> m_tag;
  QString m_unit = kDefaultUnit;
  bool m_dirty = false;
  bool m_loading = false;
  quint64 m_revision = 0;
};

// The save request for the form: values by slot, stockable items, stock, tag, number, client.
RecordInstanceSave buildRecordSave(const RecordTypeInfo& info, RecordFormModel& form,
                                   const std::optional<EntityInstance>& selected, int nextDocumentNumber,
                                   qint64 subtotal);

// A number as the stock inputs show it: "5.0", "" for none.
QString stockNumberText(std::optional<double> value);

}  // namespace brivanta::record_editor
