/*
 * Turns a document record into launchable lines and, once the user has chosen, into the
 * transaction rows that get stored. loadData reads the accounts, earlier launches, item costs and
 * client name one after another, then setLoaded builds the lines and signals the view. From then
 * on a change in the lines, settings or partial launch is passed on as the changed signal. The
 * forecast and the launch both take their rows from rowsToInsert, which calls addPayloads once per
 * series, so what is shown and what is saved cannot drift apart.
 */
#include "screens/finance_launch/launch_transaction_state.h"

#include <QMap>

#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "models/value_layout.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "services/launch_source_service.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/number_input.h"
#include "utils/transaction_series.h"

namespace brivanta::finance_launch {

using namespace Qt::StringLiterals;

namespace {

// Fields belong to the address block by exact name, so a renamed field drops out of it.
const QStringList kAddressNames{u"Rua / Avenida"_s, u"Bairro"_s, u"Cidade"_s, u"Estado"_s,
                                u"CEP"_s,           u"Complemento"_s, u"Número"_s};

QString taxNote(double percent) { return money::formatPercent(percent, 2); }

// A link to a fee that is not in the list counts as no link.
std::optional<WorkspaceFee> linkedFee(const LaunchInputs& in, qint64 fieldId) {
  const auto link = in.feeLinks.value(fieldId);
  if (!link) return std::nullopt;
  for (const WorkspaceFee& fee : in.fees)
    if (fee.id == *link) return fee;
  return std::nullopt;
}

}  // namespace

// Scales the amounts in proportion so that they add up to the target exactly. Shares are cut down
// to whole cents and the last one takes the rest: 33,33, 33,33 and 33,34 spread to 50,00 give
// 16,66, 16,66 and 16,68.
QList<qint64> spreadToTarget(const QList<qint64>& amounts, qint64 target) {
  QList<qint64> out;
  if (amounts.isEmpty()) return out;
  __int128 sum = 0;
  for (qint64 a : amounts) sum += a;
  // Avoids dividing by zero; the amounts then come back unchanged and need not add up to the
  // target.
  if (sum <= 0) return amounts;
  qint64 given = 0;
  for (qsizetype i = 0; i + 1 < amounts.size(); ++i) {
    // The product is taken in 128 bits because cents times cents can overflow 64.
    const qint64 share = static_cast<qint64>(static_cast<__int128>(amounts[i]) * target / sum);
    out.append(share);
    given += share;
  }
  out.append(target - given);
  return out;
}

// Makes the lines in two passes: the record's own money fields in the type's field order, then the
// sale and cost of its stock relationships. Values and stock lines start selected, while
// surcharges and discounts wait for the user to pick them.
QList<LaunchLine> extractValues(const LaunchInputs& in, const QHash<qint64, qint64>& unitCostCents) {
  QList<LaunchLine> lines;
  QSet<qint64> stockableIds;
  for (const StockableRelationshipValue& v : in.record.stockableRelationshipValues)
    if (v.fieldId) stockableIds.insert(*v.fieldId);

  // The record's slots as every other view reads them: by the linked types' stock, or as stored.
  const ValueLayout layout = ValueLayout::build(in.fields, in.referencedHasStock, stockableIds);

  QList<qint64> order;
  for (qint64 id : in.recordType.fieldOrder) {
    // Non-negative entries are field ids. The address block is a single placeholder entry that
    // expands here into its fields, sorted by id, and other negative entries are dropped. A field
    // missing from the order gives no line.
    if (id >= 0) {
      order.append(id);
    } else if (id == kAddressBlockOrderId) {
      QList<qint64> address;
      for (const CustomField& f : in.fields)
        if (kAddressNames.contains(f.name)) address.append(f.id);
      std::sort(address.begin(), address.end());
      order.append(address);
    }
  }

  for (qint64 id : order) {
    const auto it = std::find_if(in.fields.cbegin(), in.fields.cend(), [id](const CustomField& f) { return f.id == id; });
    // Stockable fields are skipped because the second pass makes their lines from the related
    // items.
    if (it == in.fields.cend() || layout.isStockable(id)) continue;
    const std::optional<int> slot = layout.slotOf(id);
    // A record may hold fewer values than the type has slots; a field past the end gives no line.
    if (!slot || *slot >= in.record.fieldValues.size()) continue;
    const QString text = in.record.fieldValues.at(*slot);
    const CustomField& f = *it;
    // The part the kind plays in the document's money says what line it gives.
    switch (fieldKind(f.type).money) {
      case MoneyRole::amount: {
        qint64 amount = money::readStoredCents(text);
        // An empty, zero or negative amount gives no line, as break leaves the switch here.
        if (amount <= 0) break;
        std::optional<QString> note;
        if (const auto fee = linkedFee(in, f.id)) {
          const money::Fee rule = fee->rule();
          const QString& name = fee->name;
          note = u"+ "_s + name + u" ("_s +
                 (rule.percent ? money::formatPercent(rule.percentValue, 2) : money::formatMoney(rule.fixedCents)) + u')';
          // The linked fee becomes part of the line's own amount and is shown only in the note. It
          // is separate from the fee switches, which add their fees on top of the total.
          amount = money::withFee(amount, rule);
        }
        // Any financial type other than "saida" makes the line income.
        const bool saida = f.financialType == u"saida"_s;
        lines.append({ExtractedItem{f.name, amount, 0.0, ItemKind::valor, note, false}, true, !saida, saida});
        break;
      }
      case MoneyRole::surcharge: {
        // Read as every other view reads it: a percentage, or an amount typed as one.
        const money::Adjustment a = money::readSurchargeText(text);
        // A percentage line keeps amountCents at 0, because its money depends on what is selected;
        // LaunchLines::effectiveTaxAmount works it out when asked.
        if (a.isPercent && a.percent > 0)
          lines.append({ExtractedItem{f.name, 0, a.percent, ItemKind::taxa, taxNote(a.percent), true}, false, true, false});
        else if (!a.isPercent && a.amount.cents() > 0)
          lines.append({ExtractedItem{f.name, a.amount.cents(), 0.0, ItemKind::taxa, std::nullopt, false}, false, true, false});
        break;
      }
      case MoneyRole::discount: {
        const money::Adjustment a = money::readDiscountText(text);
        // The suffix also keeps the discount apart from a value or surcharge of the same name,
        // which the breakdown would otherwise merge into one entry.
        const QString label = f.name + u" (desc.)"_s;
        if (a.isPercent && a.percent > 0)
          lines.append({ExtractedItem{label, 0, a.percent, ItemKind::desconto, taxNote(a.percent), true}, false, true, false});
        else if (!a.isPercent && a.amount.cents() > 0)
          lines.append({ExtractedItem{label, a.amount.cents(), 0.0, ItemKind::desconto, std::nullopt, false}, false, true, false});
        break;
      }
      case MoneyRole::none:
        break;
    }
  }

  for (const StockableRelationshipValue& v : in.record.stockableRelationshipValues) {
    QString name;
    if (v.fieldId) {
      for (const CustomField& f : in.fields)
        if (f.id == *v.fieldId) {
          name = f.name;
          break;
        }
    }
    // Used when the relationship has no field, or its field is unnamed or not in the list.
    if (name.isEmpty()) name = u"Produtos/Serviços"_s;
    qint64 sale = 0;
    qint64 cost = 0;
    for (const RelatedItemWithValue& item : v.items) {
      const double qty = item.quantity.value_or(0.0);
      sale = money::addCents(sale, item.capturedPrice.value_or(money::Money()).times(qty).cents());
      // An item with no instance or no known cost adds nothing to the cost. Three units sold at
      // 20,00 with a unit cost of 12,00 give a sale of 60,00 and a cost of 36,00.
      const qint64 unit = item.instanceId ? unitCostCents.value(*item.instanceId, 0) : 0;
      cost = money::addCents(cost, money::lineTotalCents(qty, unit));
    }
    if (sale > 0)
      lines.append({ExtractedItem{name + u" (Venda)"_s, sale, 0.0, ItemKind::stockSale, std::nullopt, false}, true, true,
                    false});
    // The cost line has neither the income nor the expense switch on; its kind alone brings it
    // into the cost total.
    if (cost > 0)
      lines.append(
          {ExtractedItem{name + u" (Custo)"_s, cost, 0.0, ItemKind::stockCost, u"CMV"_s, false}, true, false, false});
  }
  return lines;
}

// --- state ---------------------------------------------------------------------------------

LaunchTransactionState::LaunchTransactionState(LaunchInputs inputs, AppServices* services, QObject* parent)
    : QObject(parent),
      m_inputs(std::move(inputs)),
      m_finance(AppServices::create<FinanceService>(services)),
      m_source(AppServices::create<LaunchSourceService>(services)),
      m_lines(m_inputs.fees, [this] { emit changed(); }),
      m_settings(baseText(), QDate::currentDate(), [this] { emit changed(); }),
      m_partial(&m_lines, &m_settings, [this] { emit changed(); }) {}

LaunchTransactionState::~LaunchTransactionState() = default;

// Serves as the starting description and as the fallback when the user blanks it. The constructor
// calls it while members are still being set up, so it must read nothing but m_inputs.
QString LaunchTransactionState::baseText() const {
  const qint64 number = m_inputs.record.documentNumber.value_or(m_inputs.record.id);
  return m_inputs.recordType.name + u" #"_s + QString::number(number);
}

QCoro::Task<void> LaunchTransactionState::loadData() {
  // The dialog may close while a read is pending and take this object with it. The inputs are
  // copied into the coroutine, and self is checked after each wait before any member is touched.
  QPointer self(this);
  FinanceService* finance = m_finance.get();
  LaunchSourceService* source = m_source.get();
  const LaunchInputs in = m_inputs;

  QList<AccountRow> accounts;
  QString loadError;
  if (!in.workspaceId.isEmpty()) {
    try {
      accounts = co_await finance->getAccounts(in.workspaceId);
    } catch (const AppError& e) {
      // The picker can still create an account, so the form opens with an empty list.
      loadError = u"Erro ao carregar contas: "_s + errorText(e);
    }
    if (!self) co_return;
  }

  qint64 launched = 0;
  try {
    const QList<TransactionRow> rows = co_await finance->getTransactionsByDocument(in.record.id);
    // Only income rows count as already launched; the expense and cost rows of earlier launches
    // are left out.
    for (const TransactionRow& t : rows)
      if (t.type == TransactionType::entrada) launched = money::addCents(launched, t.amountCents);
  } catch (const AppError& e) {
    // Unread, the amount already launched would count as none and the whole total be offered again.
    if (loadError.isEmpty()) loadError = u"Erro ao carregar os lançamentos do documento: "_s + errorText(e);
  }
  if (!self) co_return;

  QList<qint64> ids;
  for (const StockableRelationshipValue& v : in.record.stockableRelationshipValues)
    for (const RelatedItemWithValue& item : v.items)
      if (item.instanceId) ids.append(*item.instanceId);
  QHash<qint64, qint64> costs;
  if (!ids.isEmpty()) {
    try {
      costs = co_await source->readUnitCosts(ids);
    } catch (const AppError& e) {
      // With no costs read, extractValues makes no cost lines, so the user has to be told. The
      // first error of the load is the one kept.
      if (loadError.isEmpty()) loadError = u"Erro ao carregar os custos dos itens: "_s + errorText(e);
    }
    if (!self) co_return;
  }

  std::optional<QString> clientName;
  if (in.clientRecordId) {
    try {
      clientName = co_await source->readClientName(*in.clientRecordId);
    } catch (const AppError& e) {
      // The client's name only labels the transaction; it is launched without it.
      qWarning().noquote() << u"[Lançamento] cliente indisponível: "_s << errorText(e);
    }
    if (!self) co_return;
  }
  // Set before setLoaded, whose signals may lead the view to read it.
  m_loadError = loadError;
  setLoaded(std::move(accounts), launched, std::move(costs), std::move(clientName));
}

void LaunchTransactionState::setLoaded(QList<AccountRow> accounts, qint64 alreadyLaunchedCents,
                                       QHash<qint64, qint64> unitCostCents, std::optional<QString> clientName) {
  m_accounts = std::move(accounts);
  // The first account is preselected. With an empty list the account stays as it was, and a launch
  // needs one to be chosen.
  if (!m_accounts.isEmpty()) m_account = m_accounts.first();
  m_alreadyLaunched = alreadyLaunchedCents;
  m_clientName = std::move(clientName);
  // Replacing the lines sends no notification of its own, so the signals below go out once, after
  // the rest of the state is in place.
  m_lines.reset(extractValues(m_inputs, unitCostCents));
  m_loading = false;
  emit loadedChanged();
  emit changed();
}

// --- accounts ------------------------------------------------------------------------------

void LaunchTransactionState::chooseAccount(const AccountRow& account) {
  const bool listed = std::any_of(m_accounts.cbegin(), m_accounts.cend(),
                                  [&](const AccountRow& a) { return a.id == account.id; });
  // The picker can hand over an account that was not loaded, such as one just created, and it has
  // to appear in the list from then on.
  if (!listed) m_accounts.append(account);
  m_account = account;
  emit changed();
}

// --- footer --------------------------------------------------------------------------------

QStringList LaunchTransactionState::missingRequirements() const {
  QStringList out;
  if (!m_account) out << u"Selecione uma conta/cofre"_s;
  // The same three totals decide whether rowsToInsert yields anything, so keep both conditions
  // alike.
  if (m_lines.total() <= 0 && m_lines.stockCostTotal() <= 0 && m_lines.saidaValorTotal() <= 0)
    out << u"Selecione ao menos um valor para lançar"_s;
  return out;
}

qint64 LaunchTransactionState::forecastAmount() const {
  const qint64 amount = m_partial.effectiveIncomeTotal();
  const LaunchSettings& set = m_settings;
  // Shows the first share of a divided plan: 100,00 in 3 gives 33,33, with the leftover cent on
  // the last installment. When the amount is per installment, it is shown whole.
  if (set.mode() == LaunchMode::Parcelada && set.amountIsTotal() && set.totalInstallments() > 0)
    return money::splitCents(amount, set.totalInstallments()).value(0);
  return amount;
}

// --- launch --------------------------------------------------------------------------------

void LaunchTransactionState::addPayloads(QList<TransactionRow>& rows, qint64 amountCents, const QString& description,
                                         TransactionType type, const std::optional<Breakdown>& breakdown) const {
  // Appends one series of rows for a single amount: one row, twelve fixed months, or the
  // installments from the chosen start to the total. Income, expenses and costs all pass through
  // here, so the mode, dates and payment settings apply to each alike.
  const LaunchSettings& set = m_settings;
  const LaunchMode mode = set.mode();
  const bool parcelada = mode == LaunchMode::Parcelada;
  const int total = set.totalInstallments();
  const int first = parcelada ? set.startInstallment() : 1;
  const int last = parcelada ? total : (mode == LaunchMode::FixaMensal ? 12 : 1);
  // A start past the total makes no rows.
  if (first > last) return;
  const bool divide = parcelada && set.amountIsTotal() && total > 0;
  // The amount is divided by the whole plan, not by the rows left in it. For 1.000,00 in 10
  // starting at installment 3, rows 3 to 10 carry 100,00 each and 800,00 is launched.
  const QList<qint64> shares = divide ? money::splitCents(amountCents, total) : QList<qint64>();
  // Each label is divided on its own, its remainder on the last installment too.
  QList<QList<qint64>> labelShares;
  if (divide && breakdown)
    for (const auto& entry : *breakdown) labelShares.append(money::splitCents(entry.second, total));
  // One series per call: the income, expense and cost rows of a launch are separate series.
  const std::optional<QString> recurrenceId =
      mode == LaunchMode::Unica ? std::nullopt : std::optional(series::newRecurrenceId());

  for (int k = first; k <= last; ++k) {
    // Dates count from the first row made, so a plan starting at installment 3 puts the chosen
    // dates on installment 3 and moves installment 4 one month on.
    const int offset = k - first;
    TransactionRow t;
    t.workspaceId = m_inputs.workspaceId;
    t.type = type;
    t.amountCents = divide ? shares.value(k - 1) : amountCents;
    t.description = description;
    t.clientInstanceId = m_inputs.clientRecordId;
    t.clientName = m_clientName;
    t.sourceDocumentId = m_inputs.record.id;
    t.documentType = m_inputs.recordType.name;
    if (m_inputs.record.documentNumber) t.documentNumber = QString::number(*m_inputs.record.documentNumber);
    t.paymentMethod = set.paymentMethod();
    t.releaseDate = series::addMonths(set.issueDate(), offset);
    t.dueDate = series::addMonths(set.dueDate(), offset);
    // The paid switch covers just the first row; later installments or months start unpaid.
    t.isPaid = set.isPaid() && k == first;
    if (t.isPaid) t.paymentDate = set.paymentDate();
    t.isFixed = mode == LaunchMode::FixaMensal;
    t.recurrenceId = recurrenceId;
    if (parcelada) {
      t.currentInstallment = k;
      t.totalInstallments = total;
      t.installmentInfo = QString::number(k) + u'/' + QString::number(total);
    }
    // The forecast builds rows before an account is chosen, so the account may be empty here.
    if (m_account) t.fromAccountId = m_account->id;
    if (breakdown && !breakdown->isEmpty()) {
      if (divide) {
        Breakdown part;
        for (qsizetype i = 0; i < breakdown->size(); ++i)
          part.append({breakdown->at(i).first, labelShares.at(i).value(k - 1)});
        t.fieldBreakdown = part;
      } else {
        // Undivided rows each carry the full amount, and so the full breakdown.
        t.fieldBreakdown = breakdown;
      }
    }
    rows.append(t);
  }
}

QList<TransactionRow> LaunchTransactionState::buildRows() const {
  // A launch needs an account, whereas the forecast calls rowsToInsert directly and works without
  // one.
  if (!m_account) return {};
  return rowsToInsert();
}

QList<qint64> LaunchTransactionState::forecastInstallments() const {
  // Read off the rows a launch inserts, so the forecast is what gets saved, to the cent.
  QMap<QDate, qint64> byDue;
  for (const TransactionRow& t : rowsToInsert())
    if (t.type == TransactionType::entrada) byDue[t.dueDate] += t.amountCents;
  return byDue.values();
}

QString LaunchTransactionState::installmentsText(const QList<qint64>& amounts) {
  QStringList parts;
  // Joins neighbouring equal amounts: 33,33, 33,33 and 33,34 read as "2 ×" the first and "1 ×" the
  // last. Equal amounts with a different one between them stay separate.
  for (qsizetype i = 0; i < amounts.size();) {
    qsizetype run = 1;
    while (i + run < amounts.size() && amounts.at(i + run) == amounts.at(i)) ++run;
    parts << QString::number(run) + u" × "_s + money::formatMoney(amounts.at(i));
    i += run;
  }
  return parts.join(u" + "_s);
}

// Builds the rows in a fixed order: income, expenses, then cost of goods. Grouped gives at most
// one series for each of the three, otherwise each line gets its own. The partial amount changes
// the income alone.
QList<TransactionRow> LaunchTransactionState::rowsToInsert() const {
  QList<TransactionRow> rows;
  const LaunchLines& lines = m_lines;
  const bool grouped = m_settings.isGrouped();
  const qint64 incomeTotal = lines.total();
  const qint64 expenseTotal = lines.saidaValorTotal();
  const qint64 costTotal = lines.stockCostTotal();
  if (incomeTotal <= 0 && costTotal <= 0 && expenseTotal <= 0) return rows;

  const QString trimmed = m_settings.description().trimmed();
  const QString base = trimmed.isEmpty() ? baseText() : trimmed;
  std::optional<Breakdown> breakdown = grouped ? lines.breakdown() : std::nullopt;

  if (incomeTotal > 0) {
    if (grouped) {
      const bool partial = m_partial.isOn() && m_partial.cents() > 0;
      const qint64 amount = m_partial.effectiveIncomeTotal();
      if (partial && breakdown && amount != incomeTotal) {
        // The labels keep their shares of the part launched, to the cent.
        QList<qint64> values;
        qint64 sum = 0;
        for (const auto& e : *breakdown) {
          values.append(e.second);
          sum += e.second;
        }
        // The target is the labels' own sum, scaled like the amount. With labels of 150,00 and
        // 50,00, a total of 200,00 and a part of 100,00, the first gets 75,00 and the last takes
        // the remaining 25,00, which also absorbs any rounding.
        const qint64 target = money::mulDivCents(sum, amount, incomeTotal);
        qint64 given = 0;
        for (qsizetype i = 0; i < breakdown->size(); ++i) {
          const qint64 v = i + 1 < breakdown->size() ? money::mulDivCents(values.at(i), amount, incomeTotal) : target - given;
          (*breakdown)[i].second = v;
          given += v;
        }
      }
      addPayloads(rows, amount, u"Ref. "_s + base + (partial ? u" (Parcial)"_s : u" (Agrupado)"_s),
                  TransactionType::entrada, breakdown);
    } else {
      // One row per income line and one for the workspace fees; discounts (and fees that
      // lower the price) are spread over them so they add up to the total shown.
      QList<qint64> amounts;
      QStringList labels;
      for (int i = 0; i < lines.all().size(); ++i) {
        if (!lines.countsAsIncome(i)) continue;
        // This returns the plain amount for lines that are not percentages, so it serves values
        // and stock sales too.
        const qint64 a = lines.effectiveTaxAmount(lines.all().at(i).item);
        if (a <= 0) continue;
        amounts.append(a);
        labels.append(lines.all().at(i).item.label);
      }
      const qint64 fees = lines.workspaceFeeTotal();
      // A negative fee sum gets no row of its own; the spread below takes it out of the other
      // rows.
      if (fees > 0) {
        amounts.append(fees);
        labels.append(u"Taxas do workspace"_s);
      }
      // Lines of 100,00 and 50,00 with a discount of 30,00 total 120,00 and become 80,00 and
      // 40,00. The result keeps the order and size of amounts, which is why labels can be read by
      // the same index.
      const QList<qint64> spread = spreadToTarget(amounts, incomeTotal);
      for (qsizetype i = 0; i < spread.size(); ++i)
        if (spread.at(i) > 0)
          addPayloads(rows, spread.at(i), u"Ref. "_s + base + u" — "_s + labels.at(i), TransactionType::entrada,
                      std::nullopt);
    }
  }

  // Expenses come from the value lines marked as such. A line marked both ways gives an income row
  // and an expense row.
  if (expenseTotal > 0) {
    if (grouped) {
      addPayloads(rows, expenseTotal, u"Despesa: "_s + base + u" (Agrupado)"_s, TransactionType::saida, std::nullopt);
    } else {
      for (const LaunchLine& l : lines.all())
        if (l.selected && l.item.kind == ItemKind::valor && l.expense && l.item.amountCents > 0)
          addPayloads(rows, l.item.amountCents, u"Despesa: "_s + base + u" — "_s + l.item.label,
                      TransactionType::saida, std::nullopt);
    }
  }

  if (grouped) {
    if (costTotal > 0)
      addPayloads(rows, costTotal, u"CMV: "_s + base + u" (Agrupado)"_s, TransactionType::saida, std::nullopt);
  } else {
    // No check for zero is needed, since extractValues makes cost lines only for costs above zero.
    for (const ExtractedItem& item : lines.selectedCostItems())
      addPayloads(rows, item.amountCents, u"CMV: "_s + base + u" — "_s + item.label, TransactionType::saida,
                  std::nullopt);
  }
  return rows;
}

// Stores the rows in one call and returns true once that call succeeds. It returns false when
// there is nothing to launch, a launch is already running, or the call fails with an AppError,
// whose text is left in m_launchError.
QCoro::Task<bool> LaunchTransactionState::launch() {
  // Stops a second click from sending the rows twice while the first call is pending.
  if (m_launching) co_return false;
  // The rows are fixed before the wait, so switches flipped meanwhile do not change what is being
  // saved.
  const QList<TransactionRow> rows = buildRows();
  if (rows.isEmpty()) co_return false;
  QPointer self(this);
  FinanceService* finance = m_finance.get();
  m_launching = true;
  m_launchError.clear();
  // The key is kept after a failure, so a retry sends the same key as the first attempt instead of
  // looking like a new launch.
  if (m_launchKey.isEmpty()) m_launchKey = backend::newCreateKey();
  const QString key = m_launchKey;
  emit changed();
  try {
    co_await finance->createTransactions(rows, key);
  } catch (const AppError& e) {
    if (!self) co_return false;
    m_launching = false;
    // Errors that already say whether the rows were saved are shown as they are; the others get
    // the prefix.
    m_launchError = backend::saysWhetherSaved(e) ? errorText(e) : u"Erro ao lançar: "_s + errorText(e);
    emit changed();
    co_return false;
  }
  // The rows are stored even if the dialog has gone, so the result is still true, but no member
  // may be touched.
  if (!self) co_return true;
  m_launching = false;
  emit changed();
  co_return true;
}

}  // namespace brivanta::finance_launch
