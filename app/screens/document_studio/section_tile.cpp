/*
 * Builds the tiles of the structure panel and the editors that open beneath them. A SectionTile
 * shows a section's title, eye and warning, and creates its SectionBody the first time it is
 * expanded. Clicks and edits are written to the layout or the view held by StudioState; the
 * widgets change when refresh() reads that state back. Rows are matched to their data by an
 * integer key and kept from one refresh to the next, while the dates and related-record areas are
 * torn down and rebuilt. The state is held through a QPointer, so handlers test it before use.
 */
#include "screens/document_studio/section_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "screens/designer/field_kinds.h"
#include "screens/document_studio/studio_left_panel.h"
#include "screens/document_studio/studio_state.h"
#include "screens/document_studio/studio_widgets.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/luminance.h"
#include "widgets/accessibility.h"
#include "widgets/captions.h"
#include "widgets/toggles.h"

namespace brivanta {

using theme::AppTheme;

using studio::FieldRow;
namespace icons = theme::icons;

namespace {

// A header's title, wrapped: it keeps room for two lines and grows to the lines its text takes at
// the width it is given (the tiles' list lays a header out by its minimum, not by its height for
// width, so a title wanting a third line would be cut).
class WrappedTitle : public QLabel {
 public:
  // The horizontal policy is Ignored, so a long title wraps in the width it is given instead of
  // widening the tile and the list around it.
  explicit WrappedTitle(const QString& text) : QLabel(text) {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setForegroundRole(QPalette::WindowText);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fitHeight();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    fitHeight();
  }
  // A new font changes the line spacing, so the two-line minimum worked out for the previous font
  // no longer holds.
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange) fitHeight();
  }

 private:
  // Takes the larger of two lines and the wrapped height. With a line spacing of 15, a one-line
  // title still gets 30 pixels, while a title that wraps to 45 gets 45. Without a width there is
  // nothing to wrap to, and the two-line floor applies.
  void fitHeight() {
    const int twoLines = 2 * fontMetrics().lineSpacing();
    const int wrapped = width() > 0 ? heightForWidth(width()) : 0;
    const int needed = std::max(twoLines, wrapped);
    // Setting a minimum asks the parent layout for another pass, which can resize the label and
    // lead back here; leaving an equal value alone ends that loop.
    if (minimumHeight() != needed) setMinimumHeight(needed);
  }
};

// Each kind's glyph is a column of the designer's field-kind table, so a new kind brings its own.
char32_t kindIcon(FieldType type) { return screens::designerKind(type).studioGlyph; }

// The totals lines: the reference name that the "renomeado" mark and "Restaurar nome" use,
// and the switch and label of the line.
struct TotalsLine {
  QString reference;
  // Pointers to members let one row handler read and write whichever switch and label belong to
  // its line, without a branch per line.
  bool TotalsConfig::*show;
  QString TotalsConfig::*label;
};
// A line's position here is its row key in SectionBody: refreshTotals() hands out the indexes and
// the row handlers index back into this list. The order is therefore also the order on screen, and
// a new line needs just an entry here plus its two members in TotalsConfig.
const QList<TotalsLine>& totalsLines() {
  static const QList<TotalsLine> lines{
      {QStringLiteral("Soma dos Itens"), &TotalsConfig::showStockSum, &TotalsConfig::stockSumLabel},
      {QStringLiteral("Subtotal"), &TotalsConfig::showSubtotal, &TotalsConfig::subtotalLabel},
      {QStringLiteral("Taxa / Juros"), &TotalsConfig::showTax, &TotalsConfig::taxLabel},
      {QStringLiteral("Desconto"), &TotalsConfig::showDiscount, &TotalsConfig::discountLabel},
      {QStringLiteral("Total à Vista"), &TotalsConfig::showFinalCash, &TotalsConfig::finalCashLabel},
      {QStringLiteral("Total a Prazo"), &TotalsConfig::showFinalInstallment, &TotalsConfig::finalInstallmentLabel},
      {QStringLiteral("Valor Total"), &TotalsConfig::showValorTotal, &TotalsConfig::valorTotalLabel},
  };
  return lines;
}

