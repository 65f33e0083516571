#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "models/rows/company_profile.h"
#include "models/rows/pdf_settings.h"
#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "services/pdf/document_values.h"
#include "services/pdf/page_layout.h"

// The document studio's state by concern: each part below holds one, and StudioState owns them
// and runs what crosses them (the load, the fields resolved again after a layout edit, the
// letterhead's logo, saving and exporting).
namespace brivanta {

// A field of a record as the studio lists it: its printed text and its label.
struct ResolvedField {
  CustomFieldRow field;
  QString displayValue;
  QString rawValue;
  QString label;
};

// A relationship field of the document (not the client's) with the first record it names.
struct RelatedItemData {
  CustomFieldRow field;
  EntityInstanceRow instance;
  QList<CustomFieldRow> fields;
};

// What a layout edit touched beyond the layout, for the studio to follow up.
enum class LayoutEdit {
  layout,        // the layout alone
  fields,        // which of the document's fields show
  labels,        // a field's label (the document's or the client's)
  clientFields,  // which of the client's fields show
  letterhead,    // the chosen letterhead
};

// The layout being edited: the settings the save stores, whether they are unsaved, and for each
// relationship field of the document the fields of its record that the layout prints. Every
// edit marks the layout unsaved and reports what it touched.
class StudioLayout {
 public:
  explicit StudioLayout(std::function<void(LayoutEdit)> edited);

  const PdfSettingsRow& settings() const { return m_settings; }
  bool isDirty() const { return m_dirty; }
  // Insertion-ordered sets of sub-field ids, by relationship field.
  const QMap<qint64, QList<qint64>>& relatedSelections() const { return m_relatedSelections; }

  // ---- the load and the save (neither marks the layout unsaved) ----
  // The stored layout, or the default one.
  void load(std::optional<PdfSettingsRow> stored);
  // A stored letterhead that `profiles` still has stays; otherwise the default (or the first).
  void keepKnownLetterhead(const QList<CompanyProfile>& profiles);
  // Stored client fields that are none of `typeFieldIds` (another type's) give way to all of them.
  void adoptClientFields(const QSet<qint64>& typeFieldIds);
  // The relationship fields the studio lists, each with the sub-fields the stored layout chose.
  void trackRelatedFields(const QList<qint64>& relationFieldIds);
  // An emptied header list refills with the first three of `dateFields`: the header always
  // shows its dates.
  void refillHeaderDates(const QList<CustomFieldRow>& dateFields);
  // `saved` was stored: the layout is saved unless it changed since.
  void markSaved(const PdfSettingsRow& saved);

  // ---- editing ----
  void reorderSections(int source, int target);
  void toggleFieldVisibility(qint64 fieldId);
  void setFieldCustomLabel(qint64 fieldId, const std::optional<QString>& label);
  void setFieldShowQuantity(qint64 fieldId, bool show);
  void toggleClientFieldVisibility(qint64 fieldId);
  void toggleHeaderDateField(qint64 fieldId);
  void updateTotals(const TotalsConfig& totals);
  void toggleRelatedField(qint64 relationFieldId, qint64 subFieldId, bool selected);
  void setSelectedProfile(const QString& profileId);
  void setPaperSize(StudioPaperSize size);
  void setOrientation(StudioOrientation orientation);
  void setMargin(std::optional<double> top, std::optional<double> bottom, std::optional<double> left,
                 std::optional<double> right);
  void setContentSpacing(double spacing);
  void setFontScale(double scale);
  void setLogoSize(double size);
  void toggleSectionVisibility(const QString& sectionId);
  void setNotesText(const QString& text);
  void setSignatureFields(const QList<SignatureField>& fields);
  void setSignaturesOnAllPages(bool onAll);

 private:
  void edited(LayoutEdit what);
  void setFieldConfig(qint64 fieldId, const std::function<FieldConfig(const FieldConfig&)>& change);

  std::function<void(LayoutEdit)> m_edited;
  PdfSettingsRow m_settings;
  QMap<qint64, QList<qint64>> m_relatedSelections;
  bool m_dirty = false;
};

// The document and what it prints: the record, the records it refers to (each read once and kept
// while the studio is open), the client and the related records found among them, the
// workspace's letterheads and fees, and the fields resolved for the layout.
class StudioDocument {
 public:
  explicit StudioDocument(EntityInstanceRow record) : m_instance(std::move(record)) {}

  const EntityInstanceRow& instance() const { return m_instance; }
  // Every record loaded so far, by id.
  const pdf::DocumentValues& values() const { return m_values; }
  const QList<CompanyProfile>& profiles() const { return m_profiles; }
  const QList<WorkspaceFee>& workspaceFees() const { return m_workspaceFees; }
  // The document's fields in the type's order, and its date fields among them.
  const QList<ResolvedField>& resolvedFields() const { return m_resolvedFields; }
  const QList<CustomFieldRow>& dateFields() const { return m_dateFields; }
  const std::optional<EntityInstanceRow>& clientInstance() const { return m_clientInstance; }
  const std::optional<CustomFieldRow>& clientLinkField() const { return m_clientLinkField; }
  // The client's fields the layout shows, its identifier first.
  const QList<ResolvedField>& clientResolvedFields() const { return m_clientResolvedFields; }
  const QList<RelatedItemData>& relatedItems() const { return m_relatedItems; }

