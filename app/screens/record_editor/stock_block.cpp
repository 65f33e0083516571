/*
 * Builds the stock and price part of the record form and keeps its figures in step. The inputs
 * write to the RecordFormModel, whose change signals run handleStockCalculation(), which writes a
 * computed price or margin back, and refresh(), which redraws the block from the model. The kit
 * and fees widgets report through onKitChanged() and onFeesChanged(), which store the result in
 * the model first. m_calculating keeps a calculation from answering its own writes. The sections
 * have to be built before the model's signals are connected, since both methods use the inputs
 * directly.
 */
#include "screens/record_editor/stock_block.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "models/json_read.h"
#include "screens/record_editor/form_inputs.h"
#include "screens/record_editor/money_line_edit.h"
#include "screens/record_editor/neighbour_inputs.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"
#include "theme/icons.h"
#include "utils/money.h"
#include "widgets/app_button.h"
#include "widgets/captions.h"
#include "widgets/dialog_host.h"
#include "widgets/snack_bar.h"
#include "widgets/toggles.h"
#include "utils/number_input.h"
#include "theme/screen_colors.h"

namespace brivanta::record_editor {

using theme::AppTheme;
using widgets::AppButton;

namespace {

const QColor kPositive = QColor::fromRgba(theme::kConfirmColor);
const QColor kNegative = QColor::fromRgba(theme::kAuthErrorColor);

// A section of the block: a rounded outline in the theme's rule colour.
class OutlinedCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the stroke inside the
  // widget: on a card 200 wide the path runs from 0.5 to 199.5 and the line covers 0 to 200
  // without being clipped.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::current(this).scheme.outlineVariant, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// Read-only blocks typing, not setText(), so a dimmed field can still be given a kit's cost or a
// computed price. Coming back from dimmed clears the input's own style sheet entirely, so a sheet
// set on it elsewhere would be lost.
void setDimmed(QLineEdit* edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  // Dimmed in the theme's own tones: a darkened fill and muted text would not read on a dark field.
  const theme::ColorScheme& s = theme::AppTheme::current(edit).scheme;
  edit->setStyleSheet(readOnly ? QStringLiteral("background: %1; color: %2;")
                                     .arg(theme::AppTheme::withOpacity(s.onSurface, 0.06).name(QColor::HexArgb),
                                          s.onSurfaceVariant.name())
                               : QString());
}

}  // namespace

// Returns the card and, through `body`, the layout below its header and rule, which the build
// methods fill. Widgets they create with `this` as parent move under the card once their layout
// joins it; findChild() on the block still reaches them because it searches recursively.
QWidget* StockBlock::card(const QString& title, char32_t icon, const QColor& iconColor, QVBoxLayout** body) {
  const auto& scheme = AppTheme::current(this).scheme;
  // Painted, not styled: a sheet on the card would give every control in it (the unit
  // drop-down) the sheet's style instead of the app's.
  auto* card = new OutlinedCard(this);
  card->setObjectName(QStringLiteral("stockCard"));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(14, 10, 14, 12);
  layout->setSpacing(8);
  auto* header = new QHBoxLayout;
  auto* glyph = theme::decorativeIcon(icon, 18, card);
  glyph->setStyleSheet(QStringLiteral("color: %1;").arg(iconColor.name()));
  header->addWidget(glyph);
  auto* label = new QLabel(title, card);
  label->setFont(AppTheme::textTheme().titleSmall.withWeight(600).font());
  // The title in the icon's colour where it reads as text (the light theme's grey secondary
  // does not), else its tone that does.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::legibleOn(iconColor, AppTheme::current(this)).name()));
  header->addWidget(label, 1);
  layout->addLayout(header);
  auto* line = new QFrame(card);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.outlineVariant.name(QColor::HexArgb)));
  layout->addWidget(line);
  *body = layout;
  return card;
}