// The document fields the structure lists: money fields stay (their eye decides their totals
// line); discounts, rates, the client's link and item tables do not.
QList<ResolvedField> listedDocumentFields(const StudioDocument& d) {
  // Ids of the relationship fields that hold stock items. A multiple relationship among them is
  // left out below because refreshStock() lists it as an item table; a single one, or one without
  // stock items, stays in the field list.
  const QSet<qint64> stockable = pdf::DocumentValues::stockableIds(d.instance());
  QList<ResolvedField> out;
  for (const ResolvedField& f : d.resolvedFields()) {
    if (f.field.type == FieldType::desconto || f.field.type == FieldType::taxa) continue;
    if (d.clientLinkField() && d.clientLinkField()->id == f.field.id) continue;
    if (f.field.type == FieldType::relacionamento && f.field.isMultiple() && stockable.contains(f.field.id)) continue;
    out << f;
  }
  return out;
}

// The item tables: one per stockable value, named by its field (or "Tabela #id").
QList<std::pair<qint64, QString>> itemTables(const EntityInstanceRow& document) {
  // The name is looked up in the embedded record type. When the type is absent or has no field
  // with that id, the row still gets a title: id 17 becomes "Tabela #17", and a value with no
  // field id counts as 0.
  QList<std::pair<qint64, QString>> out;
  for (const StockableRelationshipValue& v : document.stockableRelationshipValues) {
    const qint64 id = v.fieldId.value_or(0);
    QString name;
    if (document.customEntity)
      for (const CustomFieldRow& f : document.customEntity->customFields)
        if (f.id == id) name = f.name;
    if (name.isEmpty()) name = QStringLiteral("Tabela #") + QString::number(id);
    out.append({id, name});
  }
  return out;
}

}  // namespace

// Maps a section id to its glyph and accent. An id not listed here falls through to the settings
// glyph and the neutral accent, so an unknown section still gets a complete header.
SectionLook sectionLook(const QString& id) {
  namespace look = theme::studio;
  if (id == StudioSections::header) return {icons::kHome, look::kHeaderAccent};
  if (id == StudioSections::docInfo) return {icons::kInfo, look::kDocInfoAccent};
  if (id == StudioSections::client) return {icons::kPerson, look::kClientAccent};
  if (id == StudioSections::fields) return {icons::kEdit, look::kFieldsAccent};
  if (id == StudioSections::stockTable) return {icons::kCategory, look::kStockAccent};
  if (id == StudioSections::notes) return {icons::kEmail, look::kNotesAccent};
  if (id == StudioSections::totals) return {icons::kBarChart, look::kTotalsAccent};
  if (id == StudioSections::signatures) return {icons::kKey, look::kSignaturesAccent};
  return {icons::kSettings, look::kOtherAccent};
}

// Decides whether a section has an editor. The chevron, the header tap, the automatic opening and
// setExpanded() all ask here, so a section added to this list also needs its content in
// SectionBody, or it opens onto an empty body.
bool sectionExpands(const QString& id) {
  return id == StudioSections::fields || id == StudioSections::client || id == StudioSections::totals ||
         id == StudioSections::docInfo || id == StudioSections::stockTable || id == StudioSections::notes;
}

// ---- body ------------------------------------------------------------------------------------

