/*
 * Works out an hourly service price from salary, working time, fixed costs and margin, and lets
 * the user apply the total for a number of hours. The state object keeps the boxes as raw text and
 * computes the figures afresh on request; every accepted edit emits changed(), which makes the
 * dialog repaint its labels, slider and buttons. The coroutines for the role and for saving can
 * outlive their object, so they check a QPointer after each wait before touching members. The
 * entry function builds state and dialog, starts the role lookup, then waits for the dialog to
 * close and returns its result.
 */
#include "widgets/pricing/hourly_rate_calculator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "services/backend/app_error.h"
#include "services/workspace/hourly_rate_service.h"
#include "services/workspace/team_service.h"
#include "theme/app_theme.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"
#include "widgets/number_field.h"
#include "widgets/pricing/pricing_icons.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/pricing_widgets.h"
#include "widgets/snack_bar.h"
#include "utils/number_input.h"

namespace brivanta::pricing {

using namespace Qt::StringLiterals;
using theme::AppTheme;
using widgets::AppButton;
using Box = HourlyRateCalculatorState::Box;

namespace {

// These limits bind the slider alone. Typed hours may go beyond them: at 60 the slider rests at 40
// while the figures still use 60.
constexpr double kMinHours = 0.5;
constexpr double kMaxHours = 40.0;

}  // namespace

// Parsing, validation and the input field's typing rule all take the kind from here, so a box
// can't be shown under one rule and read under another.
numbers::Kind boxKind(int box) {
  using B = HourlyRateCalculatorState::Box;
  return box == B::Salary || box == B::FixedCosts ? numbers::Kind::Money : numbers::Kind::Decimal;
}

// Folding a refused text into 0 keeps the figures computable while the user is still typing. It
// also hides the difference between "0" and an empty box, which is why configValid() reads the
// texts itself.
double parseBox(int box, const QString& text) { return numbers::readTypedValue(boxKind(box), text).value_or(0.0); }

// For example, a salary of 500000 cents at 8 hours on 20 days gives 160 hours and a base rate of
// 3125. Fixed costs of 160000 add 1000, so an hour costs 4125. A margin of 25 makes the price 4125
// / 0.75 = 5500, of which 1375 is profit. Two hours then total 11000 against a cost of 8250.
HourlyRateFigures calcHourlyRate(qint64 salary, double hoursPerDay, double daysPerMonth, qint64 fixedCosts,
                                 double margin, double hours) {
  HourlyRateFigures f;
  // An empty hours or days box reads as 0 and would divide by zero below. The floor also means
  // that a month of less than one hour is counted as one hour.
  const double monthHours = std::max(1.0, hoursPerDay * daysPerMonth);
  f.baseRate = money::scaleCents(salary, 1.0 / monthHours);
  f.overhead = money::scaleCents(fixedCosts, 1.0 / monthHours);
  f.costPerHour = money::addCents(f.baseRate, f.overhead);
  // The margin is a share of the price, like a percentage fee; 100 % or more leaves the cost.
  f.suggestedPrice = money::priceWithFeesCents(f.costPerHour, 0, margin);
  // Taken as a difference rather than computed from the margin, so cost plus profit equals the
  // shown price to the cent.
  f.profitPerHour = f.suggestedPrice - f.costPerHour;
  f.total = money::lineTotalCents(hours, f.suggestedPrice);
  f.costTotal = money::lineTotalCents(hours, f.costPerHour);
  return f;
}

// The rounding to one decimal is for display; the totals are computed from the unrounded hours.
QString hoursText(double hours) { return numbers::formatFixed(hours, 1) + u"h"_s; }

// Equal amounts take the "above" wording with an extra of zero. The larger amount always comes
// first in the subtraction, so the difference is never printed with a minus sign: 12000 against
// 11000 reports 1000 extra, and the reverse reports 1000 missing.
QString adequacyText(qint64 current, qint64 suggested) {
  using money::formatMoney;
  const QString diff = formatMoney(current >= suggested ? current - suggested : suggested - current);
  if (current >= suggested)
    return u"Valor atual ("_s + formatMoney(current) + u") está acima do sugerido ("_s +
           formatMoney(suggested) + u"). Margem extra: "_s + diff + u"."_s;
  return u"Valor atual ("_s + formatMoney(current) + u") está abaixo do sugerido ("_s +
         formatMoney(suggested) + u"). Déficit: "_s + diff + u"."_s;
}

// Fills every box, falling back to the service's default key by key, so a partial configuration
// keeps the values it has. m_config itself stays as passed in: without a configuration, config()
// remains empty until a save succeeds, even though the boxes show defaults.
HourlyRateCalculatorState::HourlyRateCalculatorState(QString workspaceId, std::optional<QVariantMap> config,
                                                     HourlyRateService* service, TeamService* roles,
                                                     QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_config(std::move(config)),
      m_service(service),
      m_roles(roles) {
  for (int b = 0; b < BoxCount; ++b) {
    const QString key = keyOf(Box(b));
    // A missing configuration or key yields an invalid QVariant, whose conversion clears `ok` and
    // selects the default. A stored 0 converts properly and is kept.
    const QVariant v = m_config ? m_config->value(key) : QVariant();
    bool ok = false;
    const double value = v.toDouble(&ok);
    // Every decimal the configuration holds, as the box reads it back ("7,5").
    m_boxes[b] = numbers::plainNumber(ok ? value : HourlyRateService::defaultValue(key), 2);
  }
}

// The enum value is used as an index into the service's key list, so both must keep the same
// order. Reordering one alone would load and store values under the wrong keys.
QString HourlyRateCalculatorState::keyOf(Box box) { return HourlyRateService::keys().at(box); }

// Keeps the text even when it doesn't parse: the figures then treat the box as 0, while canSave()
// turns false.
void HourlyRateCalculatorState::setBoxText(Box box, const QString& text) {
  if (m_boxes[box] == text) return;
  m_boxes[box] = text;
  emit changed();
}

void HourlyRateCalculatorState::setHoursText(const QString& text) {
  const auto v = numbers::readTypedValue(numbers::Kind::Decimal, text, std::nullopt);
  // Half-typed or zero input leaves the last good hours in force. The equality test also ends the
  // round trip after a slider move, when the hours field sends back the number already held.
  if (!v || *v <= 0 || *v == m_hours) return;
  m_hours = *v;
  emit changed();
}

void HourlyRateCalculatorState::setHours(double hours) {
  if (hours <= 0 || hours == m_hours) return;
  m_hours = hours;
  emit changed();
}

// Nothing is cached, so the result always matches the current texts. The two money boxes hold
// whole currency units and become cents here: 5000 typed is 500000 passed on.
HourlyRateFigures HourlyRateCalculatorState::figures() const {
  return calcHourlyRate(money::toCents(parseBox(Salary, m_boxes[Salary])), parseBox(HoursPerDay, m_boxes[HoursPerDay]),
                        parseBox(DaysPerMonth, m_boxes[DaysPerMonth]),
                        money::toCents(parseBox(FixedCosts, m_boxes[FixedCosts])), parseBox(Margin, m_boxes[Margin]),
                        m_hours);
}

bool HourlyRateCalculatorState::configValid() const {
  // An empty or garbled box would be stored as 0 and wipe the workspace's configuration.
  for (int b = 0; b < BoxCount; ++b)
    if (!numbers::readTypedValue(boxKind(b), m_boxes[b], std::nullopt)) return false;
  // calcHourlyRate() would still give figures for a month without hours because of its floor of
  // one hour, so that case has to be refused here. Salary, fixed costs and margin may be 0.
  return parseBox(HoursPerDay, m_boxes[HoursPerDay]) > 0 && parseBox(DaysPerMonth, m_boxes[DaysPerMonth]) > 0;
}

// Values go out in the units typed, not in cents, matching how the constructor reads them back.
// Refused texts would become 0, so check configValid() before storing the result.
QVariantMap HourlyRateCalculatorState::configFromBoxes() const {
  QVariantMap config;
  for (int b = 0; b < BoxCount; ++b) config.insert(keyOf(Box(b)), parseBox(b, m_boxes[b]));
  return config;
}

// Until this succeeds m_canManage stays false, so a missing service or a failed lookup simply
// leaves saving unavailable. The failure is logged rather than shown, since the calculator works
// without the role.
QCoro::Task<void> HourlyRateCalculatorState::loadRole() {
  if (!m_roles) co_return;
  QPointer<HourlyRateCalculatorState> self(this);
  try {
    const QString role = co_await m_roles->currentRole(m_workspaceId);
    // The dialog may have closed during the wait and taken this object with it.
    if (!self) co_return;
    m_canManage = TeamService::canManageSettings(role);
    emit changed();
  } catch (const AppError& e) {
    if (self) qWarning().noquote() << u"[HourlyRateCalculator] papel no workspace: "_s + e.message();
  }
}

QCoro::Task<void> HourlyRateCalculatorState::saveConfig() {
  // canSave() is also false during a running save, so a second call ends here instead of sending
  // the configuration twice.
  if (!canSave()) co_return;
  QPointer<HourlyRateCalculatorState> self(this);
  // Copied before the wait because the boxes stay editable meanwhile; m_config must later hold
  // what was sent, not what has been typed since.
  const QVariantMap config = configFromBoxes();
  m_saving = true;
  emit changed();
  try {
    // Thrown inside the try block so that a missing service also passes through the handler that
    // clears the saving flag.
    if (!m_service) throw AppError(AppError::Kind::NotSignedIn, u"Sem conexão com o servidor."_s);
    co_await m_service->saveConfig(m_workspaceId, config);
  } catch (...) {
    if (self) {
      m_saving = false;
      emit changed();
    }
    // The flag is reset first, so the button is usable again by the time the caller reports the
    // error.
    throw;
  }
  if (!self) co_return;
  m_config = config;
  m_saving = false;
  emit changed();
}

HourlyRateCalculatorDialog::HourlyRateCalculatorDialog(HourlyRateCalculatorState* state,
                                                       std::optional<QString> itemName, qint64 currentValue,
                                                       QWidget* parent)
    : AppDialog(u"Calculadora de Hora de Serviço"_s, parent),
      m_state(state),
      m_itemName(std::move(itemName)),
      m_currentValue(currentValue) {
  // The dialog takes ownership of the state here, so the state must not be deleted by whoever
  // created it.
  state->setParent(this);
  setPreferredWidth(500);
  const auto& s = AppTheme::current(parent).scheme;
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  column->addWidget(buildConfigSection(body, s.outlineVariant, s.onSurfaceVariant));
  column->addWidget(makeDivider(body, s.outlineVariant));
  column->addWidget(makeLabel(u"Horas de serviço"_s, body, 13, 600));
  addHoursRow(column, body);
  column->addWidget(buildSummary(body, s.surfaceContainerHigh));

  m_adequacy = makeLabel(QString(), body, 12);
  m_adequacy->setObjectName(u"adequacy"_s);
  m_adequacy->setWordWrap(true);
  // Without a current price there is nothing to compare, and refresh() skips the label under the
  // same condition.
  m_adequacy->setVisible(m_currentValue > 0);
  column->addWidget(m_adequacy);
  // Short windows scroll the content rather than squeeze the boxes.
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll = scroll;
  setBody(scroll);

  m_cancel = addAction(u"Cancelar"_s, 2);
  m_use = addAction(QString(), 1, true);
  m_use->setIcon(icons::kCheck);
  // Drops any click handlers that tie the buttons to this dialog, leaving finish() as the one
  // response. It has to store the result before the dialog closes.
  disconnect(m_cancel, &QAbstractButton::clicked, this, nullptr);
  disconnect(m_use, &QAbstractButton::clicked, this, nullptr);
  connect(m_cancel, &QAbstractButton::clicked, this, [this] { finish(false); });
  connect(m_use, &QAbstractButton::clicked, this, [this] { finish(true); });

  connect(state, &HourlyRateCalculatorState::changed, this, &HourlyRateCalculatorDialog::refresh);
  // The state emits nothing while it is being built, so the first fill is done by hand. It must
  // follow the building of all widgets, which it writes to, and precede fitContent(), which
  // measures the finished texts.
  refresh();
  fitContent();
}

// The configuration section, collapsed at first: its title, the cost boxes and saving them.
QWidget* HourlyRateCalculatorDialog::buildConfigSection(QWidget* body, const QColor& outline, const QColor& muted) {
  auto* section = new QWidget(body);
  setOutlined(section, u"configSection"_s, outline, 10);
  auto* sectionColumn = new QVBoxLayout(section);
  sectionColumn->setContentsMargins(10, 8, 10, 8);
  auto* head = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  titles->addWidget(makeLabel(u"Configurações de custo"_s, section, 13, 600));
  m_subtitle = makeLabel(QString(), section, 12);
  m_subtitle->setObjectName(u"costSubtitle"_s);
  setTextColour(m_subtitle, muted);
  titles->addWidget(m_subtitle);
  head->addLayout(titles, 1);
  m_toggle = new AppButton(u"Editar"_s, AppButton::Variant::Text, section);
  m_toggle->setIcon(icons::kSettings);
  head->addWidget(m_toggle);
  sectionColumn->addLayout(head);

  m_configBody = new QWidget(section);
  auto* cfg = new QVBoxLayout(m_configBody);
  cfg->setContentsMargins(0, 6, 0, 0);
  addConfigBoxes(cfg);
  auto* saveRow = new QHBoxLayout;
  saveRow->addStretch(1);
  m_save = new AppButton(u"Salvar configuração"_s, AppButton::Variant::Outlined, m_configBody);
  m_save->setIcon(icons::kSave);
  // The configuration is a workspace setting: only owners and admins are offered to save it.
  m_save->setVisible(false);
  // The returned task is dropped: the coroutine runs on by itself, and save() handles AppError
  // internally because nobody here could receive it.
  connect(m_save, &QAbstractButton::clicked, this, [this] { save(); });
  saveRow->addWidget(m_save);
  cfg->addLayout(saveRow);
  m_configBody->setVisible(false);
  sectionColumn->addWidget(m_configBody);
  connect(m_toggle, &QAbstractButton::clicked, this, [this] {
    m_configBody->setVisible(!m_configBody->isVisible());
    // Showing or hiding the boxes changes the content height, so the scroll area and dialog have
    // to be measured again.
    fitContent();
  });
  return section;
}

// Needs m_configBody to exist, as it is the parent of every field. Fields are stored by enum
// value, so their order on screen is free to differ, as Margin does by standing before FixedCosts.
void HourlyRateCalculatorDialog::addConfigBoxes(QVBoxLayout* cfg) {
  HourlyRateCalculatorState* state = m_state;
  auto makeBox = [&](Box b, const QString& label, const QString& affix) {
    auto* field = new widgets::InputField(label, m_configBody);
    field->setText(state->boxText(b));
    widgets::NumberField::attach(field->lineEdit(), boxKind(b));
    if (!affix.isEmpty()) field->setHelperText(affix);
    // Connected after the initial text is set, so filling the field doesn't count as an edit.
    // Using the state as context ends the connection when the state is destroyed.
    connect(field, &widgets::InputField::textChanged, state, [state, b](const QString& t) { state->setBoxText(b, t); });
    m_boxes[b] = field;
    return field;
  };
  cfg->addWidget(makeBox(Box::Salary, u"Salário desejado"_s, QString()));
  auto* three = new QHBoxLayout;
  three->addWidget(makeBox(Box::HoursPerDay, u"Horas / dia"_s, QString()));
  three->addWidget(makeBox(Box::DaysPerMonth, u"Dias / mês"_s, QString()));
  three->addWidget(makeBox(Box::Margin, u"Margem de lucro"_s, QString()));
  cfg->addLayout(three);
  cfg->addWidget(makeBox(Box::FixedCosts, u"Custos fixos mensais"_s, QString()));
}

// The hours of service, by slider in half hours or typed.
void HourlyRateCalculatorDialog::addHoursRow(QVBoxLayout* column, QWidget* body) {
  auto* hoursRow = new QHBoxLayout;
  m_slider = new QSlider(Qt::Horizontal, body);
  // QSlider holds integers, so a position is twice the hours: 1 stands for 0.5 and 80 for 40.
  m_slider->setRange(int(kMinHours * 2), int(kMaxHours * 2));  // steps of half an hour
  m_slider->setSingleStep(1);
  m_slider->setPageStep(2);
  hoursRow->addWidget(m_slider, 1);
  m_hoursField = new widgets::InputField(u"Horas (h)"_s, body);
  m_hoursField->setFixedWidth(96);
  m_hoursField->setText(numbers::plainNumber(m_state->hours(), 1));
  widgets::NumberField::attach(m_hoursField->lineEdit(), numbers::Kind::Decimal);
  hoursRow->addWidget(m_hoursField);
  column->addLayout(hoursRow);
  connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
    const double hours = v / 2.0;
    // A position that already stands for the held hours changes nothing. With 60 typed, the
    // clamped value is 40, so position 80 doesn't replace the 60.
    if (std::clamp(m_state->hours(), kMinHours, kMaxHours) == hours) return;
    m_state->setHours(hours);
    m_hoursField->setText(numbers::plainNumber(hours, 1));
  });
  // Typing goes straight to the state, and refresh() never writes to this field, so the text and
  // cursor aren't disturbed while the user types.
  connect(m_hoursField, &widgets::InputField::textChanged, m_state, &HourlyRateCalculatorState::setHoursText);
}

