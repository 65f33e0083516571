#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/rows/company_profile.h"
#include "models/rows/record_rows.h"
#include "models/rows/pdf_settings.h"
#include "services/pdf/document_values.h"
#include "services/pdf/page_layout.h"

namespace brivanta {
class AppServices;

class PdfGeneratorService;
class PdfSettingsService;
class StudioDataService;

enum class StudioLoadStatus { idle, loading, ready, error };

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

// What the load reads from the backend; applyLoad turns it into the studio's state.
struct StudioLoad {
  std::optional<PdfSettingsRow> settings;  // none: the default layout
  QList<CompanyProfile> profiles;
  QList<WorkspaceFee> workspaceFees;
  std::optional<qint64> clientTypeId;
  QList<EntityInstanceRow> records;  // every record the document and its client refer to
};

// The model of one opened document studio: the layout being edited, the document's resolved
// values and the page layout the canvas found. Views read the public fields and change them
// only through the operations; every change emits changed().
class StudioState : public QObject {
  Q_OBJECT

 public:
  StudioState(EntityInstanceRow instance, QString workspaceId, AppServices* services, QObject* parent = nullptr);
  ~StudioState() override;

  // Loads the layout, letterheads, fees and referenced records; ends in ready or error and
  // never throws.
  QCoro::Task<void> init();
  // The second half of the load, over data already read (init's own step; tests feed it).
  void applyLoad(StudioLoad load);

  // ---- read by the views (written only by the operations below) ----
  EntityInstanceRow instance;
  QString workspaceId;
  StudioLoadStatus status = StudioLoadStatus::idle;
  std::optional<QString> errorMessage;
  PdfSettingsRow settings;
  QList<CompanyProfile> profiles;
  QList<WorkspaceFee> workspaceFees;
  QList<ResolvedField> resolvedFields;
  QList<CustomFieldRow> dateFields;
  std::optional<EntityInstanceRow> clientInstance;
  std::optional<CustomFieldRow> clientLinkField;
  QList<ResolvedField> clientResolvedFields;
  QList<RelatedItemData> relatedItems;
  QMap<qint64, QList<qint64>> relatedSelections;  // insertion-ordered sets of sub-field ids
  bool isSaving = false;
  bool isExporting = false;
  bool isDirty = false;
  double zoom = 1.0;
  std::optional<QString> selectedSectionId;
  std::optional<qint64> selectedFieldId;
  QSet<QString> overflowSectionIds;
  QSet<qint64> overflowFieldIds;
  std::optional<QList<LayoutPage>> layoutPages;

  // Every record loaded so far, by id (never emptied while the studio is open).
  const pdf::DocumentValues& values() const { return m_values; }
  std::optional<CompanyProfile> selectedProfile() const;
  // The document as the layout engine and the PDF writer take it.
  pdf::DocumentInput documentInput() const;
  // One card per record each relationship field names, for the fields chosen for it.
  QList<pdf::RelatedItemForPdf> relatedItemsForPdf() const;

  // ---- editing (each marks the layout dirty) ----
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

  // ---- view state (never dirty) ----
  void selectBlock(const QString& sectionId, std::optional<qint64> fieldId = std::nullopt);
  void setZoom(double factor);
  void setLayoutPages(QList<LayoutPage> pages) { layoutPages = std::move(pages); }
  void setOverflowFlags(const QSet<QString>& sections, const QSet<qint64>& fields);

  // Saves the layout for the document's record type; throws AppError. Edits made while the
  // save runs stay marked unsaved.
  QCoro::Task<void> saveSettings();
  // Writes the PDF of the layout on screen to the documents folder and opens it; returns the
  // path. Throws AppError.
  QCoro::Task<QString> exportPdf();
  // Where exports go; empty: the user's documents folder.
  void setDocumentsDir(const QString& dir) { m_documentsDir = dir; }

  QString formatValue(const EntityInstanceRow& record, const CustomFieldRow& field) const;
  QString getDisplayName(const EntityInstanceRow& record) const { return m_values.displayName(record); }
  void resolveAllValues();
  void resolveClientFields();
  void markDirty();

  // The ids a relationship's stored text names: a "multipla" field reads a JSON array (or,
  // when the text is no JSON, comma-separated numbers); any other field one number.
  static QList<qint64> referencedIds(const CustomFieldRow& field, const QString& stored);

 signals:
  void changed();

 private:
  void notify() { emit changed(); }
  void setFieldConfig(qint64 fieldId, const std::function<FieldConfig(const FieldConfig&)>& change);
  // The document's relationship fields with a slot and a stored text, with the ids they name.
  QList<std::pair<CustomFieldRow, QList<qint64>>> documentReferences() const;
  // The client field among those references, by the rules of which record holds the client.
  std::optional<std::pair<CustomFieldRow, qint64>> findClient(std::optional<qint64> clientTypeId) const;
  QList<qint64> clientReferences(const EntityInstanceRow& client) const;
  QList<qint64> stockItemIds() const;
  // Reads the records of those ids that are not loaded yet; a failure is logged.
  QCoro::Task<void> loadRecords(QList<qint64> ids, QString what);
  void startLogoPreload();
  std::optional<QString> logoUrlOfSelectedProfile() const;

  QPointer<AppServices> m_services;
  std::unique_ptr<PdfSettingsService> m_settingsService;
  std::unique_ptr<PdfGeneratorService> m_pdfService;
  std::unique_ptr<StudioDataService> m_data;
  pdf::DocumentValues m_values;
  QList<qint64> m_loadOrder;  // record ids in the order they were loaded
  QString m_documentsDir;
};

QString loadStatusName(StudioLoadStatus status);

}  // namespace brivanta
