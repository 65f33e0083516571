#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <optional>

#include "models/rows/company_profile.h"
#include "models/rows/record_rows.h"
#include "models/workspace_fee.h"
#include "models/rows/pdf_settings.h"
#include "services/pdf/document_values.h"

class QPainter;

// The one page layout of documents: the PDF writer prints with it and the document studio
// previews and paginates with it, so preview page N is PDF page N. Everything is in studio
// pixels at 96 dpi; a PDF page drawn at 96 dpi gets 0.75 pt per pixel.
namespace brivanta::pdf {

inline constexpr double kPxPerMm = 3.7795275590551185;
// The share of a page's height kept free of content.
inline constexpr double kUsableFactor = 0.96;

struct PageGeometry {
  QSizeF page;
  QMarginsF margins;

  qreal contentWidth() const { return page.width() - margins.left() - margins.right(); }
  qreal contentHeight() const { return page.height() - margins.top() - margins.bottom(); }
  static PageGeometry forSettings(const PdfSettingsRow& settings);
};

// Portrait A4 794 x 1123, A3 1123 x 1587, Letter 816 x 1056; landscape swaps them.
QSizeF pageSizePx(StudioPaperSize size, StudioOrientation orientation);

// Everything one document prints.
struct DocumentInput {
  std::optional<EntityInstanceRow> client;
  std::optional<qint64> clientFieldId;
  std::optional<CompanyProfile> profile;
  EntityInstanceRow document;  // with its record type embedded
  QList<RelatedItemForPdf> relatedItems;
  QList<CustomFieldRow> clientFields;
  PdfSettingsRow settings;
  QList<WorkspaceFee> workspaceFees;
  // The studio's page: a header without a company profile shows where to choose one; paper
  // never prints that hint.
  bool preview = false;
};

// A block of the page: a run of units (rows, lines, fields) that may be split between them.
class LayoutBlock {
 public:
  virtual ~LayoutBlock() = default;
  virtual int unitCount() const { return 1; }
  // The height of units first..last (inclusive) printed as one piece, with the decoration
  // such a piece repeats (a table's title and header, a box's frame).
  virtual qreal height(int first, int last) const = 0;
  virtual void paint(QPainter& painter, QPointF topLeft, int first, int last) const = 0;
  qreal fullHeight() const { return height(0, unitCount() - 1); }
};

// One entry of a section: item tables and fields by field id, cards by (field, record).
struct SectionEntry {
  std::optional<qint64> fieldId;
  std::optional<CardRef> card;
  std::shared_ptr<const LayoutBlock> block;
};

// Greedy packing of blocks onto pages of `usable` height. Blocks of one section follow each
// other without a gap, others are `spacing` apart; only a height greater than the room left
// opens a new page. A block taller than a page is split between its units, starting in the
// room left on the current page (the blocks cut a row taller than a page between its lines, so
// only a single line taller than a page could run past its edge); with
// no usable height at all every block stands whole on a page of its own.
struct PackEntry {
  QString sectionId;
  const LayoutBlock* block = nullptr;
};
struct PackedPiece {
  int entry = 0;  // index into the packed list
  int first = 0;
  int last = 0;
};
QList<QList<PackedPiece>> packBlocks(const QList<PackEntry>& blocks, qreal usable, qreal spacing);

class DocumentLayout {
 public:
  // `logoBytes`: the letterhead's logo as the logo cache holds it (none: no logo drawn).
  // The document fonts must be registered (registerDocumentFonts).
  DocumentLayout(DocumentInput input, const DocumentValues& values, std::optional<QByteArray> logoBytes);
  ~DocumentLayout();

  const DocumentInput& input() const { return m_input; }
  const PageGeometry& geometry() const { return m_geometry; }

  // The entries of a section in print order; empty when it prints nothing.
  const QList<SectionEntry>& entries(const QString& sectionId) const;
  // The row of signature lines; null when the settings hold no line.
  std::shared_ptr<const LayoutBlock> signatureBlock() const;
  // The height of the page reserved for content; the signature reserve is taken off when the
  // signature lines go on every page.
  qreal usableHeight() const;

  // The document packed onto pages: visible sections in order, a block that does not fit
  // moves to the next page, and one taller than a page is split between its units. With the
  // signatures on every page each page ends with a "signatures" item.
  QList<LayoutPage> paginate() const;

  // Paints one page in page pixels (origin at the paper's corner): the items in order with
  // `contentSpacing` between sections, and the signature row at the foot of the content area
  // when the page holds a "signatures" item or they go on every page.
  void paintPage(QPainter& painter, const LayoutPage& page) const;

  // Where paintPage draws each piece of a page, in page pixels; the signature row has no entry.
  struct PlacedPiece {
    QString sectionId;
    const SectionEntry* entry = nullptr;
    int first = 0;
    int last = 0;
    QRectF rect;
  };
  QList<PlacedPiece> placePage(const LayoutPage& page) const;

  // The entries a page item names, each with the units it prints.
  struct Piece {
    const SectionEntry* entry = nullptr;
    int first = 0;
    int last = 0;
  };
  QList<Piece> piecesOf(const PageItem& item) const;

 private:
  QList<SectionEntry> build(const QString& sectionId) const;
  bool signaturesShown() const;

  DocumentInput m_input;
  const DocumentValues& m_values;
  PageGeometry m_geometry;
  QImage m_logo;
  // A map: its entries stay where they are while others are added, so pointers to them hold.
  mutable std::map<QString, QList<SectionEntry>> m_sections;
  mutable std::shared_ptr<const LayoutBlock> m_signatures;
  mutable bool m_signaturesBuilt = false;
};

// The fields of the fields section in print order: (field, card or none) after the rules of
// which fields print; shared by the studio's structure panel.
struct FieldsSectionEntry {
  CustomFieldRow field;
  std::optional<CardRef> card;
  const RelatedItemForPdf* item = nullptr;
};
QList<FieldsSectionEntry> fieldsSectionEntries(const DocumentInput& input, const DocumentValues& values);

}  // namespace brivanta::pdf
