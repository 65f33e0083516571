/*
 * Loads and saves the PDF layout settings as one JSON object and answers questions about sections
 * and fields. Loading starts from the defaults and replaces what it can read; a mistyped value is
 * logged, noted by key and skipped, so one bad entry does not cost the user the rest. The key
 * names in the readers and in the toJson methods must stay equal, or a saved setting would
 * silently return to its default. The lookups at the end work on the loaded row and show a field
 * that has no configuration of its own.
 */
#include "models/rows/pdf_settings.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>

#include "models/json_read.h"

namespace brivanta {

namespace {

// Collects the keys that could not be read; each falls back to its default alone.
class TolerantReader {
 public:
  // The list of problems is borrowed and may be null; when given, it must outlive the reader.
  TolerantReader(const QJsonObject& o, QStringList* problems) : m_o(o), m_problems(problems) {}

  // Called once per bad entry, so an array with two bad elements puts its key in the list twice.
  void bad(const QString& key) {
    qWarning().noquote() << "[PdfSettingsRow] Valor inválido em" << key << "- usando o padrão";
    if (m_problems) *m_problems << key;
  }

  // Absent or null: nothing; a value of another type: nothing and a problem.
  std::optional<QJsonValue> take(const QString& key, QJsonValue::Type type) {
    const QJsonValue v = m_o.value(key);
    if (json::isAbsent(v)) return std::nullopt;
    if (v.type() != type) {
      bad(key);
      return std::nullopt;
    }
    return v;
  }

  double number(const QString& key, double fallback) {
    const auto v = take(key, QJsonValue::Double);
    return v ? v->toDouble() : fallback;
  }
  bool boolean(const QString& key, bool fallback) {
    const auto v = take(key, QJsonValue::Bool);
    return v ? v->toBool() : fallback;
  }
  std::optional<QString> text(const QString& key) {
    const auto v = take(key, QJsonValue::String);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
  }
  // The numbers of an array, cut to integers; other entries are dropped as problems.
  std::optional<QList<qint64>> ids(const QString& key) {
    const auto v = take(key, QJsonValue::Array);
    // Nothing means "keep the default", whereas an empty array yields an empty list, which the
    // caller takes as a real choice.
    if (!v) return std::nullopt;
    return idsOf(v->toArray(), key);
  }
  // Kept apart from ids() so that fromJson can use it for the lists nested in
  // relatedFieldSelections. Order and duplicates are preserved: [3, "x", 3] gives 3, 3 and one
  // problem.
  QList<qint64> idsOf(const QJsonArray& array, const QString& key) {
    QList<qint64> out;
    for (const QJsonValue& e : array) {
      if (e.isDouble()) out << json::toInt64(e);
      else bad(key);
    }
    return out;
  }
  // Objects of an array; other entries are dropped as problems.
  std::optional<QList<QJsonObject>> objects(const QString& key) {
    const auto v = take(key, QJsonValue::Array);
    if (!v) return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue& e : v->toArray()) {
      if (e.isObject()) out << e.toObject();
      else bad(key);
    }
    return out;
  }

  const QJsonObject& object() const { return m_o; }