QWidget* HourlyRateCalculatorDialog::buildSummary(QWidget* body, const QColor& fill) {
  auto* summary = new QWidget(body);
  summary->setObjectName(u"rateSummary"_s);
  // The selector names this widget, which keeps the background and rounding from spreading to the
  // labels inside it.
  summary->setStyleSheet(u"#rateSummary { background: %1; border-radius: 10px; }"_s.arg(fill.name()));
  auto* sum = new QVBoxLayout(summary);
  sum->setContentsMargins(12, 10, 12, 10);
  m_cost = makeLabel(QString(), summary, 13);
  m_cost->setObjectName(u"costLine"_s);
  m_total = makeLabel(QString(), summary, 18, 700);
  m_total->setObjectName(u"totalLine"_s);
  sum->addWidget(m_cost);
  sum->addWidget(m_total);
  return summary;
}

// The scroll area is at least as high as its content up to 440 pixels: content of 300 gets 300,
// while content of 600 gets 440 and may scroll. A dialog not yet on screen, as in the constructor,
// is measured but not refitted.
void HourlyRateCalculatorDialog::fitContent() {
  m_scroll->widget()->adjustSize();
  m_scroll->setMinimumHeight(std::min(m_scroll->widget()->sizeHint().height(), 440));
  if (isVisible()) refitDialog(this);
}

