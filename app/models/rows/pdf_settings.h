#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The PDF layout of a document record type (`custom_entities.pdf_settings`) and the pieces of
// a laid-out page. Values: a change is a modified copy.
namespace brivanta {

enum class StudioPaperSize { a4, a3, letter };
enum class StudioOrientation { portrait, landscape };

QString paperSizeName(StudioPaperSize size);
QString orientationName(StudioOrientation orientation);
// Exact names only; anything else is a4 / portrait.
StudioPaperSize paperSizeFromString(const QString& text);
StudioOrientation orientationFromString(const QString& text);

struct SectionConfig {
  QString sectionId;
  bool visible = true;
  int order = 0;

  QJsonObject toJson() const;
  bool operator==(const SectionConfig&) const = default;
};

struct FieldConfig {
  qint64 fieldId = 0;
  bool visible = true;
  std::optional<QString> customLabel;
  bool showQuantity = true;

  // `clearLabel` drops the label whatever `label` says.
  FieldConfig withLabel(const std::optional<QString>& label, bool clearLabel = false) const;
  QJsonObject toJson() const;
  bool operator==(const FieldConfig&) const = default;
};

struct TotalsConfig {
  bool showStockSum = true;
  bool showSubtotal = true;
  bool showTax = true;
  bool showDiscount = true;
  bool showFinalCash = true;
  bool showFinalInstallment = true;
  bool showValorTotal = true;
  QString stockSumLabel = QStringLiteral("Soma dos Itens");
  QString subtotalLabel = QStringLiteral("Valor à Vista");
  QString taxLabel = QStringLiteral("Valor a Prazo");
  QString discountLabel = QStringLiteral("Desconto");
  QString finalCashLabel = QStringLiteral("Total à Vista (com desc.)");
  QString finalInstallmentLabel = QStringLiteral("Total a Prazo (com desc.)");
  QString valorTotalLabel = QStringLiteral("Valor Total");

  QJsonObject toJson() const;
  bool operator==(const TotalsConfig&) const = default;
};

struct SignatureField {
  QString label;

  QJsonObject toJson() const { return QJsonObject{{QStringLiteral("label"), label}}; }
  bool operator==(const SignatureField&) const = default;
};

namespace StudioSections {
inline const QString header = QStringLiteral("header");
inline const QString docInfo = QStringLiteral("doc_info");
inline const QString client = QStringLiteral("client");
inline const QString fields = QStringLiteral("fields");
inline const QString stockTable = QStringLiteral("stock_table");
inline const QString notes = QStringLiteral("notes");
inline const QString totals = QStringLiteral("totals");
inline const QString signatures = QStringLiteral("signatures");

QList<SectionConfig> defaults();
// The section's title; an unknown id is returned as it is.
QString label(const QString& sectionId);
}  // namespace StudioSections

struct PdfSettingsRow {
  StudioPaperSize paperSize = StudioPaperSize::a4;
  StudioOrientation orientation = StudioOrientation::portrait;
  double marginTop = 10;
  double marginBottom = 10;
  double marginLeft = 10;
  double marginRight = 10;
  double contentSpacing = 12;
  std::optional<QString> selectedProfileId;
  double logoSize = 96;
  double fontScale = 1.0;
  bool signaturesOnAllPages = false;
  QList<SignatureField> signatureFields = defaultSignatureFields();
  QList<qint64> headerDateFieldIds;
  QList<SectionConfig> sections = StudioSections::defaults();
  QMap<qint64, FieldConfig> fieldConfigs;
  QSet<qint64> visibleClientFieldIds;
  TotalsConfig totals;
  QString notesText;
  QMap<QString, QList<qint64>> relatedFieldSelections;

  static QList<SignatureField> defaultSignatureFields();

  // Reads key by key: a key of the wrong type (or a malformed list entry) falls back to its
  // default and is logged and listed in `problems`; the other keys keep their stored values,
  // so a save never overwrites a layout with defaults because of one bad entry.
  static PdfSettingsRow fromJson(const QJsonObject& json, QStringList* problems = nullptr);
  QJsonObject toJson() const;

  // The first entry with that id decides; without one the section counts as visible.
  bool isSectionVisible(const QString& sectionId) const;
  QString fieldLabel(qint64 fieldId, const QString& fallback) const;
  bool isFieldVisible(qint64 fieldId) const;
  bool fieldShowQuantity(qint64 fieldId) const;
  // Sorted by ascending order; equal orders keep their stored sequence.
  QList<SectionConfig> orderedSections() const;

  bool operator==(const PdfSettingsRow&) const = default;
};

// A related-record card of the fields section: which relationship field, which record.
struct CardRef {
  qint64 fieldId = 0;
  qint64 recordId = 0;
  bool operator==(const CardRef&) const = default;
};

// One block of a laid-out page. Without entries it is the whole section; otherwise it names
// the section's entries on this page (fields and item tables by field id, cards by CardRef),
// and `firstUnit`/`lastUnit` cut the first and last of them to the rows or lines that fall on
// this page. Page items live only in memory between pagination and printing.
struct PageItem {
  QString sectionId;
  std::optional<QList<qint64>> fieldIds;
  QList<CardRef> cards;
  int firstUnit = 0;
  int lastUnit = -1;  // -1: to the end of the last entry

  bool isWholeSection() const { return !fieldIds && cards.isEmpty(); }
  bool operator==(const PageItem&) const = default;
};

inline PageItem wholeSection(const QString& sectionId) {
  PageItem item;
  item.sectionId = sectionId;
  return item;
}

using LayoutPage = QList<PageItem>;

}  // namespace brivanta