 private:
  QJsonObject m_o;
  QStringList* m_problems;
};

QJsonArray idArray(const QList<qint64>& ids) {
  QJsonArray a;
  for (qint64 id : ids) a.append(id);
  return a;
}

// A section is taken whole or not at all. {"sectionId": "notes", "order": 5} is accepted and
// visible, since a missing flag counts as true; with "order": "5" it is dropped and reported under
// "sections".
std::optional<SectionConfig> readSection(const QJsonObject& o, TolerantReader& r) {
  const QJsonValue id = o.value(QStringLiteral("sectionId"));
  const QJsonValue order = o.value(QStringLiteral("order"));
  const QJsonValue visible = o.value(QStringLiteral("visible"));
  if (!id.isString() || !order.isDouble() || !(json::isAbsent(visible) || visible.isBool())) {
    r.bad(QStringLiteral("sections"));
    return std::nullopt;
  }
  return SectionConfig{id.toString(), visible.toBool(true), static_cast<int>(json::toInt64(order))};
}

// One mistyped member drops the whole configuration, after which the field behaves as if it had
// none: visible, with its quantity and its own label. Missing or null members are fine, except for
// fieldId.
std::optional<FieldConfig> readFieldConfig(const QJsonObject& o, TolerantReader& r) {
  const QJsonValue id = o.value(QStringLiteral("fieldId"));
  const QJsonValue visible = o.value(QStringLiteral("visible"));
  const QJsonValue quantity = o.value(QStringLiteral("showQuantity"));
  const QJsonValue label = o.value(QStringLiteral("customLabel"));
  if (!id.isDouble() || !(json::isAbsent(visible) || visible.isBool()) ||
      !(json::isAbsent(quantity) || quantity.isBool()) || !(json::isAbsent(label) || label.isString())) {
    r.bad(QStringLiteral("fieldConfigs"));
    return std::nullopt;
  }
  FieldConfig c;
  c.fieldId = json::toInt64(id);
  c.visible = visible.toBool(true);
  c.showQuantity = quantity.toBool(true);
  if (label.isString()) c.customLabel = label.toString();
  return c;
}

// Unlike sections and field configurations, totals are read member by member, so a bad showTax
// leaves the other flags and labels intact.
TotalsConfig readTotals(const QJsonObject& o, TolerantReader& outer) {
  TotalsConfig t;
  // Values come from the nested object, while the outer reader serves to report problems, under
  // names such as "totals.showTax". The target is written just when the type fits, so otherwise it
  // keeps the default from TotalsConfig.
  const auto flag = [&](const char* key, bool& target) {
    const QString k = QString::fromLatin1(key);
    const QJsonValue v = o.value(k);
    if (json::isAbsent(v)) return;
    if (v.isBool()) target = v.toBool();
    else outer.bad(QStringLiteral("totals.") + k);
  };
  const auto label = [&](const char* key, QString& target) {
    const QString k = QString::fromLatin1(key);
    const QJsonValue v = o.value(k);
    if (json::isAbsent(v)) return;
    if (v.isString()) target = v.toString();
    else outer.bad(QStringLiteral("totals.") + k);
  };
  flag("showStockSum", t.showStockSum);
  flag("showSubtotal", t.showSubtotal);
  flag("showTax", t.showTax);
  flag("showDiscount", t.showDiscount);
  flag("showFinalCash", t.showFinalCash);
  flag("showFinalInstallment", t.showFinalInstallment);
  flag("showValorTotal", t.showValorTotal);
  label("stockSumLabel", t.stockSumLabel);
  label("subtotalLabel", t.subtotalLabel);
  label("taxLabel", t.taxLabel);
  label("discountLabel", t.discountLabel);
  label("finalCashLabel", t.finalCashLabel);
  label("finalInstallmentLabel", t.finalInstallmentLabel);
  label("valorTotalLabel", t.valorTotalLabel);
  return t;
}

}  // namespace

// These names are the stored form and must match paperSizeFromString. A4 leaves the switch for the
// last return, which also answers for a value outside the enum.
QString paperSizeName(StudioPaperSize size) {
  switch (size) {
    case StudioPaperSize::a3:
      return QStringLiteral("a3");
    case StudioPaperSize::letter:
      return QStringLiteral("letter");
    case StudioPaperSize::a4:
      break;
  }
  return QStringLiteral("a4");
}

QString orientationName(StudioOrientation orientation) {
  return orientation == StudioOrientation::landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
}

// The match is exact and case-sensitive, so "A3" gives a4. Unknown text falls back without being
// reported as a problem, because the reader checks the type and not the wording.
StudioPaperSize paperSizeFromString(const QString& text) {
  if (text == QLatin1String("a3")) return StudioPaperSize::a3;
  if (text == QLatin1String("letter")) return StudioPaperSize::letter;
  return StudioPaperSize::a4;
}

StudioOrientation orientationFromString(const QString& text) {
  return text == QLatin1String("landscape") ? StudioOrientation::landscape : StudioOrientation::portrait;
}

