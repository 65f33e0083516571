// One document, every view: generated documents are filled in the record form, stored as the save
// stores them, reopened, printed, launched, shown in the calendar's popup, on the workflow cards
// and in the message templates; each figure two views show must be the same cents, and the cents
// of a reference worked out here in whole numbers. A printed item line is its printed quantity
// times its printed price.
#include <QtTest>

#include <random>

#include "fee_fixture.h"
#include "models/custom_field.h"
#include "models/entity_instance.h"
#include "models/stock_info.h"
#include "models/rows/record_rows.h"
#include "models/rows/pdf_settings.h"
#include "screens/calendar/calendar_logic.h"
#include "screens/dashboard/dashboard_logic.h"
#include "screens/finance_launch/launch_transaction_state.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "services/records/field_value_index.h"
#include "services/records/message_template_service.h"
#include "services/pdf/document_totals.h"
#include "services/pdf/document_values.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/number_input.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::record_editor;

namespace {

// The generated values take ids from 10 upward, at most three of them, so they stay below the rate
// at 20. The ascending order value, rate, discount, items matters because slotTexts lays the
// stored texts out by id.
constexpr qint64 kFirstValue = 10, kRate = 20, kDiscount = 30, kItems = 900, kProductType = 77;

// A document as a user types it. Percentages are in hundredths of a percent, quantities in
// thousandths, money in cents: the reference below works on these whole numbers only.
struct Case {
  // One money field. The unit of feeValue depends on fee: 450 is 4,5 % under Percent and R$ 4,50
  // under Fixed.
  struct Value {
    qint64 cents = 0;
    enum { None, Percent, Fixed } fee = None;
    qint64 feeValue = 0;  // hundredths of a percent, or cents
    // When set, save writes this text over the one the form produced, so cents has to be what the
    // text reads as: "1.005" goes with 101.
    QString storedOverride{};  // an older stored text that reads as `cents`
  };
  // One stock item: 300 thousandths at 1995 cents is 0,3 x R$ 19,95.
  struct Line {
    qint64 thousandths = 0;
    qint64 priceCents = 0;
  };
  QList<Value> values;
  QList<Line> lines;
  enum { NoRate, RatePercent, RateAmount } rate = NoRate;
  // Hundredths of a percent under RatePercent, cents under RateAmount: 1000 is 10 % in the first
  // mode and R$ 10,00 in the second.
  qint64 rateValue = 0;  // hundredths of a percent, or cents
  // DiscountPercentText: a discount stored as a percentage's text ("10%", "2,5%"), as older
  // records and other clients hold it.
  enum { NoDiscount, DiscountAmount, DiscountPercent, DiscountPercentText } discount = NoDiscount;
  // Cents under DiscountAmount, hundredths of a percent under both percentage kinds.
  qint64 discountValue = 0;
};

// The expected cents of a Case. subtotal already contains stockSum, so adding the two would count
// the items twice.
struct Reference {
  QList<qint64> values;  // each money field with its fee
  QList<qint64> lines;
  qint64 stockSum = 0, subtotal = 0, surcharge = 0, discount = 0, total = 0;
};

// Divides with halves rounded away from zero, for a positive d. 0,3 x R$ 19,95 is 598500 / 1000,
// and (2 * 598500 + 1000) / 2000 gives 599. The sign is taken off first because integer division
// truncates toward zero, which would round negative halves wrongly.
qint64 rounded(__int128 n, __int128 d) {
  const bool negative = n < 0;
  if (negative) n = -n;
  const __int128 q = (2 * n + d) / (2 * d);
  return static_cast<qint64>(negative ? -q : q);
}

// The order of the steps is the rule under test: fees go on the values, the item lines join the
// subtotal, the surcharge is taken on that subtotal, and a percentage discount is taken on
// subtotal plus surcharge. R$ 105,99 at 4,5 % gives 476,955 cents, rounded to 477, and a total of
// 11076.
Reference referenceOf(const Case& s) {
  Reference r;
  for (const Case::Value& v : s.values) {
    qint64 amount = v.cents;
    // A fee rides on an amount charged; an empty field carries none.
    if (v.cents != 0 && v.fee == Case::Value::Percent) amount += rounded(__int128(v.cents) * v.feeValue, 10000);
    if (v.cents != 0 && v.fee == Case::Value::Fixed) amount += v.feeValue;
    // Each field is rounded with its own fee before it is summed. Rounding only the sum could
    // differ by a cent from the rows a view prints.
    r.values << amount;
    r.subtotal += amount;
  }
  for (const Case::Line& l : s.lines) {
    // Lines are rounded one by one for the same reason: the table total has to be the sum of the
    // lines shown.
    r.lines << rounded(__int128(l.thousandths) * l.priceCents, 1000);
    r.stockSum += r.lines.last();
  }
  r.subtotal += r.stockSum;
  if (s.rate == Case::RatePercent) r.surcharge = rounded(__int128(r.subtotal) * s.rateValue, 10000);
  // An amount typed is the amount charged, whatever the subtotal.
  if (s.rate == Case::RateAmount) r.surcharge = s.rateValue;
  if (s.discount == Case::DiscountAmount) r.discount = s.discountValue;
  if (s.discount == Case::DiscountPercent || s.discount == Case::DiscountPercentText)
    r.discount = rounded(__int128(r.subtotal + r.surcharge) * s.discountValue, 10000);
  // Not held at zero: a discount of one cent on an empty document gives -1.
  r.total = r.subtotal + r.surcharge - r.discount;
  return r;
}

// Writes hundredths as a decimal text with the given separator: 450 is "4,50", 1000 is "10". The
// padding to two digits matters for small fractions, since 5 must become "0,05" and not "0,5".
// Expects h to be zero or more.
QString hundredthsText(qint64 h, QChar point) {
  QString text = QString::number(h / 100);
  if (h % 100) text += point + QStringLiteral("%1").arg(h % 100, 2, 10, QLatin1Char('0'));
  return text;
}

// The fee id carries the index of its value, not its place among the rows, so fees on values 0 and
// 2 are "fee0" and "fee2". fill, printedDocument and check build the same ids; a change here has
// to be made there too.
QList<WorkspaceFee> feeRows(const Case& s) {
  QList<WorkspaceFee> rows;
  for (qsizetype i = 0; i < s.values.size(); ++i) {
    const Case::Value& v = s.values[i];
    if (v.fee == Case::Value::None) continue;
    const bool percent = v.fee == Case::Value::Percent;
    // Dividing by 100 serves both kinds: 450 becomes 4.5, meaning percent for one and reais for
    // the other.
    rows << testing::storedFee("fee" + QString::number(i), percent ? "Cartão" : "Frete", double(v.feeValue) / 100.0,
                               percent ? "percentual" : "fixo");
  }
  return rows;
}

CustomField field(qint64 id, const QString& name, FieldType type) {
  CustomField f;
  f.id = id;
  f.name = name;
  f.type = type;
  return f;
}

// Builds a type with one field per value, then one rate, one discount and one items field. The
// rate and discount fields exist even when the case uses neither, so their stored slots are
// present in each document.
RecordTypeInfo typeOf(const Case& s) {
  RecordTypeInfo info;
  for (qsizetype i = 0; i < s.values.size(); ++i)
    info.fields << field(kFirstValue + i, "Serviço " + QString::number(i), FieldType::valor);
  info.fields << field(kRate, "Juros", FieldType::taxa) << field(kDiscount, "Abatimento", FieldType::desconto);
  CustomField items = field(kItems, "Itens", FieldType::relacionamento);
  items.selectionType = QStringLiteral("multipla");
  items.referencedEntityId = kProductType;
  info.fields << items;
  info.type.name = QStringLiteral("Orçamento");
  for (const CustomField& f : info.fields) info.type.fieldOrder << f.id;
  // Marks the referenced type as having stock, which is what makes the items field the stockable
  // one. check passes the same pair when it builds the value index.
  info.referencedHasStock = {{kProductType, true}};
  info.derive();
  return info;
}

// The form as the user fills it.
void fill(RecordFormModel& form, const RecordTypeInfo& info, const Case& s) {
  // The form is reset to the type before anything is entered, so nothing is left over from an
  // earlier fill.
  form.reset(info, false);
  for (qsizetype i = 0; i < s.values.size(); ++i) {
    form.setAmount(kFirstValue + i, s.values[i].cents);
    if (s.values[i].fee != Case::Value::None) form.setFieldFeeSelection(kFirstValue + i, "fee" + QString::number(i));
  }
  // A percentage is typed as text with no mode set, while an amount needs its mode switched to
  // "valor" first.
  if (s.rate == Case::RatePercent) form.setText(kRate, hundredthsText(s.rateValue, QLatin1Char(',')));
  if (s.rate == Case::RateAmount) {
    form.setRateMode(kRate, QStringLiteral("valor"));
    form.setRateAmount(kRate, s.rateValue);
  }
  if (s.discount == Case::DiscountAmount) form.setAmount(kDiscount, s.discountValue);
  // Both percentage kinds are typed the same way. They part only in save, which replaces the
  // stored text for DiscountPercentText.
  if (s.discount == Case::DiscountPercent || s.discount == Case::DiscountPercentText) {
    form.setDiscountMode(kDiscount, QStringLiteral("porcentagem"));
    form.setDiscountPercent(kDiscount, hundredthsText(s.discountValue, QLatin1Char(',')));
  }
  // Item ids start at 1. The quantity goes in as a double, 300 thousandths as 0.3, so the views
  // have to recover the written decimal to reach the reference's cents.
  QList<RelatedItemWithValue> items;
  for (qsizetype i = 0; i < s.lines.size(); ++i)
    items.append({i + 1, double(s.lines[i].thousandths) / 1000.0, money::Money::fromCents(s.lines[i].priceCents)});
  form.setValue(kItems, items);
}

// What the save writes: the value slots (ascending field ids, the stockable field left out) and
// the stock items as JSON.
struct Stored {
  QHash<qint64, QString> values;
  QJsonArray items;
  // Fee choices travel beside the slot texts and have to be handed to the reopened form
  // separately.
  QHash<qint64, std::optional<QString>> fees;
};

// Stores what the form holds, then swaps in the older texts a case asks for. The subtotal is
// worked out first because every field's text is requested with it; a discount typed as a
// percentage is stored as the amount it came to, as the calendar check in check() expects.
Stored save(RecordFormModel& form, const RecordTypeInfo& info, const Case& s, const QList<WorkspaceFee>& fees) {
  Stored out;
  const qint64 subtotal = form.calculateTotalCents(info, fees);
  for (const CustomField& f : info.fields)
    if (f.id != kItems) out.values.insert(f.id, form.fieldValueText(info, f, subtotal));
  // Runs after the loop above so that the older text replaces the form's own.
  for (qsizetype i = 0; i < s.values.size(); ++i)
    if (!s.values[i].storedOverride.isEmpty()) out.values.insert(kFirstValue + i, s.values[i].storedOverride);
  // Odd values are written with a comma and even ones with a point, so both spellings are covered:
  // 1001 is "10,01%" and 250 is "2.50%". Whole percentages have no separator: 1000 is "10%".
  if (s.discount == Case::DiscountPercentText)
    out.values.insert(kDiscount, hundredthsText(s.discountValue, QLatin1Char(s.discountValue % 2 ? ',' : '.')) + "%");
  out.fees = form.fieldFeeSelections();
  // The item list is taken from the form rather than from the case, so an item the form lost or
  // changed also shows up in the later views.
  const FormValue v = form.value(kItems);
  if (const auto* list = std::get_if<QList<RelatedItemWithValue>>(&v))
    for (const RelatedItemWithValue& item : *list) out.items.append(item.toJson());
  return out;
}

// A slot is tied to its field by position alone, and QHash keeps no order, so the ids are sorted
// first. With two values the texts belong to ids 10, 11, 20 and 30. The items field has no slot
// because save leaves it out.
QStringList slotTexts(const Stored& stored) {
  QList<qint64> ids = stored.values.keys();
  std::sort(ids.begin(), ids.end());
  QStringList out;
  for (qint64 id : ids) out << stored.values.value(id);
  return out;
}

// Builds the row that the PDF and the value index read. Amounts and items come from the stored
// form, with the items going through JSON, so a loss in storage is seen here as well; the fee
// selections are set again from the case.
EntityInstanceRow printedDocument(const RecordTypeInfo& info, const Stored& stored, const Case& s) {
  CustomEntityRow type;
  type.id = 1;
  type.name = info.type.name;
  for (const CustomField& f : info.fields) {
    CustomFieldRow sf;
    sf.id = f.id;
    sf.name = f.name;
    sf.type = f.type == FieldType::valor            ? FieldType::valor
              : f.type == FieldType::taxa           ? FieldType::taxa
              : f.type == FieldType::desconto       ? FieldType::desconto
                                                    : FieldType::relacionamento;
    if (f.id == kItems) sf.selectionType = QStringLiteral("multipla");
    type.customFields << sf;
    type.fieldOrder << f.id;
  }
  type.templateType = QStringLiteral("documento");
  EntityInstanceRow doc;
  doc.id = 1;
  doc.customEntity = type;
  doc.fieldValues = slotTexts(stored);
  StockableRelationshipValue items;
  items.fieldId = kItems;
  for (const QJsonValue& item : stored.items) items.items << RelatedItemWithValue::fromJson(item.toObject());
  doc.stockableRelationshipValues << items;
  for (qsizetype i = 0; i < s.values.size(); ++i)
    if (s.values[i].fee != Case::Value::None) doc.fieldFeeSelections.insert(kFirstValue + i, "fee" + QString::number(i));
  return doc;
}

// The same stored data in the shape the form and the launch dialog load. It carries no fee
// selections, so both callers supply them separately.
EntityInstance reopenedRecord(const Stored& stored) {
  EntityInstance record;
  record.id = 1;
  record.fieldValues = slotTexts(stored);
  StockableRelationshipValue items;
  items.fieldId = kItems;
  for (const QJsonValue& item : stored.items) items.items << RelatedItemWithValue::fromJson(item.toObject());
  record.stockableRelationshipValues << items;
  return record;
}

// Every view of one document against the reference; the first difference names view and figure.
QString check(const Case& s) {
  const Reference ref = referenceOf(s);
  const QList<WorkspaceFee> fees = feeRows(s);
  const RecordTypeInfo info = typeOf(s);
  QStringList bad;
  // Collects a difference instead of stopping, so a failing case lists each figure that disagrees
  // and shows whether one view is wrong or several.
  auto expect = [&bad](const char* what, qint64 got, qint64 want) {
    if (got != want) bad << QStringLiteral("%1: %2, expected %3").arg(QLatin1String(what)).arg(got).arg(want);
  };

  // The record form and its value summary, as typed, then after a save and a reopen.
  RecordFormModel form;
  fill(form, info, s);
  auto summaryAgrees = [&](const char* when, const SummaryFigures& f) {
    // The temporary QByteArray lives until the whole call has finished, so the pointer from
    // constData stays valid inside expect.
    expect(QByteArray(when).append(" subtotal").constData(), f.subtotal, ref.subtotal);
    expect(QByteArray(when).append(" surcharge").constData(), f.rateAmount, ref.surcharge);
    expect(QByteArray(when).append(" with surcharge").constData(), f.withRate, ref.subtotal + ref.surcharge);
    expect(QByteArray(when).append(" discount").constData(), f.discount, ref.discount);
    expect(QByteArray(when).append(" total").constData(), f.total, ref.total);
  };
  summaryAgrees("form", formSummary(info, form, fees));
  const Stored stored = save(form, info, s, fees);
  RecordFormModel reopened;
  reopened.reset(info, false);
  reopened.load(info, reopenedRecord(stored), QString());
  // Set after load because the record holds no fee selections. Without them the reopened summary
  // would lack the fees that the reference counts.
  reopened.setFieldFeeSelections(stored.fees);
  summaryAgrees("reopened form", formSummary(info, reopened, fees));
  // A surcharge typed as an amount reopens as that amount, in its mode.
  if (s.rate == Case::RateAmount) {
    // The mode is checked apart from the figures because a percentage cannot stand in for a typed
    // amount: R$ 10,00 on R$ 123.456,78 is about 0,0081 %, and kept to two decimals as 0,01 % it
    // would come back as R$ 12,35.
    if (reopened.rateMode(kRate) != QLatin1String("valor")) bad << "reopened surcharge mode " + reopened.rateMode(kRate);
    expect("reopened surcharge amount", reopened.rateAmount(kRate), s.rateValue);
  }
  // The document's transactions dialog is offered the document's total.
  expect("transactions dialog total", documentTotalCents(info, reopened, fees), ref.total);

  // The PDF and the studio's preview: the item table, and every row of the totals block.
  const EntityInstanceRow doc = printedDocument(info, stored, s);
  const pdf::StockTableFigures table = pdf::stockTableFigures(doc.stockableRelationshipValues.first());
  // Walks the reference's lines and reads the table with value(), so a table with too few lines
  // gives a default figure to compare instead of an access out of range.
  for (qsizetype i = 0; i < ref.lines.size(); ++i) {
    expect("pdf item line", table.lines.value(i).cents(), ref.lines[i]);
    expect("pdf item price", table.unitPrices.value(i).cents(), s.lines[i].priceCents);
    // What the page prints: the quantity, the price and the line; the first two multiply to the third.
    const QString quantity = numbers::formatQuantity(doc.stockableRelationshipValues.first().items.value(i).quantity.value_or(0));
    const QString price = money::formatCurrency(table.unitPrices.value(i).cents());
    const QString line = money::formatCurrency(table.lines.value(i).cents());
    // Reading the printed texts back gives whole units, thousandths for the quantity and cents for
    // the price, hence the division by 1000: "0,3" and "R$ 19,95" give 300 and 1995, which come to
    // R$ 5,99.
    const auto printedQuantity = numbers::readTyped(numbers::Kind::Quantity, quantity).units;
    const auto printedPrice = numbers::readTyped(numbers::Kind::Money, price).units;
    // The tests for unreadable text come first, so the values are dereferenced only when both
    // exist.
    if (!printedQuantity || !printedPrice ||
        money::formatCurrency(rounded(__int128(*printedQuantity) * *printedPrice, 1000)) != line)
      bad << QStringLiteral("printed %1 x %2 is not %3").arg(quantity, price, line);
  }
  expect("pdf table total", table.total.cents(), ref.stockSum);
  const PdfSettingsRow settings;
  const pdf::DocumentTotals totals = pdf::computeTotals(doc, settings, pdf::DocumentValues(), fees);
  // Despite its name, totals.total is compared with the subtotal, before surcharge and discount.
  expect("pdf subtotal", totals.total, ref.subtotal);
  expect("pdf surcharge", totals.surcharge, ref.surcharge);
  expect("pdf discount", totals.discount, ref.discount);
  const TotalsConfig& c = settings.totals;
  // Expected cents for each label, taken from the same settings that label the rows. The cash
  // figure leaves the surcharge out, while the instalment figure and the overall total include it.
  const QHash<QString, qint64> byLabel{{c.stockSumLabel, ref.stockSum},
                                       {c.subtotalLabel, ref.subtotal},
                                       {c.taxLabel, ref.subtotal + ref.surcharge},
                                       {c.discountLabel, ref.discount},
                                       {c.finalCashLabel, ref.subtotal - ref.discount},
                                       {c.finalInstallmentLabel, ref.total},
                                       {c.valorTotalLabel, ref.total}};
  for (const pdf::TotalsRow& row : totals.rows) {
    // "Serviço " is eight characters long, so mid(8) leaves the index typeOf put in the field
    // name. Such a row is compared with the value including its fee. A label found in neither
    // place is held against -1.
    const int index = row.label.startsWith("Serviço ") ? row.label.mid(8).toInt() : -1;
    const qint64 want = index >= 0 ? ref.values.value(index) : byLabel.value(row.label, -1);
    expect(qPrintable("pdf row " + row.label), row.cents, want);
  }
  // The closing row is demanded only when there is a subtotal or a discount. With no rows at all,
  // value() gets index -1 and returns a default row.
  if (ref.subtotal != 0 || ref.discount != 0) expect("pdf rows end on the total", totals.rows.value(totals.rows.size() - 1).cents, ref.total);

  // The launch dialog with every line switched on, and the ledger rows it inserts.
  finance_launch::LaunchInputs in;
  in.record = reopenedRecord(stored);
  in.recordType = info.type;
  in.fields = info.fields;
  in.fees = fees;
  for (qsizetype i = 0; i < s.values.size(); ++i)
    if (s.values[i].fee != Case::Value::None) in.feeLinks.insert(kFirstValue + i, "fee" + QString::number(i));
  finance_launch::LaunchTransactionState launch(in, nullptr);
  AccountRow account;
  account.id = 5;
  launch.setLoaded({account}, 0, {}, std::nullopt);
  // Only with every line selected do the dialog's sums cover the whole document and compare with
  // the reference.
  for (int i = 0; i < launch.lines().all().size(); ++i) launch.lines().setSelected(i, true);
  expect("launch subtotal", launch.lines().subtotal(), ref.subtotal);
  expect("launch surcharge", launch.lines().taxTotal(), ref.surcharge);
  expect("launch discount", launch.lines().discountTotal(), ref.discount);
  expect("launch total", launch.lines().total(), ref.total);
  QList<TransactionRow> income;
  for (const TransactionRow& t : launch.buildRows())
    if (t.type == TransactionType::entrada) income << t;
  // A total of zero or less must produce no income, although the dialog's own total above is still
  // compared with the signed figure.
  expect("ledger income", dashboard::totalCents(income), ref.total > 0 ? ref.total : 0);

  // The value index behind the message templates and the workflow cards: what the client pays.
  FieldValueIndex index = FieldValueIndex::build(*doc.customEntity, doc, {{kProductType, true}});
  // The document holds only the ids of its fees, so the index needs the fee rows before its total
  // is asked for.
  index.setWorkspaceFees(fees);
  expect("workflow card total", index.documentTotalCents(), ref.total);
  const MessageResolveContext context{&index, nullptr};
  // The token resolves to an optional. An empty one differs from any text, so an unresolved token
  // is reported, shown as "none".
  if (MessageTemplateService::resolveToken("documento.total", context) != money::formatMoney(ref.total))
    bad << "template total " + MessageTemplateService::resolveToken("documento.total", context).value_or("none");

  // The calendar's record popup shows the stored amounts as everything else does.
  for (qsizetype i = 0; i < s.values.size(); ++i)
    if (calendar_ui::formatValue("valor", stored.values.value(kFirstValue + i)) != money::formatMoney(s.values[i].cents))
      bad << "calendar value " + calendar_ui::formatValue("valor", stored.values.value(kFirstValue + i));
  // A discount stored as a percentage text is shown as a percentage, such as "10%". One typed as a
  // percentage was turned into money by the save, so it is shown as that amount.
  const QString discountShown = calendar_ui::formatValue("desconto", stored.values.value(kDiscount));
  const QString discountWanted = s.discount == Case::DiscountPercentText
                                     ? money::formatPercent(double(s.discountValue) / 100.0, 2)
                                     : money::formatMoney(ref.discount);
  if (discountShown != discountWanted) bad << "calendar discount " + discountShown;
  return bad.join(QStringLiteral("; "));
}

// A generated document: sizes and amounts drawn so that zero, one cent, whole reais and the
// largest prices all come up often.
Case generated(std::mt19937_64& rng) {
  // Both ends are included. Each draw advances the shared generator, so adding, removing or
  // reordering draws changes all the documents generated after that point.
  auto pick = [&rng](qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(rng); };
  auto cents = [&](qint64 max) {
    // Cases 4 and 5 both reach the default, so a third of the draws are spread over the whole
    // range and the rest land on the edge values.
    switch (pick(0, 5)) {
      case 0: return qint64(0);
      case 1: return qint64(1);
      case 2: return pick(1, 999) * 100;
      case 3: return max;
      default: return pick(1, max);
    }
  };
  Case s;
  for (qint64 i = pick(0, 3); i > 0; --i) {
    Case::Value v;
    v.cents = cents(999999999);
    const qint64 fee = pick(0, 2);
    // A percentage fee is either an arbitrary one from 0,01 % to 20 %, which tends to leave
    // fractions of a cent, or a multiple of 0,5 % up to 10 %.
    if (fee == 1) v.fee = Case::Value::Percent, v.feeValue = pick(0, 1) ? pick(1, 2000) : pick(1, 20) * 50;
    if (fee == 2) v.fee = Case::Value::Fixed, v.feeValue = cents(100000);
    s.values << v;
  }
  for (qint64 i = pick(0, 4); i > 0; --i) {
    // 0 gives less than one unit, 1 gives whole units up to 100, and 2 or 3 give any thousandth up
    // to 100 units.
    const qint64 q = pick(0, 3);
    s.lines << Case::Line{q == 0 ? pick(1, 999) : q == 1 ? pick(1, 100) * 1000 : pick(1, 100000), cents(999999999)};
  }
  // Taken before a rate or discount is set; neither enters the subtotal, so the figure is exact.
  // It is kept at 1 or more because the draws below use it as an upper bound and need a range that
  // is not reversed.
  const qint64 subtotalGuess = std::max<qint64>(1, referenceOf(s).subtotal);
  switch (pick(0, 2)) {
    case 1:
      s.rate = Case::RatePercent;
      s.rateValue = pick(0, 1) ? pick(0, 5000) : pick(0, 100) * 100;
      break;
    case 2:
      s.rate = Case::RateAmount;
      s.rateValue = pick(0, 2) == 0 ? 1 : pick(1, std::min<qint64>(subtotalGuess, 999999999));
      break;
    default:
      break;
  }
  switch (pick(0, 3)) {
    case 3:
      s.discount = Case::DiscountPercentText;
      // Starts at 0,01 % and ends at 100 %, so a percentage discount cannot exceed the subtotal
      // plus surcharge.
      s.discountValue = pick(0, 1) ? pick(1, 10000) : pick(1, 100) * 100;
      break;
    case 1:
      s.discount = Case::DiscountAmount;
      s.discountValue = pick(0, 2) == 0 ? 1 : pick(0, std::min<qint64>(subtotalGuess, 999999999));
      break;
    case 2:
      s.discount = Case::DiscountPercent;
      s.discountValue = pick(0, 10000);
      break;
    default:
      break;
  }
  return s;
}

}  // namespace

