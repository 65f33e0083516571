/*
 * Converts a quantity typed in one unit into an item's stock unit and runs the dialog for it.
 * Edits to the text or the unit go from the two fields to the state object, whose recalc() works
 * out the result and emits changed(); the dialog answers by redrawing the result and the apply
 * button. showMeasureConverterDialog() checks the unit, opens the dialog and hands back the
 * state's result only when it closed with code 1.
 */
#include "widgets/pricing/measure_converter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "utils/number_input.h"
#include "widgets/pricing/pricing_icons.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/pricing_widgets.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;
using theme::AppTheme;

MeasureConverterState::MeasureConverterState(UnitDef stockUnit, QList<UnitDef> units, double quantity, QObject* parent)
    : QObject(parent), m_stockUnit(std::move(stockUnit)), m_units(std::move(units)), m_result(quantity) {
  // Runs after the members are set because fromUnit() reads m_units at index 0, so an empty list
  // would break it.
  m_initialText = UnitConverter::formatDecimal(UnitConverter::convert(quantity, m_stockUnit, fromUnit()));
  // Confirming without an edit gives back the quantity exactly, not its rounded re-reading.
  m_text = m_initialText;
}

void MeasureConverterState::setText(const QString& text) {
  m_text = text;
  recalc();
}

void MeasureConverterState::selectUnit(int index) {
  // A combo box reports -1 when nothing is selected; m_from must stay a valid index for
  // fromUnit().
  if (index < 0 || index >= m_units.size()) return;
  m_from = index;
  recalc();
}

void MeasureConverterState::recalc() {
  m_result = UnitConverter::convert(numbers::readTypedValue(numbers::Kind::Decimal, m_text).value_or(0.0), fromUnit(),
                                    m_stockUnit);
  emit changed();
}

MeasureConverterDialog::MeasureConverterDialog(MeasureConverterState* state, QWidget* parent)
    : AppDialog(u"Calculadora de Medida"_s, parent), m_state(state) {
  // The dialog takes ownership, so the state is deleted with it.
  state->setParent(this);
  setPreferredWidth(340 + 48);
  const auto& s = AppTheme::current(parent).scheme;
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  // The label holds markup for the bold part, so the unit's own text is escaped before it goes in.
  auto* strip = makeLabel(u"Unidade do estoque: <b>%1</b>"_s.arg(state->stockUnit().label().toHtmlEscaped()), body, 13);
  strip->setObjectName(u"stockUnitStrip"_s);
  setChipStyle(strip, s.onSecondaryContainer, s.secondaryContainer, 8, u"8px 10px"_s);
  column->addWidget(strip);
  column->addWidget(makeLabel(u"Converter de:"_s, body, 12, 500));

  auto* row = new QHBoxLayout;
  m_unitList = new QComboBox(body);
  for (const UnitDef& unit : state->units()) m_unitList->addItem(unit.label());
  row->addWidget(m_unitList, 1);
  m_quantity = new widgets::InputField(u"Quantidade"_s, body);
  widgets::NumberField::attach(m_quantity->lineEdit(), numbers::Kind::Decimal);
  m_quantity->setText(state->initialText());
  row->addWidget(m_quantity, 1);
  column->addLayout(row);

  m_result = makeLabel(QString(), body, 22, 700, true);
  m_result->setObjectName(u"converterResult"_s);
  m_result->setTextFormat(Qt::RichText);
  setChipStyle(m_result, s.onPrimaryContainer, s.primaryContainer, 10, u"10px 12px"_s);
  column->addWidget(m_result);
  setBody(body);

  addAction(u"Cancelar"_s, 0);
  m_apply = addAction(u"Aplicar"_s, 1, true);

  // Connected only after the list and the quantity are filled: an earlier connection would run
  // recalc() on the rounded opening text and lose the exact quantity.
  connect(m_unitList, &QComboBox::currentIndexChanged, state, &MeasureConverterState::selectUnit);
  connect(m_quantity, &widgets::InputField::textChanged, state, &MeasureConverterState::setText);
  connect(state, &MeasureConverterState::changed, this, &MeasureConverterDialog::refresh);
  refresh();
  m_quantity->setFocus();
}

void MeasureConverterDialog::refresh() {
  m_result->setText(u"%1&nbsp;&nbsp;<span style=\"font-size:13px; font-weight:500\">%2</span>"_s.arg(
      UnitConverter::formatDecimal(m_state->result()), m_state->stockUnit().symbol.toHtmlEscaped()));
  // A negative result turns the button off; zero leaves it on.
  m_apply->setEnabled(m_state->canApply());
}

QCoro::Task<std::optional<double>> showMeasureConverterDialog(QWidget* context, std::optional<QString> unit,
                                                              double quantity) {
  const auto stockUnit = UnitConverter::parse(unit);
  if (!stockUnit) co_return std::nullopt;
  const QList<UnitDef> units = UnitConverter::compatible(*stockUnit);
  if (units.isEmpty()) co_return std::nullopt;
  auto* state = new MeasureConverterState(*stockUnit, units, quantity);
  auto* dialog = new MeasureConverterDialog(state);
  // The result is read before the dialog goes: it is deleted as soon as it finishes.
  double result = quantity;
  // Capturing by reference works because the local lives in the coroutine's frame, which stays
  // alive while it waits below.
  QObject::connect(dialog, &widgets::AppDialog::finished, [state, &result](int) { result = state->result(); });
  const int closed = co_await widgets::showAppDialog(context, dialog);
  // 1 is the code given to the apply action and 0 the one for cancel; the result copied on
  // finishing is dropped for anything but 1.
  if (closed != 1) co_return std::nullopt;
  co_return result;
}

}  // namespace brivanta::pricing
