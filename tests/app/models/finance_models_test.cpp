// Reading and writing the finance rows: transactions, accounts, categories, history entries.
#include <QtTest>

#include "models/model_error.h"
#include "models/rows/account.h"
#include "models/rows/category.h"
#include "models/rows/transaction.h"
#include "models/rows/transaction_history.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// Qt reads the bytes as UTF-8, which the accented keys and values in these fixtures rely on. As
// text that fails to parse gives an empty object, a broken fixture appears as a missing field.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// The base row for many of the tests below, which change one key or write it back. It has both
// release_date and is_fixed, so it does not read as partial. to_account_id and subcategory_id are
// null on purpose for the payload tests, so changing a value here affects expectations in several
// slots.
QJsonObject fullRow() {
  return parse(R"({"id": 7, "workspace_id": "ws", "type": "saida", "amount": 150.5, "description": "Aluguel",
    "client_name": "Ana", "client_instance_id": 11, "source_document_id": 12, "document_type": "OS",
    "document_number": "42", "payment_method": "Pix", "installment_info": "2/3", "recurrence_id": "r1",
    "current_installment": 2, "total_installments": 3, "is_fixed": false, "release_date": "2025-01-02",
    "due_date": "2025-02-10", "payment_date": "2025-02-11", "is_paid": true, "from_account_id": 3,
    "to_account_id": null, "from_account": {"id": 3, "workspace_id": "ws", "name": "Caixa", "initial_balance": 10},
    "field_breakdown": {"Serviço": 100.5, "Peças": "50"}, "responsible_name": "Bia", "category_id": 5,
    "subcategory_id": null, "category": {"id": 5, "workspace_id": "ws", "name": "Aluguel", "type": "expense",
    "created_at": "2025-01-01T10:00:00+00:00", "updated_at": "2025-01-01T10:00:00Z"},
    "created_at": "2025-01-02T12:30:00.123456+00:00", "updated_at": "2025-01-03T08:00:00-03:00"})");
}

}  // namespace

// The tests follow a row from JSON to typed fields and back to a payload. Money is held in whole
// cents and written as a decimal amount; dates become QDate or UTC QDateTime values. Reading is
// strict for required fields and wrong types, but falls back to defaults for many absent ones, and
// the two behaviours are tested apart.
class FinanceModelsTest : public QObject {
  Q_OBJECT