// Sections are added in the order they appear on screen, and `body` points at the newest card's
// layout when the matching build method fills it. `state` must be valid here, as the constructor
// and the build methods use it unchecked; the slots that run later test m_state first.
StockBlock::StockBlock(RecordInstanceScreenState* state, QWidget* parent) : QWidget(parent), m_state(state) {
  setObjectName(QStringLiteral("stockBlock"));
  RecordFormModel* form = state->form();
  const RecordTypeInfo& info = state->info();
  const auto& scheme = AppTheme::current(parent).scheme;
  const bool service = info.type.isService;
  // Goes into the object names of the kit and fees widgets: record 42 gives "kit_42" and
  // "fees_42", and with no record selected they are "kit_new" and "fees_new".
  const QString recordKey =
      state->selectedInstance() ? QString::number(state->selectedInstance()->id) : QStringLiteral("new");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addLayout(buildHeader(service));

  QVBoxLayout* body = nullptr;
  // A service gets no availability card and so no quantity input, which is why refresh() tests
  // m_quantity before using it.
  if (!service) {
    column->addWidget(card(QStringLiteral("Disponibilidade"), theme::icons::kPackage, scheme.primary, &body));
    buildAvailability(body);
  }
  column->addWidget(card(QStringLiteral("Precificação"), theme::icons::kMoney, scheme.primary, &body));
  buildKit(body, recordKey);
  buildMarginSwitch(body);
  buildPrices(body);
  if (!info.workspaceId().isEmpty()) {
    column->addWidget(card(QStringLiteral("Taxas sobre Venda"), theme::icons::kPercent, scheme.secondary, &body));
    buildFees(body, recordKey);
  }

  // When a typed margin makes handleStockCalculation() write a new sale price, this slot runs for
  // kSaleKey while the guard is up. The nested calculation is turned away, but the new price still
  // reaches the fees view and the display. m_feesView is tested because a type without a workspace
  // id has no fees card.
  connect(form, &RecordFormModel::amountChanged, this, [this](qint64 key) {
    if (key == kCostKey) handleStockCalculation();
    if (key == kSaleKey) {
      handleStockCalculation();
      if (m_feesView && m_state) setAppliedFeesBasePrice(m_feesView, m_state->form()->amount(kSaleKey));
    }
    if (key == kCostKey || key == kSaleKey) refresh();
  });
  // Quantity takes no part in the pricing, so a change to it goes straight to refresh(), which
  // works out the stock value again. A margin change needs both steps.
  connect(form, &RecordFormModel::textChanged, this, [this](qint64 key) {
    if (key == kMarginKey) handleStockCalculation();
    if (key == kMarginKey || key == kQuantityKey) refresh();
  });
  // buildKit() checks the box before connecting its slot, so for a stored kit that slot has not
  // run yet. Emitting the signal by hand creates the composition widget and puts kitCost into the
  // cost field. It comes after the connections above so that this write can reach them.
  if (form->isKit) emit m_kitBox->toggled(true);
  refresh();
}

QHBoxLayout* StockBlock::buildHeader(bool service) {
  const auto& scheme = AppTheme::current(this).scheme;
  auto* header = new QHBoxLayout;
  auto* headerIcon = theme::decorativeIcon(theme::icons::kInventory, 24, this);
  headerIcon->setStyleSheet(
      QStringLiteral("color: %1;").arg(service ? QColor::fromRgba(theme::records::kService).name() : scheme.primary.name()));
  header->addWidget(headerIcon);
  auto* headerText = new QVBoxLayout;
  auto* title =
      new QLabel(service ? QStringLiteral("Serviço / Item Digital") : QStringLiteral("Controle de Estoque"), this);
  title->setFont(AppTheme::textTheme().titleMedium.withWeight(600).font());
  headerText->addWidget(title);
  headerText->addWidget(
      widgets::wrappedCaption(service ? QStringLiteral("Sem controle de quantidade. Gerencie preço e custo.")
                                      : QStringLiteral("Gerencie disponibilidade, precificação e composição."),
                              AppTheme::textTheme().bodySmall, this, scheme.onSurfaceVariant));
  header->addLayout(headerText, 1);
  return header;
}

