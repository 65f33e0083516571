/*
 * Shows a kit's components as a table with a header, a total and two chips, and turns clicks and
 * typing into calls on KitCompositionState. The state's signals lead back to rebuild, which throws
 * the old table away, makes new rows through buildRow and lets refreshFigures fill in the amounts.
 * The lists of fields and subtotal labels follow the order of the components, so a row's index
 * serves for all of them. Choosing a component and converting a quantity wait on dialogs, after
 * which the widget checks that it still exists.
 */
#include "widgets/pricing/kit_composition_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "support/unit_converter.h"
#include "theme/app_fonts.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/pricing/kit_item_picker.h"
#include "widgets/pricing/measure_converter.h"
#include "widgets/pricing/pricing_icons.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/number_field.h"
#include "widgets/spinner.h"
#include "utils/number_input.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::IconButton;

namespace {

// A column's width: at least `least`, and room for the widest of `texts` whole.
int fitWidth(int least, const QStringList& texts, int weight) {
  // Each text gets 8 pixels of slack: with a least width of 80, a text of 70 pixels needs 78 and
  // the column stays at 80, while one of 90 widens it to 98.
  const QFontMetrics metrics(labelFont(12, weight));
  int widest = least;
  for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text) + 8);
  return widest;
}

// A width of 0 sets no fixed width, which lets the name column take the stretch its layout gives
// it.
QLabel* cell(const QString& text, int width, Qt::Alignment align, QWidget* parent, int weight = 400) {
  auto* label = makeLabel(text, parent, 12, weight);
  if (width > 0) label->setFixedWidth(width);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

KitCompositionWidget::KitCompositionWidget(KitCompositionState* state, QWidget* parent)
    : QFrame(parent), m_state(state) {
  state->setParent(this);
  const auto& s = AppTheme::current(parent).scheme;
  setOutlined(this, u"kitComposition"_s, s.outlineVariant);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(6);

  auto* header = new QHBoxLayout;
  header->addWidget(theme::decorativeIcon(icons::kPackage, 18, this));
  header->addWidget(makeLabel(u"Componentes do Kit"_s, this, 14, 600));
  header->addStretch(1);
  m_chip = makeLabel(QString(), this, 12, 600);
  m_chip->setObjectName(u"availabilityChip"_s);
  header->addWidget(m_chip);
  m_valueChip = makeLabel(QString(), this, 12, 600);
  m_valueChip->setObjectName(u"valueChip"_s);
  setChipStyle(m_valueChip, s.onSecondaryContainer, s.secondaryContainer);
  header->addWidget(m_valueChip);
  m_refreshAll = new IconButton(icons::kRefresh, this, 18);
  m_refreshAll->setToolTip(u"Atualizar estoques e valores dos componentes"_s);
  connect(m_refreshAll, &QAbstractButton::clicked, this, [this] { m_state->refreshAll(); });
  header->addWidget(m_refreshAll);
  column->addLayout(header);

  // A lasting slot between the header and the add button, so that a rebuilt table returns to the
  // same place.
  m_bodyHost = new QVBoxLayout;
  m_bodyHost->setSpacing(0);
  column->addLayout(m_bodyHost);

  m_add = new widgets::AppButton(u"Adicionar componente"_s, widgets::AppButton::Variant::Outlined, this);
  m_add->setIcon(icons::kAdd);
  connect(m_add, &QAbstractButton::clicked, this, [this] { openSelectionDialog(); });
  column->addWidget(m_add);

  connect(state, &KitCompositionState::changed, this, &KitCompositionWidget::rebuild);
  // A typed quantity may change the row's status colours: redraw, then give the field back
  // its focus and caret.
  connect(state, &KitCompositionState::figuresChanged, this, [this] {
    // Both values are set by the textChanged handler in buildRow, which calls updateQuantity
    // directly. This code therefore runs inside that call, before the handler sets m_editing back
    // to -1.
    const int index = m_editing;
    const int cursor = m_editingCursor;
    rebuild();
    // The field found here is the new one at the same position, since rebuild has refilled
    // m_fields.
    if (index >= 0 && index < m_fields.size()) {
      m_fields[index]->setFocus();
      m_fields[index]->setCursorPosition(cursor);
    }
  });
  rebuild();
  // The components' records are read after the view is up, as one request.
  QMetaObject::invokeMethod(
      state, [state] { state->loadAll(); }, Qt::QueuedConnection);
}

void KitCompositionWidget::rebuild() {
  const auto& s = AppTheme::current(this).scheme;
  // Deletion is deferred because rebuild often runs inside a signal from a child of the old table,
  // such as a remove button's click or a field's textChanged. Deleting at once would destroy the
  // sender while it is still in use.
  if (m_body) m_body->deleteLater();
  // The old labels and fields are about to go, so the pointers to them are dropped before new rows
  // are added.
  m_fields.clear();
  m_subtotals.clear();
  // Stays null when there are no components, which refreshFigures tests for.
  m_total = nullptr;
  m_body = new QWidget(this);
  auto* column = new QVBoxLayout(m_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const int count = int(m_state->components().size());
  // The figures' columns widen to their longest figure, so none is cut.
  QStringList values, subtotals;
  // A component without a captured cost is measured as zero, the same reading that the rows and
  // subtotals use.
  for (const KitComponent& c : m_state->components()) {
    values << currencyText(c.capturedCost.value_or(money::Money()).cents());
    subtotals << currencyText(c.capturedCost.value_or(money::Money()).times(neededQuantity(c)).cents());
  }
  // The inner call measures the figures and the outer one the heading in its bolder weight, with
  // the first result as its minimum. If the figures need 95 and the heading 78, the column is 95
  // wide. Both widths must be set before buildRow, which uses them for its cells.
  m_valueWidth = fitWidth(fitWidth(80, values, 400), {u"VL. VENDA"_s}, 700);
  m_subtotalWidth = fitWidth(fitWidth(72, subtotals, 600), {u"SUBTOTAL"_s}, 700);
  if (count == 0) {
    column->addWidget(
        makeEmptyState(icons::kPackage, u"Nenhum componente adicionado."_s, s.onSurfaceVariant, true, m_body));
  } else {
    auto* head = new QWidget(m_body);
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(6, 6, 6, 6);
    h->addWidget(cell(u"COMPONENTE"_s, 0, Qt::AlignLeft, head, 700), 1);
    h->addWidget(cell(u"NECESSÁRIO"_s, 110, Qt::AlignHCenter, head, 700));
    h->addWidget(cell(u"ESTOQUE"_s, 80, Qt::AlignHCenter, head, 700));
    h->addWidget(cell(u"VL. VENDA"_s, m_valueWidth, Qt::AlignHCenter, head, 700));
    h->addWidget(cell(u"SUBTOTAL"_s, m_subtotalWidth, Qt::AlignRight, head, 700));
    // Matches the fixed width of the button box in buildRow, so the headings stand over their
    // columns.
    h->addSpacing(72);
    head->setStyleSheet(u"background: %1;"_s.arg(s.surfaceContainerHigh.name()));
    column->addWidget(head);
    for (int i = 0; i < count; ++i) {
      if (i > 0) column->addWidget(makeDivider(m_body, s.outlineVariant));
      // Rows must be built in ascending order, because buildRow appends to m_fields and
      // m_subtotals and the position there is later taken as the row index.
      column->addWidget(buildRow(i, m_body));
    }
    auto* totalRow = new QWidget(m_body);
    auto* t = new QHBoxLayout(totalRow);
    t->setContentsMargins(6, 8, 6, 4);
    t->addWidget(makeLabel(u"Valor de venda do kit"_s, totalRow, 13, 600));
    t->addStretch(1);
    m_total = makeLabel(QString(), totalRow, 14, 700, true);
    m_total->setObjectName(u"kitTotal"_s);
    t->addWidget(m_total);
    column->addWidget(totalRow);
  }
  m_bodyHost->addWidget(m_body);
  refreshFigures();
}

// The handlers connected here capture the row's position. That holds because adding or removing a
// component emits changed, which replaces the rows and their handlers.
QWidget* KitCompositionWidget::buildRow(int index, QWidget* parent) {
  const auto& s = AppTheme::current(this).scheme;
  const KitComponent& component = m_state->components().at(index);
  const auto info = m_state->info(index);
  const bool missing = m_state->isMissing(index);
  auto* line = new QWidget(parent);
  line->setObjectName(u"kitRow"_s);
  line->setMinimumHeight(52);
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(6, 4, 6, 4);

  // True for a record that is not known, so missing rows are tested for separately below.
  const bool enough = m_state->rowHasEnoughStock(index);
  const QColor shortText = theme::legibleOn(QColor(kShortColour), AppTheme::current(this));
  // Text in a status colour takes its tone that reads on the theme's surfaces (the fixed teal
  // and wine read on light ones only); the tint under it keeps the colour.
  const QColor statusColour = theme::legibleOn(info && info->isService ? QColor(kServiceColour)
                                               : enough                ? QColor(kEnoughColour)
                                                                       : QColor(kShortColour),
                                               AppTheme::current(this));
  // The selector names the row itself, which keeps the tint from spreading to the child widgets.
  if (!enough)
    line->setStyleSheet(
        u"#kitRow { background: %1; }"_s.arg(AppTheme::withOpacity(kShortColour, 0.05).name(QColor::HexArgb)));

  auto* nameBox = new QHBoxLayout;
  if (info && info->isService) {
    auto* icon = theme::decorativeIcon(icons::kService, 16, line);
    setTextColour(icon, QColor(kServiceColour));
    nameBox->addWidget(icon);
  } else if ((info && !enough) || missing) {
    auto* icon = theme::decorativeIcon(icons::kWarning, 16, line);
    setTextColour(icon, shortText);
    nameBox->addWidget(icon);
  }
  QString name;
  // A missing component that was read earlier still has its cached name; one that was never read
  // shows its id, for example "Registro #42".
  if (info) name = info->name;
  else name = u"Registro #%1"_s.arg(component.instanceId.value_or(0));
  auto* nameLabel = makeLabel(name, line, 13, 500);
  nameLabel->setObjectName(u"componentName"_s);
  nameLabel->setWordWrap(true);
  // Limits a wrapped name to about two lines, so that a long one does not stretch the row.
  nameLabel->setMaximumHeight(nameLabel->fontMetrics().lineSpacing() * 2 + 2);
  if (!enough || missing) setTextColour(nameLabel, shortText);
  auto* nameColumn = new QVBoxLayout;
  nameColumn->setSpacing(0);
  nameColumn->addWidget(nameLabel);
  // Tells three cases apart: a missing record and a failed read get a note, while an unread record
  // during loading gets the spinner below.
  if (missing || (!info && !m_state->isLoading())) {
    // The record is gone (or could not be read): the row stays so it can be removed.
    auto* note = makeLabel(missing ? u"Registro não encontrado"_s : u"Não foi possível carregar"_s, line, 11);
    note->setObjectName(u"componentNote"_s);
    setTextColour(note, shortText);
    nameColumn->addWidget(note);
  }
  nameBox->addLayout(nameColumn, 1);
  if (!info && !missing && m_state->isLoading()) nameBox->addWidget(new widgets::Spinner(line, 16));
  row->addLayout(nameBox, 1);

  auto* needed = new QWidget(line);
  needed->setFixedWidth(110);
  auto* n = new QHBoxLayout(needed);
  n->setContentsMargins(0, 0, 0, 0);
  n->setSpacing(2);
  auto* field = new QLineEdit(m_state->quantityTexts().at(index), needed);
  field->setObjectName(u"quantityField"_s);
  field->setAlignment(Qt::AlignCenter);
  widgets::NumberField::attach(field, numbers::Kind::Quantity);
  // Any set text counts, typed or set by assistive technology.
  connect(field, &QLineEdit::textChanged, this, [this, index, field](const QString& text) {
    // Text equal to the stored one is no change, and a position past the end belongs to a row that
    // has since gone.
    if (index >= m_state->quantityTexts().size() || m_state->quantityTexts().at(index) == text) return;
    m_editing = index;
    // The caret is read before updateQuantity, whose signal replaces this field with a new one.
    m_editingCursor = field->cursorPosition();
    m_state->updateQuantity(index, text);
    // Cleared so that a later figures signal from elsewhere does not move the focus to this row.
    m_editing = -1;
  });
  n->addWidget(field, 1);
  if (m_state->canConvert(index)) {
    auto* convert = new IconButton(icons::kRuler, needed, 16);
    convert->setToolTip(u"Calculadora de medida"_s);
    connect(convert, &QAbstractButton::clicked, this, [this, index] { showQtyConverter(index); });
    n->addWidget(convert);
  } else {
    // Takes the place of the converter button, so the field does not spread over the full column.
    n->addSpacing(28);
  }
  m_fields.append(field);
  row->addWidget(needed);

  QWidget* stock;
  if (info && info->isService) {
    stock = theme::decorativeIcon(icons::kService, 16, line);
    setTextColour(stock, QColor(kServiceColour));
    stock->setFixedWidth(80);
    static_cast<QLabel*>(stock)->setAlignment(Qt::AlignCenter);
  } else {
    // An unknown stock shows a dash, so it cannot be mistaken for a stock of zero.
    auto* label =
        cell(info ? numbers::formatQuantity(info->stock) : u"—"_s, 80, Qt::AlignHCenter, line, 600);
    setChipStyle(label, statusColour, AppTheme::withOpacity(statusColour, 0.12), 6, u"0"_s);
    stock = label;
  }
  row->addWidget(stock);
  row->addWidget(cell(currencyText(component.capturedCost.value_or(money::Money()).cents()), m_valueWidth, Qt::AlignHCenter, line));
  // Left empty here; refreshFigures writes the amount at the end of rebuild.
  auto* subtotal = cell(QString(), m_subtotalWidth, Qt::AlignRight, line, 600);
  subtotal->setObjectName(u"subtotal"_s);
  m_subtotals.append(subtotal);
  row->addWidget(subtotal);

  auto* buttons = new QWidget(line);
  buttons->setFixedWidth(72);
  auto* b = new QHBoxLayout(buttons);
  b->setContentsMargins(0, 0, 0, 0);
  b->setSpacing(0);
  auto* refresh = new IconButton(icons::kRefresh, buttons, 16);
  refresh->setToolTip(u"Atualizar estoque e valor de venda"_s);
  // The task is not awaited: the click returns at once and the row is redrawn when the state emits
  // changed.
  connect(refresh, &QAbstractButton::clicked, this, [this, index] { m_state->refreshRow(index); });
  auto* remove = new IconButton(icons::kDelete, buttons, 16);
  remove->setToolTip(u"Remover componente"_s);
  remove->setColor(s.error);
  connect(remove, &QAbstractButton::clicked, this, [this, index] { m_state->remove(index); });
  b->addWidget(refresh);
  b->addWidget(remove);
  row->addWidget(buttons);
  return line;
}

// Relies on rebuild having just made the labels, and sets the chips, subtotals and total from the
// state without creating rows.
void KitCompositionWidget::refreshFigures() {
  const auto& components = m_state->components();
  const bool any = !components.isEmpty();
  m_chip->setVisible(any);
  if (any) {
    const auto quantity = m_state->kitQuantity();
    // A count of 0 warns, but a count not known yet does not: the chip then shows its calculating
    // text in the normal colour.
    const bool warn = m_state->anyMissing() || (quantity && *quantity == 0);
    const QColor colour = theme::legibleOn(QColor(warn ? kShortColour : kEnoughColour), AppTheme::current(this));
    // The chip mixes an icon in the icon font with plain text through markup, so the text part is
    // escaped.
    m_chip->setText(u"<span style=\"font-family:'%1'\">%2</span> %3"_s.arg(
        QString::fromLatin1(theme::kIconFamily), theme::iconText(warn ? icons::kWarning : icons::kCheck),
        m_state->chipText().toHtmlEscaped()));
    setChipStyle(m_chip, colour, AppTheme::withOpacity(colour, 0.12));
  }
  m_valueChip->setText(u"Venda: "_s + money::formatCurrency(m_state->value()));
  // Works from the captured cost and not the record's current value: 1250 cents with 3 needed
  // gives 3750 cents.
  for (int i = 0; i < m_subtotals.size() && i < components.size(); ++i)
    m_subtotals[i]->setText(currencyText(
        components.at(i).capturedCost.value_or(money::Money()).times(neededQuantity(components.at(i))).cents()));
  if (m_total) m_total->setText(money::formatCurrency(m_state->value()));
}

QCoro::Task<void> KitCompositionWidget::openSelectionDialog() {
  QPointer<KitCompositionWidget> self(this);
  const auto excludedIds = m_state->excludedIds();
  const auto workspaceId = m_state->workspaceId();
  const auto service = m_state->service();
  const auto picked = co_await showKitItemPicker(this, excludedIds, workspaceId, service);
  // The widget may have been destroyed while the dialog was open, so self is tested before m_state
  // is used; an empty result means nothing was chosen.
  if (!self || !picked) co_return;
  m_state->addComponent(*picked);
}

QCoro::Task<void> KitCompositionWidget::showQtyConverter(int index) {
  const auto info = m_state->info(index);
  // A known info also proves that the index is in range, which the at() calls below depend on.
  if (!info || !info->unit) co_return;
  const auto id = m_state->components().at(index).instanceId;
  QPointer<KitCompositionWidget> self(this);
  const auto quantity = neededQuantity(m_state->components().at(index));
  const auto result = co_await showMeasureConverterDialog(this, info->unit, quantity);
  if (!self || !result) co_return;
  // The row may have moved or gone while the dialog was open. If another component now stands at
  // this position, the result is dropped, so it cannot change the wrong quantity.
  if (index < m_state->components().size() && m_state->components().at(index).instanceId == id)
    m_state->applyConverted(index, *result);
}

}  // namespace brivanta::pricing