  // ---- loading ----
  void setWorkspaceData(QList<CompanyProfile> profiles, QList<WorkspaceFee> fees);
  // The ids of `ids` not loaded yet, each once.
  QList<qint64> missingRecords(const QList<qint64>& ids) const;
  // Keeps the records not loaded yet, in their order.
  void addRecords(const QList<EntityInstanceRow>& records);
  // Every record loaded, in the order they came.
  QList<EntityInstanceRow> loadedRecords() const;
  // What each read of the load asks for: the ids the document's relationships name, those the
  // client's own single relationships name (none without a client), the stock items.
  QList<qint64> documentReferenceIds() const;
  QList<qint64> clientReferenceIds(std::optional<qint64> clientTypeId) const;
  QList<qint64> stockItemIds() const;
  // Finds the client and the related records among those loaded.
  void linkReferences(std::optional<qint64> clientTypeId);

  // ---- values ----
  QString formatValue(const EntityInstanceRow& record, const CustomFieldRow& field) const;
  QString displayName(const EntityInstanceRow& record) const { return m_values.displayName(record); }
  // The fields with the layout's labels; the client's as the layout chooses them.
  void resolveFields(const PdfSettingsRow& settings);
  void resolveClientFields(const PdfSettingsRow& settings);
  // The letterhead of that id, else the first one; none without letterheads.
  std::optional<CompanyProfile> letterhead(const std::optional<QString>& profileId) const;
  // One card per record each relationship field names, for the fields chosen for it.
  QList<pdf::RelatedItemForPdf> relatedItemsForPdf(const QMap<qint64, QList<qint64>>& selections) const;

  // The ids a relationship's stored text names: a "multipla" field reads a JSON array (or,
  // when the text is no JSON, comma-separated numbers); any other field one number.
  static QList<qint64> referencedIds(const CustomFieldRow& field, const QString& stored);
  static std::optional<CompanyProfile> letterheadOf(const QList<CompanyProfile>& profiles,
                                                    const std::optional<QString>& profileId);

 private:
  // The document's relationship fields with a slot and a stored text, with the ids they name.
  QList<std::pair<CustomFieldRow, QList<qint64>>> documentReferences() const;
  // The client field among those references, by the rules of which record holds the client.
  std::optional<std::pair<CustomFieldRow, qint64>> findClient(std::optional<qint64> clientTypeId) const;

  EntityInstanceRow m_instance;
  pdf::DocumentValues m_values;
  QList<qint64> m_loadOrder;  // record ids in the order they were loaded
  QList<CompanyProfile> m_profiles;
  QList<WorkspaceFee> m_workspaceFees;
  QList<ResolvedField> m_resolvedFields;
  QList<CustomFieldRow> m_dateFields;
  std::optional<EntityInstanceRow> m_clientInstance;
  std::optional<CustomFieldRow> m_clientLinkField;
  QList<ResolvedField> m_clientResolvedFields;
  QList<RelatedItemData> m_relatedItems;
};

// How the studio shows the pages: the zoom, the selected block, and what the canvas found when
// it laid the document out (its pages, the blocks taller than a page). Never unsaved.
class StudioView {
 public:
  explicit StudioView(std::function<void()> notify) : m_notify(std::move(notify)) {}

  double zoom() const { return m_zoom; }
  const std::optional<QString>& selectedSectionId() const { return m_selectedSectionId; }
  std::optional<qint64> selectedFieldId() const { return m_selectedFieldId; }
  const QSet<QString>& overflowSectionIds() const { return m_overflowSectionIds; }
  const QSet<qint64>& overflowFieldIds() const { return m_overflowFieldIds; }
  const std::optional<QList<LayoutPage>>& layoutPages() const { return m_layoutPages; }

  // Selecting the selected block again clears the selection.
  void selectBlock(const QString& sectionId, std::optional<qint64> fieldId = std::nullopt);
  void setZoom(double factor);
  // The canvas's findings; only changed marks are drawn again.
  void setLayoutPages(QList<LayoutPage> pages) { m_layoutPages = std::move(pages); }
  void setOverflowFlags(const QSet<QString>& sections, const QSet<qint64>& fields);

 private:
  std::function<void()> m_notify;
  double m_zoom = 1.0;
  std::optional<QString> m_selectedSectionId;
  std::optional<qint64> m_selectedFieldId;
  QSet<QString> m_overflowSectionIds;
  QSet<qint64> m_overflowFieldIds;
  std::optional<QList<LayoutPage>> m_layoutPages;
};

}  // namespace brivanta