void StockBlock::buildAvailability(QVBoxLayout* body) {
  RecordFormModel* form = m_state->form();
  const auto& scheme = AppTheme::current(this).scheme;
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(fieldCaption(QStringLiteral("Quantidade Disponível"), this));
  m_quantity = boundNumberInput(form, kQuantityKey, this, numbers::Kind::Quantity);
  m_quantity->setAccessibleName(QStringLiteral("Quantidade Disponível"));
  left->addWidget(m_quantity);
  auto* kitNote = widgets::wrappedCaption(QStringLiteral("Calculado automaticamente pelos componentes"),
                                          AppTheme::textTheme().bodySmall, this, scheme.onSurfaceVariant);
  kitNote->setObjectName(QStringLiteral("kitQuantityNote"));
  kitNote->setToolTip(
      QStringLiteral("Calculado como o mínimo de kits montáveis\ncom o estoque atual de cada componente"));
  left->addWidget(kitNote);
  auto* right = new QVBoxLayout;
  right->addWidget(fieldCaption(QStringLiteral("Ponto de Reposição"), this));
  m_replacement = boundNumberInput(form, kReplacementKey, this, numbers::Kind::Quantity);
  m_replacement->setAccessibleName(QStringLiteral("Ponto de Reposição"));
  right->addWidget(m_replacement);
  right->addWidget(widgets::wrappedCaption(QStringLiteral("Alerta quando abaixo deste valor"),
                                           AppTheme::textTheme().bodySmall, this, scheme.onSurfaceVariant));
  // The left column has a note that comes and goes with kit mode. The stretches take up the slack
  // at the bottom, so both inputs stay level at the top.
  left->addStretch(1);
  right->addStretch(1);
  row->addLayout(left, 1);
  row->addSpacing(12);
  row->addLayout(right, 1);
  body->addLayout(row);
  body->addWidget(fieldCaption(QStringLiteral("Unidade de Medida"), this));
  buildUnitChooser(body);
}

void StockBlock::buildUnitChooser(QVBoxLayout* body) {
  RecordFormModel* form = m_state->form();
  const auto& scheme = AppTheme::current(this).scheme;
  m_unit = new QComboBox(this);
  m_unit->setObjectName(QStringLiteral("unitInput"));
  m_unit->setMaxVisibleItems(12);
  auto* model = new QStandardItemModel(m_unit);
  // Groups and units share one flat list. A heading has no item flags, so it cannot be picked, and
  // its data begins with "header_" so that the slot below turns it away as well.
  for (const UnitGroup& group : unitCatalogue()) {
    auto* head = new QStandardItem(group.name.toUpper());
    head->setData(QStringLiteral("header_") + group.name, Qt::UserRole);
    head->setFlags(Qt::NoItemFlags);
    QFont f = head->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.85);
    head->setFont(f);
    head->setForeground(scheme.primary);
    model->appendRow(head);
    for (const QString& unit : group.units) {
      // The indent belongs to the displayed text alone. UserRole carries the bare unit, which
      // findData() and the slot read, so the spaces do not reach the form.
      auto* item = new QStandardItem(QStringLiteral("    ") + unit);
      item->setData(unit, Qt::UserRole);
      model->appendRow(item);
    }
  }
  m_unit->setModel(model);
  int current = m_unit->findData(form->unit(), Qt::UserRole);
  if (current < 0) {
    // A unit outside the catalogue stays as stored.
    m_unit->addItem(form->unit(), form->unit());
    current = m_unit->count() - 1;
  }
  m_unit->setCurrentIndex(current);
  // activated fires on the user's choice and not on setCurrentIndex(), so selecting the stored
  // unit above does not write it back to the form.
  connect(m_unit, &QComboBox::activated, this, [this](int index) {
    const QString value = m_unit->itemData(index, Qt::UserRole).toString();
    if (!m_state || value.isEmpty() || value.startsWith(QLatin1String("header_"))) return;
    m_state->form()->setUnit(value);
  });
  body->addWidget(m_unit);
}