SectionBody::SectionBody(const QString& sectionId, StudioState* state, QWidget* parent)
    : QWidget(parent), m_sectionId(sectionId), m_state(state) {
  m_layout = new QVBoxLayout(this);
  // Eight pixels in from the tile's outline: a field inside stands apart from it.
  m_layout->setContentsMargins(8, 0, 8, 8);
  m_layout->setSpacing(4);
  // The rows have a layout of their own, so a row's index in it equals its index in the key list
  // given to syncRows(). The message, the notes editor and the extra area sit in the outer layout
  // and don't shift that count.
  m_rowsLayout = new QVBoxLayout;
  m_rowsLayout->setSpacing(0);
  m_layout->addLayout(m_rowsLayout);
  if (sectionId == StudioSections::notes) {
    m_layout->addWidget(widgets::pixelRoleLabel(QStringLiteral("Conteúdo do bloco"), 10, QPalette::PlaceholderText, true));
    m_notes = new QPlainTextEdit;
    m_notes->setObjectName(QStringLiteral("notesEditor"));
    m_notes->setAccessibleName(QStringLiteral("Conteúdo do bloco"));
    // As wide as the tile gives it: the field's own width hint would widen the whole list past
    // its panel.
    m_notes->setSizePolicy(QSizePolicy::Ignored, m_notes->sizePolicy().verticalPolicy());
    m_notes->setPlaceholderText(QStringLiteral("Digite observações, termos ou qualquer texto livre…"));
    const int line = m_notes->fontMetrics().lineSpacing();
    // Between three and five lines of text plus 14 pixels: at a line spacing of 16 the editor is
    // 62 to 94 pixels high, and longer notes scroll inside it.
    m_notes->setMinimumHeight(3 * line + 14);
    m_notes->setMaximumHeight(5 * line + 14);
    // Filled before the signal is connected, so loading the stored text isn't reported as an edit.
    m_notes->setPlainText(state->layout()->settings().notesText);
    // Writes to the layout only when the text differs from what it already holds, which stops an
    // update that came from the layout from being sent back to it.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
      if (m_state && m_notes->toPlainText() != m_state->layout()->settings().notesText)
        m_state->layout()->setNotesText(m_notes->toPlainText());
    });
    m_layout->addWidget(m_notes);
    QLabel* hint =
        widgets::pixelRoleLabel(QStringLiteral("Posição e visibilidade controladas pela seção acima."), 10, QPalette::PlaceholderText);
    hint->setWordWrap(true);
    m_layout->addWidget(hint);
  }
  // Comes last because it fills the rows layout and the notes editor created above; a body is
  // therefore complete as soon as it is constructed.
  refresh();
}

// The label is created on first use and placed at index 0, above the rows. An empty text hides it,
// so it takes no room while there is something to list.
void SectionBody::setMessage(const QString& text) {
  if (!m_message) {
    m_message = widgets::pixelRoleLabel(QString(), 11, QPalette::PlaceholderText);
    m_message->setContentsMargins(8, 6, 8, 6);
    m_layout->insertWidget(0, m_message);
  }
  m_message->setText(text);
  m_message->setVisible(!text.isEmpty());
}