QJsonObject SectionConfig::toJson() const {
  return QJsonObject{
      {QStringLiteral("sectionId"), sectionId}, {QStringLiteral("visible"), visible}, {QStringLiteral("order"), order}};
}

// With clearLabel set the label argument is ignored. Otherwise the argument replaces the old label
// as it is, so nullopt removes it as well.
FieldConfig FieldConfig::withLabel(const std::optional<QString>& label, bool clearLabel) const {
  FieldConfig c = *this;
  c.customLabel = clearLabel ? std::nullopt : label;
  return c;
}

QJsonObject FieldConfig::toJson() const {
  QJsonObject o{{QStringLiteral("fieldId"), fieldId}, {QStringLiteral("visible"), visible}};
  // An absent label is left out of the object, and readFieldConfig reads the missing key back as
  // absent.
  if (customLabel) o.insert(QStringLiteral("customLabel"), *customLabel);
  o.insert(QStringLiteral("showQuantity"), showQuantity);
  return o;
}

// Each key here has its counterpart in readTotals; a new member needs a line in both.
QJsonObject TotalsConfig::toJson() const {
  return QJsonObject{{QStringLiteral("showStockSum"), showStockSum},
                     {QStringLiteral("showSubtotal"), showSubtotal},
                     {QStringLiteral("showTax"), showTax},
                     {QStringLiteral("showDiscount"), showDiscount},
                     {QStringLiteral("showFinalCash"), showFinalCash},
                     {QStringLiteral("showFinalInstallment"), showFinalInstallment},
                     {QStringLiteral("showValorTotal"), showValorTotal},
                     {QStringLiteral("stockSumLabel"), stockSumLabel},
                     {QStringLiteral("subtotalLabel"), subtotalLabel},
                     {QStringLiteral("taxLabel"), taxLabel},
                     {QStringLiteral("discountLabel"), discountLabel},
                     {QStringLiteral("finalCashLabel"), finalCashLabel},
                     {QStringLiteral("finalInstallmentLabel"), finalInstallmentLabel},
                     {QStringLiteral("valorTotalLabel"), valorTotalLabel}};
}

// The order values follow the list positions, 0 to 7. fromJson also uses this list to complete
// saved layouts, so a section added here shows up in older settings too.
QList<SectionConfig> StudioSections::defaults() {
  return {{header, true, 0},     {docInfo, true, 1}, {client, true, 2}, {fields, true, 3},
          {stockTable, true, 4}, {notes, false, 5},  {totals, true, 6}, {signatures, false, 7}};
}

QString StudioSections::label(const QString& id) {
  if (id == header) return QStringLiteral("Cabeçalho da Empresa");
  if (id == docInfo) return QStringLiteral("Identificação do Documento");
  if (id == client) return QStringLiteral("Dados do Cliente");
  if (id == fields) return QStringLiteral("Campos do Documento");
  if (id == stockTable) return QStringLiteral("Tabela de Itens");
  if (id == notes) return QStringLiteral("Bloco de Texto Livre");
  if (id == totals) return QStringLiteral("Resumo de Totais");
  if (id == signatures) return QStringLiteral("Assinaturas");
  // An id outside the known ones is shown as it is, so a section from saved settings still has
  // some caption.
  return id;
}

QList<SignatureField> PdfSettingsRow::defaultSignatureFields() {
  return {{QStringLiteral("Assinatura Cliente")}, {QStringLiteral("Assinatura Responsável")}};
}