void StockBlock::buildKit(QVBoxLayout* body, const QString& recordKey) {
  RecordFormModel* form = m_state->form();
  const auto& scheme = AppTheme::current(this).scheme;
  m_kitBox = new widgets::CheckBox(QStringLiteral("Produto Composto / Kit"), this);
  m_kitBox->setObjectName(QStringLiteral("kitBox"));
  m_kitBox->setChecked(form->isKit);
  body->addWidget(m_kitBox);
  body->addWidget(widgets::wrappedCaption(QStringLiteral("Custo calculado automaticamente pelos componentes."),
                                          AppTheme::textTheme().bodySmall, this, scheme.onSurfaceVariant));
  body->addWidget(fieldCaption(QStringLiteral("Custo de Aquisição"), this));
  m_cost = boundMoneyInput(form, kCostKey, this);
  m_cost->setAccessibleName(QStringLiteral("Custo de Aquisição"));
  body->addWidget(m_cost);
  m_costCaption = widgets::wrappedCaption(QStringLiteral("Calculado automaticamente pela composição"),
                                          AppTheme::textTheme().bodySmall, this, scheme.onSurfaceVariant);
  body->addWidget(m_costCaption);

  m_kitPanel = new QWidget(this);
  auto* kitLayout = new QVBoxLayout(m_kitPanel);
  kitLayout->setContentsMargins(0, 0, 0, 0);
  auto* kitTitle = new QLabel(QStringLiteral("<b>Composição do Kit</b> alimenta o custo acima"), m_kitPanel);
  kitLayout->addWidget(kitTitle);
  body->addWidget(m_kitPanel);
  connect(m_kitBox, &QAbstractButton::toggled, this, [this, recordKey](bool on) {
    if (!m_state) return;
    RecordFormModel* f = m_state->form();
    f->setIsKit(on);
    if (on) {
      // The composition widget is made the first time the box is switched on: a count of 1 means
      // the panel holds nothing but its title. Switching off just hides the panel, so the next
      // switch on finds a count of 2 and keeps the same widget. Another fixed item in this layout
      // would break the test.
      if (m_kitPanel->layout()->count() == 1) {
        const auto id =
            m_state->selectedInstance() ? std::optional<qint64>(m_state->selectedInstance()->id) : std::nullopt;
        // The callback goes through a QPointer, so a report that arrives after the block is gone
        // is dropped.
        QWidget* kit = createKitCompositionWidget(
            id, m_state->info().workspaceId(), f->kitComponents,
            [self = QPointer(this)](QList<KitComponent> c, qint64 total, std::optional<int> count) {
              if (self) self->onKitChanged(std::move(c), total, count);
            },
            m_kitPanel);
        kit->setObjectName(QStringLiteral("kit_") + recordKey);
        m_kitPanel->layout()->addWidget(kit);
      }
      // Kit mode replaces a typed cost with the stored total of the components. This is done on
      // each switch on, because an existing composition widget is not created again and need not
      // report anew.
      f->setAmount(kCostKey, f->kitCost);
    }
    refresh();
  });
}

void StockBlock::buildMarginSwitch(QVBoxLayout* body) {
  RecordFormModel* form = m_state->form();
  const auto& scheme = AppTheme::current(this).scheme;
  m_marginSwitch = new widgets::Switch(this);
  m_marginSwitch->setObjectName(QStringLiteral("marginSwitch"));
  m_marginSwitch->setAccessibleName(QStringLiteral("Calcular pelo percentual de lucro"));
  m_marginSwitch->setChecked(form->usesMarginPercentage);
  auto* switchRow = new QHBoxLayout;
  auto* switchText = new QVBoxLayout;
  switchText->addWidget(new QLabel(QStringLiteral("Calcular pelo percentual de lucro"), this));
  // Empty at first; refresh() sets the wording for the current mode.
  m_marginHint = widgets::wrappedCaption(QString(), AppTheme::textTheme().bodySmall, this, scheme.onSurfaceVariant);
  switchText->addWidget(m_marginHint);
  switchRow->addLayout(switchText, 1);
  switchRow->addWidget(m_marginSwitch);
  body->addLayout(switchRow);
  // The mode is stored first, because handleStockCalculation() reads it from the form and not from
  // the switch. The explicit refresh() is needed even when no figure changes, since the mode also
  // decides which column and button are visible and whether the sale field is dimmed.
  connect(m_marginSwitch, &QAbstractButton::toggled, this, [this](bool on) {
    if (!m_state) return;
    m_state->form()->setUsesMarginPercentage(on);
    handleStockCalculation();
    refresh();
  });
}

