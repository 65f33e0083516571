#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/rows/company_profile.h"
#include "models/rows/pdf_settings.h"
#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "screens/document_studio/studio_parts.h"
#include "services/pdf/document_values.h"
#include "services/pdf/page_layout.h"

namespace brivanta {
class AppServices;

class PdfGeneratorService;
class PdfSettingsService;
class StudioDataService;

enum class StudioLoadStatus { idle, loading, ready, error };

// What the load reads from the backend; applyLoad turns it into the studio's state.
struct StudioLoad {
  std::optional<PdfSettingsRow> settings;  // none: the default layout
  QList<CompanyProfile> profiles;
  QList<WorkspaceFee> workspaceFees;
  std::optional<qint64> clientTypeId;
  QList<EntityInstanceRow> records;  // every record the document and its client refer to
};

// The model of one opened document studio: it owns the layout being edited, the document and
// what it prints, and the view of the pages (studio_parts.h), and runs what crosses them: the
// load, the fields resolved again after a layout edit, the letterhead's logo, saving and
// exporting. Views read the parts and change them only through their operations; every change
// emits changed().
class StudioState : public QObject {
  Q_OBJECT

 public:
  StudioState(EntityInstanceRow instance, QString workspaceId, AppServices* services, QObject* parent = nullptr);
  ~StudioState() override;

  // Loads the layout, letterheads, fees and referenced records; ends in ready or error (any
  // read that fails, a row that does not read included) and never throws.
  QCoro::Task<void> init();
  // The second half of the load, over data already read (init's own step; tests feed it).
  void applyLoad(StudioLoad load);

  StudioLayout* layout() const { return m_layout.get(); }
  StudioDocument* document() const { return m_document.get(); }
  StudioView* view() const { return m_view.get(); }

  // ---- read by the views (written by the load, the save and the export) ----
  StudioLoadStatus status = StudioLoadStatus::idle;
  std::optional<QString> errorMessage;
  bool isSaving = false;
  bool isExporting = false;

  // The letterhead the layout chose (else the first one).
  std::optional<CompanyProfile> selectedProfile() const;
  // The document as the layout engine and the PDF writer take it.
  pdf::DocumentInput documentInput() const;
  // One card per record each relationship field names, for the fields chosen for it.
  QList<pdf::RelatedItemForPdf> relatedItemsForPdf() const;

  // Saves the layout for the document's record type; throws AppError. Edits made while the
  // save runs stay marked unsaved.
  QCoro::Task<void> saveSettings();
  // Writes the PDF of the layout on screen to the documents folder and opens it; returns the
  // path. Throws AppError.
  QCoro::Task<QString> exportPdf();
  // Where exports go; empty: the user's documents folder.
  void setDocumentsDir(const QString& dir) { m_documentsDir = dir; }

 signals:
  void changed();

 private:
  void notify() { emit changed(); }
  // Follows a layout edit into the document's resolved fields and the letterhead's logo.
  void layoutEdited(LayoutEdit what);
  // The document's fields with the layout's labels; an emptied header-date list refills.
  void resolveFields();
  // Reads the records of those ids that are not loaded yet; throws AppError.
  QCoro::Task<void> loadRecords(QList<qint64> ids);
  void startLogoPreload();
  std::optional<QString> logoUrlOfSelectedProfile() const;

  QString m_workspaceId;
  QPointer<AppServices> m_services;
  std::unique_ptr<PdfSettingsService> m_settingsService;
  std::unique_ptr<PdfGeneratorService> m_pdfService;
  std::unique_ptr<StudioDataService> m_data;
  std::unique_ptr<StudioLayout> m_layout;
  std::unique_ptr<StudioDocument> m_document;
  std::unique_ptr<StudioView> m_view;
  QString m_documentsDir;
};

QString loadStatusName(StudioLoadStatus status);

}  // namespace brivanta