void HourlyRateCalculatorDialog::refresh() {
  const auto& s = AppTheme::current(this).scheme;
  const HourlyRateFigures f = m_state->figures();
  const double hours = m_state->hours();
  using money::formatMoney;
  m_subtitle->setText(u"Custo: "_s + formatMoney(f.costPerHour) + u"/h  •  Sugerido: "_s +
                      formatMoney(f.suggestedPrice) + u"/h"_s);
  m_cost->setText(u"Custo ("_s + hoursText(hours) + u"):  "_s + formatMoney(f.costTotal));
  m_total->setText(u"Valor sugerido:  "_s + formatMoney(f.total));
  {
    // Without the blocker the slider would overwrite typed hours: 2.3 rounds to position 5, which
    // its handler would report back as 2.5.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(int(std::lround(std::clamp(hours, kMinHours, kMaxHours) * 2)));
  }
  m_slider->setToolTip(hoursText(hours));
  if (m_currentValue > 0) {
    // Compares with the total for all the hours, not the hourly rate, and uses the same "at least"
    // test as adequacyText() so that colour and wording agree.
    const bool adequate = m_currentValue >= f.total;
    const QColor colour = theme::legibleOn(QColor(adequate ? kEnoughColour : kShortColour), AppTheme::current(this));
    m_adequacy->setText(adequacyText(m_currentValue, f.total));
    setChipStyle(m_adequacy, colour, AppTheme::withOpacity(colour, 0.1), 8, u"8px 10px"_s);
  }
  // Repeated on each refresh because the role arrives after the dialog has been built.
  m_save->setVisible(m_state->canManage());
  m_save->setBusy(m_state->isSaving());
  m_save->setEnabled(m_state->canSave());
  const QString use = u"Usar "_s + formatMoney(f.total);
  m_use->setText(m_itemName ? use + u" em \""_s + *m_itemName + u"\""_s : use + u" como Valor de Venda"_s);
  (void)s;
}