// Brings the rows in line with the keys: creates the missing ones, moves the rest to their place
// and drops those no longer wanted. Existing row widgets are reused, so a label being typed
// survives a refresh. Callers fill in the contents afterwards with setData(), relying on a row
// existing for each key they passed.
void SectionBody::syncRows(const QList<std::pair<qint64, char32_t>>& keys) {
  QSet<qint64> wanted;
  for (int i = 0; i < keys.size(); ++i) {
    const qint64 key = keys[i].first;
    wanted << key;
    FieldRow* row = m_rows.value(key);
    if (!row) {
      row = new FieldRow(keys[i].second, m_sectionId == StudioSections::totals, this);
      row->setObjectName(QStringLiteral("row_%1").arg(key));
      m_rows.insert(key, row);
      // The handlers capture the key and the section, not the row's data, and read the settings at
      // the moment of the click. A row kept through many refreshes thus acts on current values.
      const QString section = m_sectionId;
      connect(row, &FieldRow::toggled, this, [this, key, section] {
        if (!m_state) return;
        if (section == StudioSections::client) {
          m_state->layout()->toggleClientFieldVisibility(key);
        } else if (section == StudioSections::totals) {
          // The totals are copied, changed in one member and handed back whole, so the other lines
          // keep their switches and labels.
          TotalsConfig totals = m_state->layout()->settings().totals;
          const TotalsLine& line = totalsLines()[key];
          totals.*line.show = !(totals.*line.show);
          m_state->layout()->updateTotals(totals);
        } else {
          // Reached by the rows of both the fields and the stock table sections: an item table is
          // shown or hidden by its field id, like an ordinary field, and refreshStock() reads it
          // back through the same isFieldVisible().
          m_state->layout()->toggleFieldVisibility(key);
        }
      });
      connect(row, &FieldRow::renamed, this, [this, key, section](std::optional<QString> label) {
        if (!m_state) return;
        if (section == StudioSections::totals) {
          TotalsConfig totals = m_state->layout()->settings().totals;
          // No label means the name is to be restored. A totals line has no separate "unset"
          // state, so its reference name is stored: resetting key 3 writes "Desconto". For the
          // other sections the empty optional itself is passed on.
          totals.*totalsLines()[key].label = label.value_or(totalsLines()[key].reference);
          m_state->layout()->updateTotals(totals);
        } else {
          m_state->layout()->setFieldCustomLabel(key, label);
        }
      });
      connect(row, &FieldRow::tapped, this, [this, key, section] {
        if (!m_state) return;
        // A row of the fields section selects that field; a row elsewhere selects its whole
        // section. The canvas forms its block keys in the same way, so the two sides agree on what
        // is selected.
        if (section == StudioSections::fields) m_state->view()->selectBlock(section, key);
        else m_state->view()->selectBlock(section);
      });
    }
    // Only a row out of place is moved. If the keys go from 4, 9 to 9, 4, row 9 is taken out and
    // put back at 0, which leaves row 4 already at 1. Unwanted rows are pushed towards the end.
    if (m_rowsLayout->indexOf(row) != i) {
      m_rowsLayout->removeWidget(row);
      m_rowsLayout->insertWidget(i, row);
    }
  }
  for (auto it = m_rows.begin(); it != m_rows.end();) {
    if (wanted.contains(it.key())) {
      ++it;
      continue;
    }
    // Deletion waits for the event loop, since the refresh may have been started by a signal of
    // this very row. The map entry goes at once, so row() no longer finds it.
    it.value()->deleteLater();
    it = m_rows.erase(it);
  }
}

void SectionBody::refresh() {
  if (!m_state) return;
  if (m_sectionId == StudioSections::fields) refreshFields();
  else if (m_sectionId == StudioSections::client) refreshClient();
  else if (m_sectionId == StudioSections::stockTable) refreshStock();
  else if (m_sectionId == StudioSections::docInfo) refreshDates();
  else if (m_sectionId == StudioSections::totals) refreshTotals();
  else if (m_notes && !m_notes->hasFocus() && m_notes->toPlainText() != m_state->layout()->settings().notesText) {
    // Reached when the notes differ from the stored text and the editor has no focus, so text is
    // not replaced under the user's cursor. Blocking the signals keeps the replacement from being
    // taken for typing.
    const QSignalBlocker block(m_notes);
    m_notes->setPlainText(m_state->layout()->settings().notesText);
  }
}

// A row is marked selected only if both the section and the field id match, because the view keeps
// them separately. The overflow mark comes from the field ids that the canvas collected while
// measuring.
void SectionBody::refreshFields() {
  const PdfSettingsRow& st = m_state->layout()->settings();
  const StudioView& view = *m_state->view();
  const QList<ResolvedField> fields = listedDocumentFields(*m_state->document());
  QList<std::pair<qint64, char32_t>> keys;
  for (const ResolvedField& f : fields) keys.append({f.field.id, kindIcon(f.field.type)});
  syncRows(keys);
  for (const ResolvedField& f : fields)
    m_rows[f.field.id]->setData(
        {f.label, f.field.name, st.isFieldVisible(f.field.id),
         view.selectedSectionId() == StudioSections::fields && view.selectedFieldId() == f.field.id,
         view.overflowFieldIds().contains(f.field.id)});
  setMessage(fields.isEmpty() ? QStringLiteral("Nenhum campo") : QString());
  refreshRelated();
}