// The row begins with its member defaults, and each block below overwrites them when its key is
// present and usable. Callers who don't need the list of bad keys can pass null for problems.
PdfSettingsRow PdfSettingsRow::fromJson(const QJsonObject& o, QStringList* problems) {
  TolerantReader r(o, problems);
  PdfSettingsRow s;

  // An empty list, or one whose entries were rejected, leaves the default sections in place, so
  // the document does not end up without content.
  if (const auto list = r.objects(QStringLiteral("sections")); list && !list->isEmpty()) {
    QList<SectionConfig> sections;
    for (const QJsonObject& e : *list)
      if (const auto section = readSection(e, r)) sections << *section;
    if (!sections.isEmpty()) {
      // Built-in sections missing from the saved list are appended with their default order. From
      // a list of header 0 and totals 1, docInfo is added with order 1; orderedSections then gives
      // header, totals, docInfo, client, because ties keep their list position and saved entries
      // come first.
      for (const SectionConfig& d : StudioSections::defaults()) {
        const bool present = std::any_of(sections.cbegin(), sections.cend(),
                                         [&](const SectionConfig& c) { return c.sectionId == d.sectionId; });
        if (!present) sections << d;
      }
      s.sections = sections;
    }
  }

  if (const auto list = r.objects(QStringLiteral("fieldConfigs"))) {
    for (const QJsonObject& e : *list)
      if (const auto config = readFieldConfig(e, r)) s.fieldConfigs.insert(config->fieldId, *config);
  }
  // A present but empty array is stored as an empty set and thus differs from a missing key, which
  // keeps the default. As a set it also drops duplicates, while the header dates below keep their
  // order.
  if (const auto ids = r.ids(QStringLiteral("visibleClientFieldIds")))
    s.visibleClientFieldIds = QSet<qint64>(ids->cbegin(), ids->cend());
  if (const auto ids = r.ids(QStringLiteral("headerDateFieldIds"))) s.headerDateFieldIds = *ids;

  if (const auto list = r.objects(QStringLiteral("signatureFields")); list && !list->isEmpty()) {
    QList<SignatureField> lines;
    for (const QJsonObject& e : *list) {
      const QJsonValue label = e.value(QStringLiteral("label"));
      // An entry without a label gets a generic one, but a label of another type drops the entry.
      // [{}, {"label": 3}] gives the single line "Assinatura" and one problem.
      if (json::isAbsent(label)) lines << SignatureField{QStringLiteral("Assinatura")};
      else if (label.isString()) lines << SignatureField{label.toString()};
      else r.bad(QStringLiteral("signatureFields"));
    }
    if (!lines.isEmpty()) s.signatureFields = lines;
  }

  if (const auto v = r.text(QStringLiteral("paperSize"))) s.paperSize = paperSizeFromString(*v);
  if (const auto v = r.text(QStringLiteral("orientation"))) s.orientation = orientationFromString(*v);
  // Passing the member's own value as the fallback keeps the defaults in one place, the struct.
  s.marginTop = r.number(QStringLiteral("marginTop"), s.marginTop);
  s.marginBottom = r.number(QStringLiteral("marginBottom"), s.marginBottom);
  s.marginLeft = r.number(QStringLiteral("marginLeft"), s.marginLeft);
  s.marginRight = r.number(QStringLiteral("marginRight"), s.marginRight);
  s.contentSpacing = r.number(QStringLiteral("contentSpacing"), s.contentSpacing);
  s.logoSize = r.number(QStringLiteral("logoSize"), s.logoSize);
  s.fontScale = r.number(QStringLiteral("fontScale"), s.fontScale);
  // Assigned without a check: nothing read simply means that no profile is selected.
  s.selectedProfileId = r.text(QStringLiteral("selectedProfileId"));
  s.signaturesOnAllPages = r.boolean(QStringLiteral("signaturesOnAllPages"), false);
  if (const auto v = r.take(QStringLiteral("totals"), QJsonValue::Object)) s.totals = readTotals(v->toObject(), r);
  if (const auto v = r.text(QStringLiteral("notesText"))) s.notesText = *v;

  if (const auto v = r.take(QStringLiteral("relatedFieldSelections"), QJsonValue::Object)) {
    const QJsonObject map = v->toObject();
    for (auto it = map.begin(); it != map.end(); ++it) {
      // A mistyped list affects its own key and not the rest of the map. Null entries are skipped
      // without a problem, like missing keys elsewhere.
      if (it.value().isArray())
        s.relatedFieldSelections.insert(it.key(),
                                        r.idsOf(it.value().toArray(), QStringLiteral("relatedFieldSelections")));
      else if (!json::isAbsent(it.value())) r.bad(QStringLiteral("relatedFieldSelections"));
    }
  }
  return s;
}