void StockBlock::buildPrices(QVBoxLayout* body) {
  RecordFormModel* form = m_state->form();
  const auto& scheme = AppTheme::current(this).scheme;
  auto* priceRow = new QHBoxLayout;
  m_marginColumn = new QWidget(this);
  auto* marginLayout = new QVBoxLayout(m_marginColumn);
  marginLayout->setContentsMargins(0, 0, 0, 0);
  marginLayout->addWidget(fieldCaption(QStringLiteral("Margem de Lucro (%)"), m_marginColumn));
  auto* marginInputRow = new QHBoxLayout;
  m_margin = boundNumberInput(form, kMarginKey, m_marginColumn, numbers::Kind::Percent);
  m_margin->setAccessibleName(QStringLiteral("Margem de Lucro (%)"));
  marginInputRow->addWidget(m_margin, 1);
  auto* help = new AppButton(QString(), AppButton::Variant::Text, m_marginColumn);
  help->setObjectName(QStringLiteral("marginHelpButton"));
  help->setIcon(theme::icons::kInfo);
  help->setToolTip(QStringLiteral("Como funciona o cálculo"));
  help->setCompact(true);
  connect(help, &QAbstractButton::clicked, this, &StockBlock::showMargemLucroHelp);
  marginInputRow->addWidget(help);
  marginLayout->addLayout(marginInputRow);
  // Lives inside the margin column, so it vanishes with that column when margin mode is off, even
  // if the stored margin is 100 or more.
  m_marginError = widgets::wrappedCaption(QStringLiteral("Margem deve ser menor que 100%"),
                                          AppTheme::textTheme().bodySmall, m_marginColumn, scheme.error);
  m_marginError->setObjectName(QStringLiteral("marginError"));
  marginLayout->addWidget(m_marginError);
  priceRow->addWidget(m_marginColumn, 1);
  auto* saleColumn = new QVBoxLayout;
  saleColumn->addWidget(fieldCaption(QStringLiteral("Valor de Venda"), this));
  auto* saleRow = new QHBoxLayout;
  m_sale = boundMoneyInput(form, kSaleKey, this);
  m_sale->setAccessibleName(QStringLiteral("Valor de Venda"));
  saleRow->addWidget(m_sale, 1);
  auto* calculator = new AppButton(QString(), AppButton::Variant::Text, this);
  calculator->setObjectName(QStringLiteral("stockCalculatorButton"));
  calculator->setIcon(theme::icons::kMoney);
  calculator->setToolTip(QStringLiteral("Calculadora de hora de serviço"));
  calculator->setCompact(true);
  connect(calculator, &QAbstractButton::clicked, this, &StockBlock::showHourlyRateCalculatorForStock);
  // This button and the hint below exclude each other: refresh() shows the button when the
  // workspace has an hourly-rate configuration and the hint when it has none. Both are hidden in
  // margin mode, where the sale field is read-only.
  m_calculatorButton = calculator;
  saleRow->addWidget(calculator);
  saleColumn->addLayout(saleRow);
  auto* hint = new AppButton(QStringLiteral("Calculadora de hora de serviço (configurar workspace)"),
                             AppButton::Variant::Text, this);
  hint->setObjectName(QStringLiteral("calculatorHint"));
  hint->setCompact(true);
  // The long label elides on narrow windows instead of widening the form past them.
  hint->setMinimumWidth(120);
  hint->setToolTip(hint->text());
  connect(hint, &QAbstractButton::clicked, this, [this] {
    widgets::SnackBar::show(this,
                            QStringLiteral("Configure a Hora de Serviço nas Configurações do Workspace para usar a "
                                           "calculadora."),
                            AppTheme::current(this).scheme.inverseSurface, AppTheme::current(this).scheme.surface,
                            3000);
  });
  m_calculatorHint = hint;
  saleColumn->addWidget(hint, 0, Qt::AlignLeft);
  priceRow->addSpacing(12);
  priceRow->addLayout(saleColumn, 1);
  body->addLayout(priceRow);
  m_pricingSummary = new QWidget(this);
  m_pricingSummary->setObjectName(QStringLiteral("pricingSummary"));
  // The layout installs itself on the widget it is given. refresh() empties and refills it through
  // m_pricingSummary->layout(), so it has to exist before the first refresh.
  new QVBoxLayout(m_pricingSummary);
  body->addWidget(m_pricingSummary);
  m_stockValue = new QLabel(this);
  m_stockValue->setObjectName(QStringLiteral("stockValue"));
  m_stockValue->setStyleSheet(
      QStringLiteral("background: %1; border-radius: 8px; padding: 8px;").arg(scheme.surfaceContainerHigh.name()));
  body->addWidget(m_stockValue);
}

void StockBlock::buildFees(QVBoxLayout* body, const QString& recordKey) {
  RecordFormModel* form = m_state->form();
  const RecordTypeInfo& info = m_state->info();
  // Starts from the sale price and fees the form already holds. Later prices reach the view
  // through setAppliedFeesBasePrice() in the constructor's sale handler, not from here.
  m_feesView = createAppliedFeesWidget(
      info.workspaceId(), form->amount(kSaleKey), form->appliedFees,
      [self = QPointer(this)](QList<AppliedFeeSnapshot> fees, qint64 price) {
        if (self) self->onFeesChanged(std::move(fees), price);
      },
      this);
  m_feesView->setObjectName(QStringLiteral("fees_") + recordKey);
  body->addWidget(m_feesView);
}