void SectionBody::refreshClient() {
  const PdfSettingsRow& st = m_state->layout()->settings();
  const std::optional<EntityInstanceRow>& client = m_state->document()->clientInstance();
  // Stays empty when there is no client or the client has no record type. syncRows() then removes
  // the rows of a client shown before, and the message takes their place.
  QList<CustomFieldRow> fields;
  if (client && client->customEntity) fields = client->customEntity->customFields;
  QList<std::pair<qint64, char32_t>> keys;
  for (const CustomFieldRow& f : fields) keys.append({f.id, kindIcon(f.type)});
  syncRows(keys);
  for (const CustomFieldRow& f : fields)
    m_rows[f.id]->setData({st.fieldLabel(f.id, f.name), f.name, st.visibleClientFieldIds.contains(f.id), false, false});
  setMessage(client && client->customEntity ? QString() : QStringLiteral("Sem cliente vinculado"));
}

void SectionBody::refreshStock() {
  const PdfSettingsRow& st = m_state->layout()->settings();
  const auto tables = itemTables(m_state->document()->instance());
  QList<std::pair<qint64, char32_t>> keys;
  for (const auto& t : tables) keys.append({t.first, icons::kCategory});
  syncRows(keys);
  // Overflow of item tables is recorded for the section and not per table, so when one is too tall
  // the warning appears on all the rows here.
  for (const auto& [id, name] : tables)
    m_rows[id]->setData({st.fieldLabel(id, name), name, st.isFieldVisible(id), false,
                         m_state->view()->overflowSectionIds().contains(StudioSections::stockTable)});
  setMessage(tables.isEmpty() ? QStringLiteral("Sem tabelas de itens") : QString());
}

void SectionBody::refreshTotals() {
  const TotalsConfig& totals = m_state->layout()->settings().totals;
  QList<std::pair<qint64, char32_t>> keys;
  // The keys are positions in totalsLines(), not field ids; they can't clash with field ids
  // because a body serves a single section.
  for (int i = 0; i < totalsLines().size(); ++i) keys.append({i, icons::kBarChart});
  syncRows(keys);
  for (int i = 0; i < totalsLines().size(); ++i) {
    const TotalsLine& line = totalsLines()[i];
    m_rows[i]->setData({totals.*line.label, line.reference, totals.*line.show, false, false});
  }
}

// Dates and related records share this one slot, which works because a body belongs to one section
// and so uses at most one of them.
void SectionBody::dropExtra() {
  if (!m_extra) return;
  m_extra->hide();  // gives its room back now; deleted once the click that led here is done
  m_extra->deleteLater();
  m_extra = nullptr;
}

void SectionBody::refreshDates() {
  const QList<CustomFieldRow>& dateFields = m_state->document()->dateFields();
  dropExtra();
  m_extra = new QWidget(this);
  auto* layout = new QVBoxLayout(m_extra);
  layout->setContentsMargins(8, 4, 8, 4);
  setMessage(dateFields.isEmpty() ? QStringLiteral("Sem campos de data") : QString());
  if (!dateFields.isEmpty())
    layout->addWidget(widgets::pixelRoleLabel(QStringLiteral("Datas no cabeçalho (máx. 3)"), 10, QPalette::PlaceholderText, true));
  // Rebuilt on each refresh because one choice affects the other switches. With three dates
  // chosen, a fourth switch is disabled while the three stay enabled, so one can be turned off to
  // make room.
  const QList<qint64>& chosen = m_state->layout()->settings().headerDateFieldIds;
  for (const CustomFieldRow& f : dateFields) {
    auto* row = new QHBoxLayout;
    row->addWidget(widgets::pixelRoleLabel(f.name, 11, QPalette::WindowText), 1);
    auto* toggle = new widgets::Switch;
    toggle->setObjectName(QStringLiteral("date_%1").arg(f.id));
    toggle->setAccessibleName(f.name);
    toggle->setChecked(chosen.contains(f.id));
    toggle->setEnabled(chosen.contains(f.id) || chosen.size() < 3);
    const qint64 id = f.id;
    connect(toggle, &QAbstractButton::clicked, this, [this, id] {
      if (m_state) m_state->layout()->toggleHeaderDateField(id);
    });
    row->addWidget(toggle);
    layout->addLayout(row);
  }
  m_layout->addWidget(m_extra);
}