// Lets QTest carry a Case in a data column. The macro has to stand outside any namespace, hence
// its place after the anonymous one.
Q_DECLARE_METATYPE(Case)

class MoneyDocumentTest : public QObject {
  Q_OBJECT

 private slots:
  void everyViewAgrees_data() {
    QTest::addColumn<Case>("typed");
    using V = Case::Value;
    Case item;
    item.lines = {{300, 1995}};
    QTest::newRow("0,3 x R$ 19,95 is R$ 5,99 on the item line, the table and the totals") << item;
    Case surcharge;
    surcharge.values = {V{12345678}};
    surcharge.rate = Case::RateAmount;
    surcharge.rateValue = 1000;
    QTest::newRow("R$ 10,00 surcharge typed on R$ 123.456,78 stays R$ 10,00") << surcharge;
    // A copy keeps the RateAmount mode; only the figures change.
    Case small = surcharge;
    small.values = {V{123457}};
    small.rateValue = 777;
    QTest::newRow("R$ 7,77 surcharge typed on R$ 1.234,57 stays R$ 7,77") << small;
    Case launched;
    launched.values = {V{10599}};
    launched.rate = Case::RatePercent;
    // 4,5 % of 10599 is 476,955 cents, rounded to 477, and 10599 + 477 is 11076.
    launched.rateValue = 450;
    QTest::newRow("the document total is R$ 110,76, not the subtotal R$ 105,99") << launched;
    Case thousandths;
    // 1234 x 1000000000 / 1000 is 1234000000 cents. The second line, 333 x 1999 / 1000, is 665,667
    // and rounds to 666.
    thousandths.lines = {{1234, 1000000000}, {333, 1999}};
    QTest::newRow("1,234 x R$ 10.000.000,00 prints 1,234 beside R$ 12.340.000,00") << thousandths;
    Case laterItems = small;
    // The item raises the subtotal from 123457 to 6413457 cents. A surcharge kept as a share of
    // the old subtotal would grow with it.
    laterItems.lines = {{1000, 6290000}};
    QTest::newRow("a R$ 7,77 surcharge stays R$ 7,77 once items are added") << laterItems;
    Case tenPercent;
    tenPercent.values = {V{10000}};
    tenPercent.discount = Case::DiscountPercentText;
    tenPercent.discountValue = 1000;
    QTest::newRow("a discount stored as 10% is R$ 10,00 of R$ 100,00 in every view") << tenPercent;
    Case legacy;
    legacy.values = {V{101, V::None, 0, QStringLiteral("1.005")}};
    QTest::newRow("a stored 1.005 is R$ 1,01 in the calendar and everywhere else") << legacy;

    // The fixed seed makes a failing row repeatable by its number. The standard fixes the engine's
    // sequence but not the distribution's, so another standard library may draw other documents
    // under the same names.
    std::mt19937_64 rng(20261216);
    for (int i = 0; i < 1200; ++i) QTest::newRow(qPrintable("generated " + QString::number(i))) << generated(rng);
  }

  void everyViewAgrees() {
    QFETCH(Case, typed);
    const QString differences = check(typed);
    QVERIFY2(differences.isEmpty(), qPrintable(differences));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(MoneyDocumentTest)
#include "money_document_test.moc"