// Gathers the form's figures for computePricing() and writes back what it returns. It serves edits
// of cost, sale and margin, the mode switch and kit reports. Once a calculation has gone through,
// further calls are turned away until the guard is released, so a caller must store its changes in
// the form before calling.
void StockBlock::handleStockCalculation() {
  if (m_calculating || !m_state) return;
  m_calculating = true;
  RecordFormModel* form = m_state->form();
  // With one of the three figures absent from the form, no pricing is done. The guard can be
  // dropped directly here, because nothing was written whose signals would have to be held back.
  if (!form->hasAmount(kCostKey) || !form->hasAmount(kSaleKey) || !form->hasText(kMarginKey)) {
    m_calculating = false;
    return;
  }
  PricingInput in;
  in.marginMode = form->usesMarginPercentage;
  in.isKit = form->isKit;
  // For a kit the cost comes from kitCost, the total kept with the components, and not from the
  // cost field.
  in.cost = form->isKit ? form->kitCost : form->amount(kCostKey);
  in.sale = form->amount(kSaleKey);
  in.margin = decimalOrZero(form->text(kMarginKey));
  // Passes on which figure the user is typing in. A kit's cost field is read-only but can still
  // hold the focus, so it is excluded. With the focus elsewhere, such as on the mode switch, the
  // default in PricingInput stands.
  if (m_margin->hasFocus()) in.focus = PricingFocus::Margin;
  else if (m_sale->hasFocus()) in.focus = PricingFocus::Sale;
  else if (m_cost->hasFocus() && !form->isKit) in.focus = PricingFocus::Cost;
  const PricingResult out = computePricing(in);
  // An empty optional leaves the figure as it is, so a field is not rewritten when there is no
  // result for it.
  if (out.sale) form->setAmount(kSaleKey, *out.sale);
  if (out.marginText) form->setText(kMarginKey, *out.marginText);
  // Runs from the event loop and tests the conditions afresh, since kit mode, margin mode, the
  // focus or the margin may have changed meanwhile. If they still hold and the margin is 0, the
  // sale price takes the kit's cost: a kitCost of 5000 gives a sale amount of 5000.
  if (out.deferredKitSale) {
    QTimer::singleShot(0, this, [this] {
      if (!m_state) return;
      RecordFormModel* f = m_state->form();
      if (f->isKit && !f->usesMarginPercentage && !m_sale->hasFocus() && decimalOrZero(f->text(kMarginKey)) == 0.0)
        f->setAmount(kSaleKey, f->kitCost);
    });
  }
  // The writes above fire the inputs' change signals at once: the guard holds until the
  // next turn of the event loop so they start no calculation of their own.
  QTimer::singleShot(0, this, [this] { m_calculating = false; });
}

void StockBlock::onKitChanged(QList<KitComponent> components, qint64 totalCost, std::optional<int> kitCount) {
  if (!m_state) return;
  RecordFormModel* form = m_state->form();
  // Compared before the move below, after which `components` can no longer be relied on to hold
  // the list. A report that repeats the stored components thus does not call markChanged().
  const bool changed = components != form->kitComponents;
  form->kitComponents = std::move(components);
  // Has to come before setAmount(): the cost's change signal fires at once, and the calculation it
  // starts reads kitCost, which would otherwise still be the previous total. The later call to
  // handleStockCalculation() covers the case where no signal started one, and is turned away by
  // the guard otherwise.
  form->kitCost = totalCost;
  form->setAmount(kCostKey, totalCost);
  // Without a count the quantity text is left alone. A count of 4 writes "4", and the change
  // signal for that key leads to refresh().
  if (kitCount) form->setText(kQuantityKey, QString::number(*kitCount));
  if (changed) form->markChanged();
  handleStockCalculation();
  refresh();
}

// Fees leave the base sale price and the margin input untouched, so no pricing calculation is
// started. They set finalSaleValueWithFees, which refresh() uses for the final price and the
// margin chip. When the last fee is removed the value is reset, and refresh() falls back to the
// plain sale price instead of showing an outdated one.
void StockBlock::onFeesChanged(QList<AppliedFeeSnapshot> fees, qint64 suggestedPrice) {
  if (!m_state) return;
  RecordFormModel* form = m_state->form();
  const bool changed = fees != form->appliedFees;
  form->appliedFees = std::move(fees);
  if (form->appliedFees.isEmpty()) form->finalSaleValueWithFees.reset();
  else form->finalSaleValueWithFees = suggestedPrice;
  if (changed) form->markChanged();
  refresh();
}