void SectionBody::refreshRelated() {
  const QList<RelatedItemData>& relatedItems = m_state->document()->relatedItems();
  // Dropped before the empty check, so an area left from earlier data also disappears when no
  // related records remain.
  dropExtra();
  if (relatedItems.isEmpty()) return;
  m_extra = new QWidget(this);
  auto* layout = new QVBoxLayout(m_extra);
  layout->setContentsMargins(6, 8, 6, 4);
  layout->setSpacing(4);
  QLabel* band = widgets::pixelRoleLabel(QStringLiteral("DADOS DE OUTROS RELACIONAMENTOS"), 9, QPalette::PlaceholderText, true);
  band->setWordWrap(true);
  const auto& c = studio::look(this);
  band->setStyleSheet(QStringLiteral("background: %1; padding: 4px 6px; border-radius: 4px;").arg(c.band.name()));
  layout->addWidget(band);
  for (const RelatedItemData& item : relatedItems) {
    const qint64 fieldId = item.field.id;
    const QList<qint64> chosen = m_state->layout()->relatedSelections().value(fieldId);
    int n = 0;
    // Counts the chosen ids that the record still has, not the length of the selection. With 4, 9
    // and 12 chosen and fields 4, 9 and 15 present, the header reads "2 de 3 campo(s) visíveis".
    for (const CustomFieldRow& f : item.fields)
      if (chosen.contains(f.id)) ++n;
    const int total = int(item.fields.size());
    auto* head = new QToolButton;
    head->setObjectName(QStringLiteral("related_%1").arg(fieldId));
    head->setToolButtonStyle(Qt::ToolButtonTextOnly);
    head->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    head->setStyleSheet(
        QStringLiteral("QToolButton { text-align: left; border: 1px solid %1; border-radius: 8px;"
                       " padding: 6px; background: %2; color: %3; }")
            .arg(c.tileBorder.name(), c.tileFill.name(), c.text.name()));
    const QString title = item.instance.customEntity ? item.instance.customEntity->name : item.field.name;
    head->setText(title + QLatin1Char('\n') +
                  (n > 0 ? QStringLiteral("%1 de %2 campo(s) visíveis").arg(n).arg(total)
                         : QStringLiteral("Nenhum campo visível")));
    connect(head, &QToolButton::clicked, this, [this, fieldId] {
      // The open state is kept in the body by field id, outside the area being rebuilt, so a group
      // stays open when a later refresh replaces its widgets. The rebuild also discards the button
      // being clicked, which dropExtra() allows for by deferring the deletion.
      m_relatedOpen[fieldId] = !m_relatedOpen.value(fieldId);
      refreshRelated();
    });
    layout->addWidget(head);
    if (!m_relatedOpen.value(fieldId)) continue;
    auto* actions = new QHBoxLayout;
    actions->addWidget(widgets::pixelRoleLabel(QStringLiteral("Campos disponíveis:"), 10, QPalette::PlaceholderText), 1);
    const bool all = n == total;
    auto* bulk = new QToolButton;
    bulk->setText(all ? QStringLiteral("Ocultar todos") : QStringLiteral("Mostrar todos"));
    QList<qint64> ids;
    for (const CustomFieldRow& f : item.fields) ids << f.id;
    // The ids and the direction are fixed when the button is built. Should a toggle cause a
    // rebuild midway, the remaining calls still go the same way instead of flipping with the
    // changing count.
    connect(bulk, &QToolButton::clicked, this, [this, fieldId, ids, all] {
      if (!m_state) return;
      for (qint64 id : ids) m_state->layout()->toggleRelatedField(fieldId, id, !all);
    });
    actions->addWidget(bulk);
    layout->addLayout(actions);
    for (const CustomFieldRow& f : item.fields) {
      const bool on = chosen.contains(f.id);
      auto* row = new QHBoxLayout;
      row->setContentsMargins(6, 0, 0, 0);
      row->addWidget(widgets::pixelRoleLabel(f.name, 11, on ? QPalette::WindowText : QPalette::PlaceholderText), 1);
      QToolButton* eye = studio::glyphButton(on ? icons::kVisibility : icons::kVisibilityOff, f.name, 14);
      studio::setGlyph(eye, on ? icons::kVisibility : icons::kVisibilityOff, on ? c.text : c.mutedText);
      const qint64 sub = f.id;
      connect(eye, &QToolButton::clicked, this, [this, fieldId, sub, on] {
        if (m_state) m_state->layout()->toggleRelatedField(fieldId, sub, !on);
      });
      row->addWidget(eye);
      layout->addLayout(row);
    }
  }
  m_layout->addWidget(m_extra);
}