QJsonObject PdfSettingsRow::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("paperSize"), paperSizeName(paperSize));
  o.insert(QStringLiteral("orientation"), orientationName(orientation));
  o.insert(QStringLiteral("marginTop"), marginTop);
  o.insert(QStringLiteral("marginBottom"), marginBottom);
  o.insert(QStringLiteral("marginLeft"), marginLeft);
  o.insert(QStringLiteral("marginRight"), marginRight);
  o.insert(QStringLiteral("contentSpacing"), contentSpacing);
  // Left out when no profile is selected, which fromJson reads back as none.
  if (selectedProfileId) o.insert(QStringLiteral("selectedProfileId"), *selectedProfileId);
  o.insert(QStringLiteral("logoSize"), logoSize);
  o.insert(QStringLiteral("fontScale"), fontScale);
  o.insert(QStringLiteral("signaturesOnAllPages"), signaturesOnAllPages);
  QJsonArray signatures;
  for (const SignatureField& f : signatureFields) signatures.append(f.toJson());
  o.insert(QStringLiteral("signatureFields"), signatures);
  // Written in list order and not sorted like the client ids below, since this member is a list
  // whose order fromJson preserves.
  o.insert(QStringLiteral("headerDateFieldIds"), idArray(headerDateFieldIds));
  QJsonArray sectionList;
  for (const SectionConfig& c : sections) sectionList.append(c.toJson());
  o.insert(QStringLiteral("sections"), sectionList);
  QJsonArray configs;
  for (const FieldConfig& c : fieldConfigs) configs.append(c.toJson());
  o.insert(QStringLiteral("fieldConfigs"), configs);
  QList<qint64> clientIds(visibleClientFieldIds.cbegin(), visibleClientFieldIds.cend());
  std::sort(clientIds.begin(), clientIds.end());  // a stable text for equal settings
  o.insert(QStringLiteral("visibleClientFieldIds"), idArray(clientIds));
  o.insert(QStringLiteral("totals"), totals.toJson());
  o.insert(QStringLiteral("notesText"), notesText);
  QJsonObject related;
  for (auto it = relatedFieldSelections.cbegin(); it != relatedFieldSelections.cend(); ++it)
    related.insert(it.key(), idArray(it.value()));
  o.insert(QStringLiteral("relatedFieldSelections"), related);
  return o;
}

// The first entry with the id decides. True for an unlisted id also applies to sections hidden by
// default, such as notes, which is why fromJson completes a saved list.
bool PdfSettingsRow::isSectionVisible(const QString& sectionId) const {
  for (const SectionConfig& c : sections)
    if (c.sectionId == sectionId) return c.visible;
  return true;
}

QString PdfSettingsRow::fieldLabel(qint64 fieldId, const QString& fallback) const {
  const auto it = fieldConfigs.constFind(fieldId);
  // The end check has to come before the dereference. An empty custom label still counts as set
  // and wins over the fallback.
  return it != fieldConfigs.cend() && it->customLabel ? *it->customLabel : fallback;
}

bool PdfSettingsRow::isFieldVisible(qint64 fieldId) const {
  const auto it = fieldConfigs.constFind(fieldId);
  return it == fieldConfigs.cend() || it->visible;
}

bool PdfSettingsRow::fieldShowQuantity(qint64 fieldId) const {
  const auto it = fieldConfigs.constFind(fieldId);
  return it == fieldConfigs.cend() || it->showQuantity;
}

QList<SectionConfig> PdfSettingsRow::orderedSections() const {
  // Sorts a copy, so the stored list, and with it the saved JSON, keeps its sequence.
  QList<SectionConfig> list = sections;
  // The sort must be stable because order values may repeat, for instance when fromJson has
  // appended missing sections; a plain sort could swap such sections.
  std::stable_sort(list.begin(), list.end(),
                   [](const SectionConfig& a, const SectionConfig& b) { return a.order < b.order; });
  return list;
}

}  // namespace brivanta