// Redraws the block from the form and writes no figure back to it, so calling it does not start a
// calculation. Handlers can call it more than once for the same edit; the result depends on the
// current state alone.
void StockBlock::refresh() {
  if (!m_state) return;
  RecordFormModel* form = m_state->form();
  const auto& scheme = AppTheme::current(this).scheme;
  const bool kit = form->isKit;
  const bool marginMode = form->usesMarginPercentage;
  if (m_quantity) {
    setDimmed(m_quantity, kit);
    // The note is created together with m_quantity under this exact object name, so the test above
    // also keeps findChild() from returning null here.
    findChild<QLabel*>(QStringLiteral("kitQuantityNote"))->setVisible(kit);
  }
  setDimmed(m_cost, kit);
  m_costCaption->setVisible(kit);
  m_kitPanel->setVisible(kit);
  m_marginHint->setText(marginMode ? QStringLiteral("Valor de venda calculado automaticamente")
                                   : QStringLiteral("Definir valor de venda manualmente"));
  m_marginColumn->setVisible(marginMode);
  setDimmed(m_sale, marginMode);
  const bool hasConfig = m_state->workspace()->hourlyRateConfig().has_value();
  m_calculatorButton->setVisible(!marginMode && hasConfig);
  m_calculatorHint->setVisible(!marginMode && !hasConfig);
  // Price = cost ÷ (1 − margin) has a divisor of 0 at 100% and a negative one above it, so the
  // limit itself counts as an error: 99.9 shows no message, 100 does.
  m_marginError->setVisible(decimalOrZero(form->text(kMarginKey)) >= 100.0);

  const qint64 cost = form->amount(kCostKey);
  const qint64 sale = form->amount(kSaleKey);
  const double quantity = decimalOrZero(form->text(kQuantityKey));
  const qint64 finalPrice = form->finalSaleValueWithFees.value_or(sale);
  // Worked out from the amounts and not read from the margin input, so the chip has a figure even
  // when the price is typed by hand.
  const double margin = marginPercent(cost, sale, form->finalSaleValueWithFees);
  // Both parts are needed: fees without a final price are displayed as a plain sale.
  const bool feesShown = !form->appliedFees.isEmpty() && form->finalSaleValueWithFees.has_value();

  auto* layout = m_pricingSummary->layout();
  // Deleting a layout item does not delete its widget, so both are deleted; otherwise old boxes
  // and fee notes would pile up in the panel with each refresh.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  m_pricingSummary->setVisible(cost > 0 && sale > 0);
  if (cost > 0 && sale > 0) {
    // A margin of exactly 0 counts as positive, both here and in the arrow and colour of the
    // margin chip.
    const QColor tone = margin < 0 ? kNegative : kPositive;
    auto* box = new QWidget(m_pricingSummary);
    box->setObjectName(QStringLiteral("pricingBox"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the fill and border on the box itself. A sheet without a selector
    // would also apply to the labels inside it, giving each chip and arrow a border of its own.
    box->setStyleSheet(QStringLiteral("#pricingBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(AppTheme::withOpacity(tone, 0.10).name(QColor::HexArgb),
                                AppTheme::withOpacity(tone, 0.30).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    auto chip = [&](const QColor& meaning, const QString& label, const QString& value) {
      // The figure in the tone of its colour that reads on this theme's surfaces.
      const QColor color = theme::legibleOn(meaning, AppTheme::current(this));
      // Passing the four strings to a single arg() call fills the markers in one pass, so the
      // percent sign in the margin's value cannot be taken for a marker.
      auto* w =
          new QLabel(QStringLiteral("<div align='center'><span style='font-size:13px; font-weight:700; "
                                    "color:%1'>%2</span><br><span style='font-size:10px; color:%3'>%4</span></div>")
                         .arg(color.name(), value, AppTheme::withOpacity(color, 0.7).name(QColor::HexArgb), label),
                     box);
      w->setObjectName(QStringLiteral("chip_") + label);
      // The label's text is HTML, so the accessible name repeats it as plain words.
      w->setAccessibleName(label + QLatin1Char(' ') + value);
      row->addWidget(w, 1);
    };
    auto arrow = [&] { row->addWidget(new QLabel(QStringLiteral("→"), box)); };
    // With a cost of 100, a base price of 150 and a final price of 165 the row reads Custo 100 →
    // Base 150 → c/ Taxas 165, then the margin. Without fees it reads Custo 100 → Venda 150, then
    // the margin.
    chip(scheme.primary, QStringLiteral("Custo"), plainMoney(cost));
    arrow();
    if (feesShown) {
      chip(scheme.outline, QStringLiteral("Base"), plainMoney(sale));
      arrow();
      chip(kPositive, QStringLiteral("c/ Taxas"), plainMoney(finalPrice));
    } else {
      chip(kPositive, QStringLiteral("Venda"), plainMoney(sale));
    }
    chip(margin < 0 ? kNegative : kPositive, QStringLiteral("Margem"),
         (margin < 0 ? QStringLiteral("↘ ") : QStringLiteral("↗ ")) + numbers::formatNumber(margin, 2) +
             QLatin1Char('%'));  // every decimal the margin has: 99,99 % is never "100,0%"
    layout->addWidget(box);
    if (feesShown)
      layout->addWidget(
          widgets::wrappedCaption(QStringLiteral("Preço final salvo: %1 (taxas embutidas para preservar seu lucro)")
                                      .arg(plainMoney(finalPrice)),
                                  AppTheme::textTheme().bodySmall, m_pricingSummary, scheme.onSurfaceVariant));
  }
  // Stock is valued from the acquisition cost, not the sale price, and the line is hidden unless
  // the value is above zero.
  const qint64 stockValue = stockValueCents(quantity, cost);
  m_stockValue->setVisible(stockValue > 0);
  m_stockValue->setText(QStringLiteral("Valor em estoque: ") + plainMoney(stockValue));
}

// The wording has to agree with the limit of 100% in refresh(). Its example separates margin from
// markup: 30% of the price on a cost of 100 gives 100 ÷ 0.70 ≈ 142.86, while a 30% markup on the
// cost would give 130.
void StockBlock::showMargemLucroHelp() {
  auto* dialog = new widgets::AppDialog(QStringLiteral("Como funciona a margem de lucro"));
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  auto add = [&](const QString& text, bool bold = false, bool mono = false) {
    auto* l = new QLabel(text, body);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setBold(bold);
    if (mono) f.setFamily(QStringLiteral("Geist Mono"));
    l->setFont(f);
    layout->addWidget(l);
  };
  add(QStringLiteral("A margem informada é a margem sobre o preço de venda, não o markup sobre o custo."));
  add(QStringLiteral("Fórmula"), true);
  add(QStringLiteral("Preço = Custo ÷ (1 − Margem%)"), false, true);
  add(QStringLiteral("Exemplo com custo R$ 100 e margem 30%:"), true);
  add(QStringLiteral("Preço = 100 ÷ (1 − 0,30) = 100 ÷ 0,70 ≈ R$ 142,86"), false, true);
  add(QStringLiteral("Lucro = R$ 142,86 − R$ 100 = R$ 42,86 (30% do preço)"));
  add(QStringLiteral("Por que 100% não funciona?"), true);
  add(
      QStringLiteral("Com margem de 100%, o divisor seria zero: 1 − 1,00 = 0. Dividir por zero é impossível "
                     "matematicamente — significaria que o produto não tem custo algum e seu preço seria infinito."));
  add(
      QStringLiteral("Use valores entre 0% e 99,9%. Para margens muito altas (ex.: 90%), o preço calculado será "
                     "muitas vezes o custo."));
  dialog->setBody(body);
  dialog->addAction(QStringLiteral("Entendi"), 1, true);
  widgets::ModalHost::open(this, dialog);
}

void StockBlock::showHourlyRateCalculatorForStock() {
  // The block comes in as a parameter and not as a capture, because the lambda object is a
  // temporary that is gone after this statement, while a coroutine's parameters are kept in its
  // frame until it finishes.
  [](QPointer<StockBlock> self) -> QCoro::Task<void> {
    if (!self || !self->m_state) co_return;
    std::optional<QVariantMap> config;
    if (self->m_state->workspace()->hourlyRateConfig()) config = *self->m_state->workspace()->hourlyRateConfig();
    const auto workspaceId = self->m_state->info().workspaceId();
    const auto saleAmount = self->m_state->form()->amount(kSaleKey);
    const auto result = co_await showHourlyRateCalculatorDialog(self, config, std::nullopt, workspaceId, saleAmount);
    // The block or its state may have been destroyed while the dialog was open, so both are tested
    // again before use. An empty result changes nothing.
    if (!self || !self->m_state || !result) co_return;
    // The two parts of the result are independent. A new total goes through the sale amount's
    // change signal and so reaches the pricing and the fees, while a new configuration alone
    // depends on the refresh() below to choose again between the calculator button and its hint.
    if (result->config) self->m_state->workspace()->setHourlyRateConfig(*result->config);
    if (result->total) self->m_state->form()->setAmount(kSaleKey, *result->total);
    self->refresh();
  }(this);
}

}  // namespace brivanta::record_editor