// ---- tile ------------------------------------------------------------------------------------

SectionTile::SectionTile(const QString& sectionId, StudioState* state, StudioLeftPanel* panel)
    : QWidget(panel), m_sectionId(sectionId), m_state(state), m_panel(panel) {
  setObjectName(QStringLiteral("tile_") + sectionId);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  m_header = new QWidget;
  m_header->setCursor(Qt::PointingHandCursor);
  // The filter turns a left release anywhere on the header's own surface into a tap; the one on
  // the handle below takes the drag first, so dragging doesn't open the tile.
  m_header->installEventFilter(this);
  // Enter, Space and the accessible press act as a tap on the header.
  m_header->setAccessibleName(StudioSections::label(sectionId));
  widgets::makePressable(m_header, [this] { headerTapped(); });
  auto* row = new QHBoxLayout(m_header);
  row->setContentsMargins(6, 8, 8, 8);
  row->setSpacing(6);
  m_handle = widgets::pixelRoleLabel(QStringLiteral("⠿"), 16, QPalette::PlaceholderText);
  m_handle->setCursor(Qt::OpenHandCursor);
  m_handle->setToolTip(QStringLiteral("Arraste para reordenar"));
  m_handle->installEventFilter(this);
  const SectionLook look = sectionLook(sectionId);
  auto* icon = new QLabel(theme::iconText(look.icon));
  icon->setFont(theme::iconFont(12));
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(24, 24);
  const bool dark = AppTheme::current(panel).isDark();
  icon->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px;")
                          .arg(theme::studio::sectionGlyph(look.accent, dark).name(),
                               theme::studio::sectionTint(look.accent).name(QColor::HexArgb)));
  // A title longer than the column wraps rather than losing its end.
  m_title = new WrappedTitle(StudioSections::label(sectionId));
  m_warn = new QLabel(theme::iconText(icons::kWarning));
  m_warn->setFont(theme::iconFont(14));
  m_warn->setStyleSheet(QStringLiteral("color: %1;").arg(studio::look(panel).warning.name()));
  m_warn->setToolTip(QStringLiteral("Conteúdo não cabe em uma página"));
  m_eye = studio::glyphButton(icons::kVisibility, QStringLiteral("Mostrar ou ocultar a seção"), 15);
  connect(m_eye, &QToolButton::clicked, this, [this] {
    if (m_state) m_state->layout()->toggleSectionVisibility(m_sectionId);
  });
  m_chevron = widgets::pixelRoleLabel(QStringLiteral("▾"), 14, QPalette::PlaceholderText);
  row->addWidget(m_handle);
  row->addWidget(icon);
  row->addWidget(m_title, 1);
  row->addWidget(m_warn);
  row->addWidget(m_eye);
  row->addWidget(m_chevron);
  widgets::nameByRow(m_header, m_title->text());
  // The stock table has no eye for the whole section: its tables are shown or hidden one by one in
  // its body.
  m_eye->setVisible(sectionId != StudioSections::stockTable);
  m_chevron->setVisible(sectionExpands(sectionId));
  layout->addWidget(m_header);
}