 private slots:
  void transactionType_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::newRow("entrada") << "entrada" << int(TransactionType::entrada);
    QTest::newRow("saida") << "saida" << int(TransactionType::saida);
    QTest::newRow("transferencia") << "transferencia" << int(TransactionType::transferencia);
    // Unlike the recurrence names of the calendar rows, the match here is case-sensitive, so
    // "Saida" falls to entrada just as an unknown word does. A type that is missing or is no text
    // throws instead, as badRows checks.
    QTest::newRow("case differs") << "Saida" << int(TransactionType::entrada);
    QTest::newRow("unknown") << "estorno" << int(TransactionType::entrada);
  }
  void transactionType() {
    QFETCH(QString, text);
    QFETCH(int, type);
    QJsonObject row = fullRow();
    // insert replaces the "saida" already in the row, so the rest of the fixture stays valid and
    // the type alone decides the result.
    row.insert("type", text);
    QCOMPARE(int(TransactionRow::fromJson(row).type), type);
  }

  void fullTransactionRow() {
    const TransactionRow t = TransactionRow::fromJson(fullRow());
    QCOMPARE(t.id, 7);
    // 150.5 becomes 15050 cents; integers keep later sums free of floating-point drift.
    QCOMPARE(t.amountCents, 15050);
    QCOMPARE(t.dueDate, QDate(2025, 2, 10));
    QCOMPARE(t.paymentDate, std::optional<QDate>(QDate(2025, 2, 11)));
    // The fixture has microseconds, .123456, but QDateTime holds milliseconds, so 123 is what
    // remains.
    QCOMPARE(t.createdAt, QDateTime(QDate(2025, 1, 2), QTime(12, 30, 0, 123), Qt::UTC));
    // 08:00 at offset -03:00 is 11:00 UTC. The next check is needed because equality compares the
    // instant and would accept another time spec.
    QCOMPARE(t.updatedAt, QDateTime(QDate(2025, 1, 3), QTime(11, 0), Qt::UTC));
    QCOMPARE(t.updatedAt.timeSpec(), Qt::UTC);
    QVERIFY(t.fromAccount.has_value());
    QCOMPARE(t.fromAccount->name, QStringLiteral("Caixa"));
    QCOMPARE(t.fromAccount->initialBalanceCents, 1000);
    QVERIFY(!t.toAccount && !t.toAccountId && !t.subcategoryId);
    // The embedded category has no color key, so the default grey is filled in.
    QCOMPARE(t.category->color, QStringLiteral("#9E9E9E"));
    QCOMPARE(t.currentInstallment, std::optional<int>(2));
    // Both release_date and is_fixed were in the JSON, so a write may include them.
    QVERIFY(!t.partial);
    QVERIFY(t.isPaid);
    // The payment date, 11 February, takes precedence over the due date of 10 February.
    QCOMPARE(t.effectiveDate(), QDate(2025, 2, 11));
  }

  void absentDefaults() {
    const TransactionRow t = TransactionRow::fromJson(parse(R"({"id": 1, "workspace_id": "w", "type": "saida",
      "amount": 40})"));
    // The missing dates become today, so a caller can't tell them from stored dates by value; the
    // partial flag below marks such a row.
    QCOMPARE(t.dueDate, QDate::currentDate());
    QCOMPARE(t.releaseDate, QDate::currentDate());
    QVERIFY(!t.isPaid && !t.isFixed && !t.paymentDate && !t.fieldBreakdown && !t.description);
    // A missing created_at reads as the current time. The 60-second margin allows for the time
    // between reading the row and this check.
    QVERIFY(qAbs(t.createdAt.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QVERIFY(t.partial);  // no release_date / is_fixed: stand-ins that writes leave alone
    QCOMPARE(t.effectiveDate(), QDate::currentDate());
  }

  // Each row damages one key of a valid transaction, so the exception can be tied to that key. An
  // Undefined value marks a key to remove, while a default QJsonValue is a JSON null.
  void badRows_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("type missing") << "type" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("type not text") << "type" << QJsonValue(3);
    QTest::newRow("id missing") << "id" << QJsonValue(QJsonValue::Undefined);
    // Ids in text form are refused here, although TransactionHistoryEntry accepts "12" for its own
    // id.
    QTest::newRow("id as text") << "id" << QJsonValue("7");
    QTest::newRow("workspace null") << "workspace_id" << QJsonValue();
    QTest::newRow("amount missing") << "amount" << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("amount not numeric") << "amount" << QJsonValue("muito");
    // An unreadable date throws; today's date is a default for an absent key, not for a bad one.
    QTest::newRow("bad due date") << "due_date" << QJsonValue("amanhã");
    QTest::newRow("bad timestamp") << "created_at" << QJsonValue("ontem");
    QTest::newRow("is_paid as text") << "is_paid" << QJsonValue("true");
    // An error in an embedded row refuses the whole transaction; the account is not dropped
    // quietly.
    QTest::newRow("embedded account without name") << "from_account" << QJsonValue(QJsonObject{{"id", 1}});
  }
  void badRows() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QJsonObject row = fullRow();
    // Undefined means the key goes; any other value, null included, replaces the stored one.
    if (value.isUndefined()) row.remove(key);
    else row.insert(key, value);
    QVERIFY_THROWS_EXCEPTION(ModelError, TransactionRow::fromJson(row));
  }

  void breakdown_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<qint64>>("cents");
    // 10.25 gives 1025 cents, and " 3.5 " is trimmed to give 350. The comma text and the null are
    // skipped without affecting the others. QJsonObject keeps its keys sorted, which fixes the
    // order of the labels.
    QTest::newRow("number, point text, comma text, null")
        << QJsonValue(parse(R"({"a": 10.25, "b": " 3.5 ", "c": "3,5", "d": null})")) << QStringList{"a", "b"}
        << QList<qint64>{1025, 350};
    QTest::newRow("empty object") << QJsonValue(QJsonObject()) << QStringList{} << QList<qint64>{};
    QTest::newRow("only a word") << QJsonValue(parse(R"({"a": "dez"})")) << QStringList{} << QList<qint64>{};
    QTest::newRow("not an object") << QJsonValue(QJsonArray{1, 2}) << QStringList{} << QList<qint64>{};
    // true is not taken as 1 and a nested object is not searched, so c alone remains, with 200
    // cents.
    QTest::newRow("bool and nested skipped")
        << QJsonValue(parse(R"({"a": true, "b": {"x": 1}, "c": 2})")) << QStringList{"c"} << QList<qint64>{200};
  }
  void breakdown() {
    QFETCH(QJsonValue, value);
    QFETCH(QStringList, labels);
    QFETCH(QList<qint64>, cents);
    const auto got = TransactionRow::parseBreakdown(value);
    // A breakdown with no readable entry is nullopt, not an empty list, so callers need a single
    // check for "nothing to show".
    QCOMPARE(got.has_value(), !labels.isEmpty());
    // Past this point got is dereferenced, so the cases without a result must leave here.
    if (!got) return;
    QStringList gotLabels;
    QList<qint64> gotCents;
    for (const auto& [label, c] : *got) {
      gotLabels << label;
      gotCents << c;
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotCents, cents);
  }

  void insertJson() {
    const TransactionRow t = TransactionRow::fromJson(fullRow());
    const QJsonObject o = t.toInsertJson();
    QVERIFY(!o.contains("id") && !o.contains("created_at") && !o.contains("updated_at"));
    // Embedded rows are for reading and are not columns to write. to_account_id was null in the
    // fixture and is left out, not sent as null.
    QVERIFY(!o.contains("from_account") && !o.contains("category") && !o.contains("to_account_id"));
    // 15050 cents are written as 150.5, the same amount that was read.
    QCOMPARE(o.value("amount").toDouble(), 150.5);
    QCOMPARE(o.value("due_date").toString(), QStringLiteral("2025-02-10"));
    QCOMPARE(o.value("release_date").toString(), QStringLiteral("2025-01-02"));
    QCOMPARE(o.value("payment_date").toString(), QStringLiteral("2025-02-11"));
    QCOMPARE(o.value("client_instance_id").toInteger(), 11);
    QCOMPARE(o.value("field_breakdown").toObject().value("Serviço").toDouble(), 100.5);
    // The fixture holds this part as the text "50"; after passing through cents it is written as a
    // number.
    QCOMPARE(o.value("field_breakdown").toObject().value("Peças").toDouble(), 50.0);
    QCOMPARE(o.value("type").toString(), QStringLiteral("saida"));

    // Without a payment date there is no key: an update keeps the stored one.
    const QJsonObject unpaid = t.copyWith({.clearPaymentDate = true, .isPaid = false}).toInsertJson();
    QVERIFY(!unpaid.contains("payment_date"));
    QCOMPARE(unpaid.value("is_paid").toBool(), false);
  }

  // The int column holds TxColumn flags joined with |. Each row lists the keys that must then be
  // null in the payload, and a null anywhere else fails the test.
  void insertJsonClearing_data() {
    QTest::addColumn<int>("clear");
    QTest::addColumn<QStringList>("nullKeys");
    // The fixture has null columns of its own, yet no null is expected: without a flag, an empty
    // column is left out.
    QTest::newRow("nothing") << 0 << QStringList{};
    QTest::newRow("client link and name")
        << int(TxColumn::ClientInstanceId | TxColumn::ClientName) << QStringList{"client_instance_id", "client_name"};
    // category_id is 5 in the fixture and still comes out null, so a flag overrides a set value.
    // subcategory_id is already empty, and the flag turns its missing key into an explicit null.
    QTest::newRow("category pair") << int(TxColumn::CategoryId | TxColumn::SubcategoryId)
                                   << QStringList{"category_id", "subcategory_id"};
    QTest::newRow("payment date") << int(TxColumn::PaymentDate) << QStringList{"payment_date"};
    // The expected names are in alphabetical order, not flag order, because the payload is walked
    // in sorted key order.
    QTest::newRow("series columns") << int(TxColumn::RecurrenceId | TxColumn::InstallmentInfo |
                                           TxColumn::CurrentInstallment | TxColumn::TotalInstallments)
                                    << QStringList{"current_installment", "installment_info", "recurrence_id",
                                                   "total_installments"};
  }
  void insertJsonClearing() {
    QFETCH(int, clear);
    QFETCH(QStringList, nullKeys);
    const QJsonObject o = TransactionRow::fromJson(fullRow()).toInsertJson(TxColumns(clear));
    QStringList nulls;
    // Collecting the null keys from the whole payload also catches a column nulled by mistake,
    // which looking up the expected keys alone would miss.
    for (auto it = o.begin(); it != o.end(); ++it)
      if (it.value().isNull()) nulls << it.key();
    QCOMPARE(nulls, nullKeys);
  }

  void partialRowWritesOnlyWhatItRead() {
    // The narrow pending list: no release_date, no is_fixed.
    const TransactionRow t = TransactionRow::fromJson(parse(R"({"id": 2, "workspace_id": "w", "type": "saida",
      "amount": 40, "due_date": "2025-03-01", "payment_date": null, "is_paid": false, "description": "Luz",
      "client_name": null, "document_type": null, "from_account_id": 3, "to_account_id": null,
      "from_account": {"id": 3, "name": "Caixa"}, "to_account": null})"));
    QVERIFY(t.partial);
    // The partial mark has to survive copyWith. If the copy lost it, the made-up release date and
    // is_fixed value would be written over the stored ones when the row is marked as paid.
    const QJsonObject o = t.copyWith({.isPaid = true, .paymentDate = QDate(2025, 3, 2)}).toInsertJson();
    QVERIFY(!o.contains("release_date"));
    QVERIFY(!o.contains("is_fixed"));
    QCOMPARE(o.value("is_paid").toBool(), true);
    // The payment date was null when read but is set on the copy, so it is written although the
    // row is partial.
    QCOMPARE(o.value("payment_date").toString(), QStringLiteral("2025-03-02"));
    QCOMPARE(o.value("from_account_id").toInteger(), 3);
  }

  void snapshot() {
    const QJsonObject s = TransactionRow::fromJson(fullRow()).toHistorySnapshot();
    // keys() returns sorted names, so this list must stay alphabetical. The comparison is exact:
    // adding a column to the snapshot means adding it here. Ids of the row itself, its timestamps
    // and its category are not part of it.
    const QStringList keys{"amount",
                           "description",
                           "due_date",
                           "from_account_id",
                           "from_account_name",
                           "installment_info",
                           "is_paid",
                           "payment_date",
                           "payment_method",
                           "responsible_name",
                           "type"};
    QCOMPARE(s.keys(), keys);
    QCOMPARE(s.value("amount").toDouble(), 150.5);
    // The name comes from the embedded account, since the transaction row has no such column
    // itself.
    QCOMPARE(s.value("from_account_name").toString(), QStringLiteral("Caixa"));
    QCOMPARE(s.value("type").toString(), QStringLiteral("saida"));
  }

  void copyWith() {
    const TransactionRow t = TransactionRow::fromJson(fullRow());
    // Fields not named in the argument are taken from the source row, as the description and
    // payment date checks show. The account id becomes 9 while fromAccount still describes account
    // 3, so code using such a copy must not assume that the two agree.
    const TransactionRow c = t.copyWith({.amountCents = 999, .fromAccountId = 9});
    QCOMPARE(c.amountCents, 999);
    QCOMPARE(c.fromAccountId, std::optional<qint64>(9));
    QCOMPARE(c.fromAccount->id, 3);  // the embedded row stays
    QCOMPARE(c.description, t.description);
    QCOMPARE(c.paymentDate, t.paymentDate);
    // The clear flag wins when a new date is given too, so the result has no payment date.
    QVERIFY(!t.copyWith({.clearPaymentDate = true, .paymentDate = QDate(2030, 1, 1)}).paymentDate);
    // The amounts differ, 999 against 15050, and the rows still compare equal. Don't use == to
    // find out whether a row has changed.
    QVERIFY(c == t);  // equality is by id
    TransactionRow other = t;
    other.id = 8;
    QVERIFY(!(other == t));
  }

  void accountRows() {
    const AccountRow a = AccountRow::fromJson(parse(R"({"id": 4, "workspace_id": null, "name": "Banco",
      "initial_balance": null})"));
    // A null workspace is accepted for an account and reads as empty text, whereas a transaction
    // with one is refused.
    QCOMPARE(a.workspaceId, QString());
    // A null opening balance counts as zero, and the missing is_active key reads as true.
    QCOMPARE(a.initialBalanceCents, 0);
    QVERIFY(a.isActive);
    QVERIFY_THROWS_EXCEPTION(ModelError, AccountRow::fromJson(parse(R"({"id": 4})")));
    // copyWith takes the balance in cents first and the name second: 123456 is written as 1234.56
    // below.
    AccountRow b = a.copyWith(123456, QStringLiteral("Nubank"));
    b.accountType = QStringLiteral("corrente");
    const QJsonObject o = b.toInsertJson();
    QCOMPARE(o.value("initial_balance").toDouble(), 1234.56);
    QCOMPARE(o.value("name").toString(), QStringLiteral("Nubank"));
    QCOMPARE(o.value("account_type").toString(), QStringLiteral("corrente"));
    // The icon was not set, so its key is left out of the payload instead of being sent as null.
    QVERIFY(!o.contains("icon_name") && !o.contains("id"));
    QCOMPARE(o.value("is_active").toBool(), true);
  }

  void categoryRows() {
    const CategoryRow c = CategoryRow::fromJson(parse(R"({"id": 1, "workspace_id": "w", "name": "Vendas",
      "type": "income", "color": null, "created_at": "2025-01-01T00:00:00Z", "updated_at": "2025-01-01T00:00:00Z"})"));
    // A null colour gives the same grey as the missing one in the embedded category of fullRow.
    QCOMPARE(c.color, QStringLiteral("#9E9E9E"));
    QCOMPARE(c.icon, QStringLiteral("category"));
    QCOMPARE(c.toInsertJson().value("icon").toString(), QStringLiteral("category"));
    // Without a third argument the icon is kept; the next check passes one and gets "work".
    const CategoryRow renamed = c.copyWith(QStringLiteral("Serviços"), QStringLiteral("#112233"));
    QCOMPARE(renamed.icon, QStringLiteral("category"));
    QCOMPARE(c.copyWith(c.name, c.color, QStringLiteral("work")).icon, QStringLiteral("work"));
    // Everything but created_at is present, so that key causes the refusal. A transaction without
    // it takes the current time instead.
    QVERIFY_THROWS_EXCEPTION(ModelError, CategoryRow::fromJson(parse(R"({"id": 1, "workspace_id": "w",
      "name": "x", "type": "income", "updated_at": "2025-01-01T00:00:00Z"})")));
    QVERIFY_THROWS_EXCEPTION(ModelError, SubcategoryRow::fromJson(parse(R"({"id": 1, "workspace_id": "w",
      "category_id": 1, "name": "x", "updated_at": "2025-01-01T00:00:00Z"})")));
    const SubcategoryRow s = SubcategoryRow::fromJson(parse(R"({"id": 2, "workspace_id": "w", "category_id": 1,
      "name": "Peças", "created_at": "2025-01-01T00:00:00Z", "updated_at": "2025-01-01T00:00:00Z"})"));
    // Comparing the whole object shows that the id and both timestamps stay out of the insert.
    QCOMPARE(s.toInsertJson(), (QJsonObject{{"workspace_id", "w"}, {"category_id", 1}, {"name", "Peças"}}));
  }

  void historyActions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("action");
    QTest::newRow("created") << "created" << int(TxHistoryAction::created);
    QTest::newRow("paid") << "paid" << int(TxHistoryAction::paid);
    QTest::newRow("unpaid") << "unpaid" << int(TxHistoryAction::unpaid);
    QTest::newRow("deleted") << "deleted" << int(TxHistoryAction::deleted);
    QTest::newRow("imported") << "imported" << int(TxHistoryAction::imported);
    QTest::newRow("batch_created") << "batch_created" << int(TxHistoryAction::batchCreated);
    // An action this code does not know still gives a usable entry, shown as an update, so one new
    // word can't make a history list unreadable.
    QTest::newRow("unknown reads as updated") << "archived" << int(TxHistoryAction::updated);
  }
  void historyActions() {
    QFETCH(QString, text);
    QFETCH(int, action);
    QCOMPARE(int(txHistoryActionFromDb(text)), action);
    // The known names must survive the way to the enum and back. "archived" is left out because it
    // was folded into updated, and its original text is no longer there to return.
    if (text != QLatin1String("archived")) QCOMPARE(txHistoryActionToDb(TxHistoryAction(action)), text);
  }

  void historyRow() {
    // The id is text here and still accepted. The array in previous_snapshot and the text in diff
    // have the wrong shape, but they do not make the entry fail.
    const auto e = TransactionHistoryEntry::fromJson(parse(R"({"id": "12", "transaction_id": 5,
      "workspace_id": "w", "action": "paid", "changed_by": "Ana", "changed_by_id": "u1",
      "changed_at": "2025-01-01T10:00:00Z", "snapshot": {"amount": 10}, "previous_snapshot": [1],
      "diff": "x"})"));
    QCOMPARE(int(e.action), int(TxHistoryAction::paid));
    QCOMPARE(e.snapshot->amount->toDouble(), 10.0);
    // Keys absent from the snapshot stay unset, so a reader can tell "not recorded" from a
    // recorded false or empty value.
    QVERIFY(!e.snapshot->isPaid && !e.snapshot->dueDate && !e.snapshot->description && !e.snapshot->fromAccountName);
    QVERIFY(e.diff.isEmpty());
    // A stored null still says the part was kept; a description that is no text is none.
    const auto f = TransactionHistoryEntry::fromJson(parse(R"({"id": 1, "transaction_id": 5, "action": "updated",
      "changed_at": "2025-01-01T10:00:00Z", "snapshot": {"is_paid": null, "due_date": "2025-02-03",
      "description": 4, "from_account_name": "Caixa", "type": "saida"},
      "diff": {"is_paid": {"from": false, "to": true}, "amount": {"from": "10.00", "to": 12}}})"));
    // The key is present with null, so isPaid holds false; in the entry above the key was absent
    // and isPaid held nothing.
    QCOMPARE(f.snapshot->isPaid, std::optional(false));
    // The snapshot keeps the due date as the text it was stored with, unlike dueDate in
    // TransactionRow, which is a QDate.
    QCOMPARE(f.snapshot->dueDate, std::optional(QStringLiteral("2025-02-03")));
    QVERIFY(!f.snapshot->description && !f.snapshot->amount);
    QCOMPARE(f.snapshot->fromAccountName, std::optional(QStringLiteral("Caixa")));
    QCOMPARE(f.snapshot->type, QStringLiteral("saida"));
    QCOMPARE(f.diff.size(), 2);
    // The JSON names is_paid first, but the changes come out in sorted key order, so amount has
    // index 0.
    QCOMPARE(f.diff.at(0).column, QStringLiteral("amount"));
    // Both sides of a change keep their JSON type: from is the text "10.00" and to is the number
    // 12. Code that compares them has to convert first.
    QCOMPARE(f.diff.at(0).from.toString(), QStringLiteral("10.00"));
    QCOMPARE(f.diff.at(0).to.toInteger(), 12);
    QCOMPARE(f.diff.at(1).column, QStringLiteral("is_paid"));
    QCOMPARE(f.diff.at(1).to.toBool(), true);
    // Text is accepted as an id when it holds a number; "doze" does not, so the entry is refused.
    QVERIFY_THROWS_EXCEPTION(ModelError, TransactionHistoryEntry::fromJson(parse(R"({"id": "doze",
      "transaction_id": 5, "action": "paid", "changed_at": "2025-01-01T10:00:00Z"})")));
  }

  void displayUser_data() {
    QTest::addColumn<QString>("fullName");
    QTest::addColumn<QString>("changedBy");
    QTest::addColumn<QString>("shown");
    // The spaces around the e-mail are trimmed before it is put in brackets after the name.
    QTest::newRow("name and e-mail") << "Ana Lima"
                                     << " ana@x.com "
                                     << "Ana Lima (ana@x.com)";
    QTest::newRow("e-mail alone") << ""
                                  << "ana@x.com"
                                  << "ana@x.com";
    QTest::newRow("plain name in changed_by") << ""
                                              << " Ana "
                                              << "Ana";
    QTest::newRow("full name equal to e-mail") << "ana@x.com"
                                               << "ana@x.com"
                                               << "ana@x.com";
    // A name made of spaces counts as missing, so changed_by is shown in its place.
    QTest::newRow("blank full name falls back") << "   "
                                                << "Bia"
                                                << "Bia";
    QTest::newRow("at-sign without dot is a name") << ""
                                                   << "ana@local"
                                                   << "ana@local";
    QTest::newRow("neither") << ""
                             << ""
                             << "Desconhecido";
  }
  void displayUser() {
    QFETCH(QString, fullName);
    QFETCH(QString, changedBy);
    QFETCH(QString, shown);
    TransactionHistoryEntry e;
    // An empty table cell leaves the optional unset, so the "neither" row tests two missing
    // columns and not two empty texts.
    if (!fullName.isEmpty()) e.userFullName = fullName;
    if (!changedBy.isEmpty()) e.changedBy = changedBy;
    QCOMPARE(e.displayUser(), shown);
  }

  void paymentMethods_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("exact") << "Boleto"
                           << "Boleto";
    QTest::newRow("PIX") << "PIX"
                         << "Pix";
    // Matching goes beyond case: the longer stored wording maps to the short name, and the next
    // row shows that it does so without accents too.
    QTest::newRow("legacy transfer") << "Transferência Bancária"
                                     << "Transferência";
    QTest::newRow("lower-case transfer") << "transferencia bancaria"
                                         << "Transferência";
    QTest::newRow("unknown") << "Cheque"
                             << "";
  }
  void paymentMethods() {
    QFETCH(QString, stored);
    QFETCH(QString, canonical);
    // value_or folds "no match" into empty text, which is how the table expresses the unknown
    // method. The function itself returns an empty optional, so callers must handle a stored
    // method that has no canonical name.
    QCOMPARE(canonicalPaymentMethod(stored).value_or(QString()), canonical);
    QVERIFY(!canonicalPaymentMethod(std::nullopt));
  }
};

// As in the calendar tests, the moc output must follow the class, because Q_OBJECT is used inside
// a .cpp file.
BRIVANTA_TEST_GUILESS_MAIN(FinanceModelsTest)
#include "finance_models_test.moc"