// Cancelling also yields a result, with no total but with the configuration, so a configuration
// saved before cancelling still reaches the caller. It is the last loaded or saved one; unsaved
// edits in the boxes are left out.
void HourlyRateCalculatorDialog::finish(bool useTotal) {
  m_result = HourlyRateDialogResult{useTotal ? std::optional<qint64>(m_state->figures().total) : std::nullopt,
                                    m_state->config()};
  // Must come last: closing triggers the finished handler, which reads m_result.
  done(useTotal ? 1 : 2);
}

// Success and failure messages appear only if the dialog still exists after the wait, since both
// are anchored to it.
QCoro::Task<void> HourlyRateCalculatorDialog::save() {
  QPointer<HourlyRateCalculatorDialog> self(this);
  try {
    co_await m_state->saveConfig();
    if (self) widgets::showConfirmSnackBar(this, u"Configuração de hora salva!"_s);
  } catch (const AppError& e) {
    if (self) widgets::showThemeErrorSnackBar(this, u"Erro ao salvar configuração: "_s + e.message());
  }
}

QCoro::Task<std::optional<HourlyRateDialogResult>> showHourlyRateCalculator(
    QWidget* anchor, std::optional<QVariantMap> config, std::optional<QString> itemName, QString workspaceId,
    qint64 currentValue, HourlyRateService* service, TeamService* roles) {
  auto* state = new HourlyRateCalculatorState(std::move(workspaceId), std::move(config), service, roles);
  // Built under the anchor so that its colours come from the anchor's theme; the modal host
  // adopts it when it opens.
  auto* dialog = new HourlyRateCalculatorDialog(state, std::move(itemName), currentValue, anchor);
  std::optional<HourlyRateDialogResult> result;
  // Copies the result out at closing time, so the dialog isn't needed afterwards. Capturing
  // `result` by reference works because this coroutine stays suspended, with its locals alive,
  // until the dialog is done.
  QObject::connect(dialog, &widgets::AppDialog::finished, [dialog, &result](int) { result = dialog->result(); });
  // Not awaited, so the dialog opens at once and the save button appears when the role is known.
  state->loadRole();
  co_await widgets::showAppDialog(anchor, dialog);
  co_return result;
}

}  // namespace brivanta::pricing