// The body is built on the first opening and afterwards just hidden, so its rows and the open
// related groups are still there when the tile opens again. Sections without an editor ignore the
// call.
void SectionTile::setExpanded(bool expanded) {
  if (!sectionExpands(m_sectionId)) return;
  m_expanded = expanded;
  if (expanded && !m_body) {
    m_body = new SectionBody(m_sectionId, m_state, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_body);
  }
  if (m_body) m_body->setVisible(expanded);
  m_chevron->setText(expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
  update();
}

void SectionTile::refresh(const SectionConfig& config, int index) {
  if (!m_state) return;
  const StudioView& s = *m_state->view();
  // Remembered for the handle: a drag starts from this position, so the panel has to refresh the
  // tiles after a reorder.
  m_index = index;
  const bool visible = config.visible || m_sectionId == StudioSections::stockTable;
  const auto& c = studio::look(this);
  QPalette palette = m_title->palette();
  palette.setColor(QPalette::WindowText, visible ? c.text : c.mutedText);
  m_title->setPalette(palette);
  studio::setGlyph(m_eye, config.visible ? icons::kVisibility : icons::kVisibilityOff,
                   config.visible ? c.text : c.mutedText);
  // Overflow in the fields section is recorded by field id and not under the section's own id, so
  // its tile has to look at both sets.
  m_warn->setVisible(s.overflowSectionIds().contains(m_sectionId) ||
                     (m_sectionId == StudioSections::fields && !s.overflowFieldIds().isEmpty()));
  m_selected = s.selectedSectionId() == m_sectionId;
  // Opens each time its section becomes selected (from the page too); closing it by hand
  // while it stays selected keeps it closed.
  if (m_selected && sectionExpands(m_sectionId) && m_autoOpened != m_sectionId) {
    m_autoOpened = m_sectionId;
    if (!m_expanded) {
      // The opening is put off to the next turn of the event loop, so a body isn't built in the
      // middle of a refresh. The tile may have been opened in the meantime, hence the second look
      // at m_expanded.
      QPointer<SectionTile> self(this);
      QTimer::singleShot(0, this, [self] {
        if (self && !self->m_expanded) self->setExpanded(true);
      });
    }
  } else if (!m_selected && m_autoOpened == m_sectionId) {
    // Forgetting the mark on deselection is what lets the next selection open the tile again.
    m_autoOpened.reset();
  }
  if (m_body) m_body->refresh();
  update();
}

void SectionTile::headerTapped() {
  if (!m_state) return;
  if (m_state->view()->selectedSectionId() != m_sectionId) {
    // Selecting can bring on a refresh() that sees a newly selected section and opens it. With the
    // mark already set, it leaves the tile alone, so a tap that closes an open, unselected tile
    // isn't undone.
    m_autoOpened = m_sectionId;  // the tap itself decides the open state below
    m_state->view()->selectBlock(m_sectionId);
  }
  if (sectionExpands(m_sectionId)) setExpanded(!m_expanded);
}

// The uses of mouse below come after a check for a mouse event type, so the pointer is set there.
// Returning true ends the handling of the event: the press, move and release of a drag stay with
// the handle and don't reach the header as a tap.
bool SectionTile::eventFilter(QObject* watched, QEvent* event) {
  auto* mouse = dynamic_cast<QMouseEvent*>(event);  // null for events that are not the mouse's
  if (watched == m_handle) {
    if (event->type() == QEvent::MouseButtonPress) {
      m_panel->beginDrag(m_index);
      return true;
    }
    if (event->type() == QEvent::MouseMove) {
      m_panel->dragTo(mouse->globalPosition().toPoint());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      m_panel->endDrag(mouse->globalPosition().toPoint());
      return true;
    }
  }
  if (watched == m_header && event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
    headerTapped();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void SectionTile::enterEvent(QEnterEvent*) {
  m_hovered = true;
  update();
}

void SectionTile::leaveEvent(QEvent*) {
  m_hovered = false;
  update();
}

void SectionTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset is half the widest pen, 1.5 pixels, so the outline of a selected tile falls inside
  // the widget and isn't clipped at its edges.
  const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  QPainterPath path;
  path.addRoundedRect(r, 14, 14);
  const auto& c = studio::look(this);
  p.fillPath(path, m_selected ? c.tileSelectedFill : c.tileFill);
  // Later tests override earlier ones: selected wins over hovered, hovered over open, and open
  // over the plain border.
  QColor border = c.tileBorder;
  if (m_expanded) border = c.tileOpenBorder;
  if (m_hovered) border = AppTheme::withOpacity(c.accent, 0.3);
  if (m_selected) border = c.accent;
  p.setPen(QPen(border, m_selected ? 1.5 : 1.0));
  p.drawPath(path);
}

}  // namespace brivanta
