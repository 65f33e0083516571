// The draft every single-row transaction editor goes through: for each caller's set of fields,
// what it checks and the row or change a save writes. No backend.
#include <QtTest>

#include "screens/transaction_editor/transaction_draft.h"

using namespace brivanta;
using namespace Qt::StringLiterals;

namespace {

// The quick dialog's new row: every field it shows is required but the due date and paid.
constexpr DraftFields kQuickFields = DraftFields(DraftField::Type) | DraftField::Amount | DraftField::Description |
                                     DraftField::Account | DraftField::DueDate | DraftField::Paid;
constexpr DraftFields kDetailFields = DraftFields(DraftField::Paid) | DraftField::PaymentDate;
constexpr DraftFields kEditFields = kQuickFields | DraftField::PaymentMethod | DraftField::PaymentDate |
                                    DraftField::Recurrence;

AccountRow account(qint64 id, const QString& name) {
  AccountRow a;
  a.id = id;
  a.name = name;
  return a;
}

TransactionDraft quickDraft(QList<AccountRow> accounts) {
  TransactionDraft d(u"ws"_s, TransactionType::saida, kQuickFields, QDate(2026, 3, 10));
  d.required = DraftField::Amount | DraftField::Description | DraftField::Account;
  d.setAccounts(std::move(accounts));
  return d;
}

// A stored row as the finance screens read it: in a series when `series` is set.
TransactionRow stored(const QString& series, bool fixed, std::optional<int> current, std::optional<int> total) {
  TransactionRow row;
  row.id = 5;
  row.workspaceId = u"ws"_s;
  row.type = TransactionType::entrada;
  row.amountCents = 12000;
  row.clientName = u"Cliente Ana"_s;
  row.sourceDocumentId = 77;
  row.releaseDate = QDate(2026, 1, 2);
  row.dueDate = QDate(2026, 1, 31);
  row.paymentMethod = u"PIX"_s;
  row.fromAccountId = 1;
  row.isFixed = fixed;
  if (!series.isEmpty()) {
    row.recurrenceId = series;
    row.currentInstallment = current;
    row.totalInstallments = total;
    if (current && total) row.installmentInfo = u"%1/%2"_s.arg(*current).arg(*total);
  }
  return row;
}

}  // namespace

Q_DECLARE_METATYPE(RecurrenceKind)
Q_DECLARE_METATYPE(TxColumns)

class TransactionDraftTest : public QObject {
  Q_OBJECT

 private slots:
  void newRowChecksWhatItRequires_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("hasAccount");
    QTest::addColumn<QString>("amountError");
    QTest::addColumn<QString>("descriptionError");
    QTest::addColumn<QString>("accountError");
    QTest::newRow("all filled") << u"7,50"_s << u"Café"_s << true << QString() << QString() << QString();
    QTest::newRow("blank amount") << u"  "_s << u"Café"_s << true << u"Informe o valor"_s << QString() << QString();
    QTest::newRow("lone comma") << u","_s << u"Café"_s << true << u"Informe um valor maior que zero"_s << QString()
                                << QString();
    QTest::newRow("zero") << u"0,00"_s << u"Café"_s << true << u"Informe um valor maior que zero"_s << QString()
                          << QString();
    QTest::newRow("blank description") << u"1"_s << u"   "_s << true << QString() << u"Informe a descrição"_s
                                       << QString();
    QTest::newRow("no account") << u"1"_s << u"Café"_s << false << QString() << QString()
                                << u"Cadastre uma conta ativa"_s;
  }
  void newRowChecksWhatItRequires() {
    QFETCH(QString, amount);
    QFETCH(QString, description);
    QFETCH(bool, hasAccount);
    QFETCH(QString, amountError);
    QFETCH(QString, descriptionError);
    QFETCH(QString, accountError);
    TransactionDraft d = quickDraft(hasAccount ? QList{account(3, u"Caixa"_s)} : QList<AccountRow>());
    d.amountText = amount;
    d.description = description;
    QCOMPARE(d.validate(), amountError.isEmpty() && descriptionError.isEmpty() && accountError.isEmpty());
    QCOMPARE(d.amountError, amountError);
    QCOMPARE(d.descriptionError, descriptionError);
    QCOMPARE(d.accountError, accountError);
    // The stored row's editors require nothing: a blank amount keeps the stored one.
    TransactionDraft edit(stored(QString(), false, {}, {}), {}, kEditFields);
    edit.amountText = amount;
    edit.description = description;
    QVERIFY(edit.validate());
  }

  void newRowIsWhatTheQuickDialogInserts_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<int>("accountIndex");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("pending, first account") << u"1.234,56"_s << false << 0 << qint64(123456);
    QTest::newRow("paid today, second account") << u"7.50"_s << true << 1 << qint64(750);
  }
  void newRowIsWhatTheQuickDialogInserts() {
    QFETCH(QString, amount);
    QFETCH(bool, paid);
    QFETCH(int, accountIndex);
    QFETCH(qint64, cents);
    const QList<AccountRow> accounts{account(3, u"Caixa"_s), account(4, u"Banco"_s)};
    TransactionDraft d = quickDraft(accounts);
    QCOMPARE(d.account->id, 3);  // the first account until another is chosen
    d.account = accounts.at(accountIndex);
    d.amountText = amount;
    d.description = u"  Aluguel  "_s;
    d.dueDate = QDate(2026, 4, 5);
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    d.setPaid(paid, now.toLocalTime().date());
    QVERIFY(d.validate());
    const TransactionRow row = d.insertRow(now);
    QCOMPARE(row.workspaceId, u"ws"_s);
    QCOMPARE(row.type, TransactionType::saida);
    QCOMPARE(row.amountCents, cents);
    QCOMPARE(row.description.value_or(QString()), u"Aluguel"_s);
    QCOMPARE(row.fromAccountId.value_or(0), accounts.at(accountIndex).id);
    QCOMPARE(row.dueDate, QDate(2026, 4, 5));
    QCOMPARE(row.releaseDate, now.toLocalTime().date());
    QCOMPARE(row.isPaid, paid);
    QCOMPARE(row.paymentDate, paid ? std::optional(now.toLocalTime().date()) : std::nullopt);
    QVERIFY(!row.isFixed);
    QVERIFY(!row.recurrenceId && !row.paymentMethod);
    QCOMPARE(row.createdAt, now);
  }

  // The detail dialog writes only the paid state of a row read in the narrow form.
  void paidChangeTouchesOnlyThePaidColumns_data() {
    QTest::addColumn<bool>("paid");
    QTest::addColumn<TxColumns>("cleared");
    QTest::newRow("marked paid") << true << TxColumns();
    QTest::newRow("back to pending") << false << TxColumns(TxColumn::PaymentDate);
  }
  void paidChangeTouchesOnlyThePaidColumns() {
    QFETCH(bool, paid);
    QFETCH(TxColumns, cleared);
    TransactionRow row = stored(u"serie"_s, true, {}, {});
    row.isPaid = !paid;
    if (row.isPaid) row.paymentDate = QDate(2026, 1, 20);
    TransactionDraft d(row, {}, kDetailFields);
    d.paymentDate = d.paymentDate.value_or(QDate(2026, 2, 3));
    // Values of fields the detail does not show are not written.
    d.description = u"outra"_s;
    d.amountText = u"1,00"_s;
    d.setRecurrence(RecurrenceKind::None);
    d.setPaid(paid);
    const DraftChange c = d.change(u"nova"_s);
    QCOMPARE(c.cleared, cleared);
    QCOMPARE(c.row.isPaid, paid);
    QCOMPARE(c.row.paymentDate, paid ? std::optional(QDate(2026, 2, 3)) : std::nullopt);
    QCOMPARE(c.row.description, row.description);
    QCOMPARE(c.row.amountCents, row.amountCents);
    QCOMPARE(c.row.recurrenceId, row.recurrenceId);
    QCOMPARE(c.row.isFixed, true);
    QVERIFY(!d.addsInstallments() && !d.appliesToFuture());
  }

  void editChangeFollowsTheRecurrence_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<RecurrenceKind>("storedKind");
    QTest::addColumn<RecurrenceKind>("kind");
    QTest::addColumn<QString>("total");
    QTest::addColumn<bool>("future");
    QTest::addColumn<QString>("recurrenceId");
    QTest::addColumn<QString>("info");
    QTest::addColumn<TxColumns>("cleared");
    QTest::addColumn<bool>("adds");
    QTest::addColumn<bool>("appliesToFuture");
    const TxColumns seriesColumns = TxColumns(TxColumn::RecurrenceId) | TxColumn::InstallmentInfo |
                                    TxColumn::CurrentInstallment | TxColumn::TotalInstallments;
    const TxColumns pending = TxColumn::PaymentDate;
    QTest::newRow("single stays single") << QString() << false << RecurrenceKind::None << RecurrenceKind::None
                                         << u"1"_s << false << QString() << QString() << pending << false << false;
    QTest::newRow("single becomes 3 installments")
        << QString() << false << RecurrenceKind::None << RecurrenceKind::Installments << u"3"_s << false << u"nova"_s
        << u"1/3"_s << pending << true << false;
    QTest::newRow("single becomes fixed") << QString() << false << RecurrenceKind::None << RecurrenceKind::Fixed
                                          << u"1"_s << false << u"nova"_s << QString() << pending << false << false;
    QTest::newRow("installment leaves its series")
        << u"parc"_s << false << RecurrenceKind::Installments << RecurrenceKind::None << u"4"_s << true << QString()
        << QString() << (pending | seriesColumns) << false << false;
    QTest::newRow("installments retotalled, with the later ones")
        << u"parc"_s << false << RecurrenceKind::Installments << RecurrenceKind::Installments << u"6"_s << true
        << u"parc"_s << u"2/6"_s << pending << false << true;
    QTest::newRow("fixed series, later months too") << u"fixa"_s << true << RecurrenceKind::Fixed
                                                    << RecurrenceKind::Fixed << u"1"_s << true << u"fixa"_s
                                                    << QString() << pending << false << true;
  }
  void editChangeFollowsTheRecurrence() {
    QFETCH(QString, series);
    QFETCH(bool, fixed);
    QFETCH(RecurrenceKind, storedKind);
    QFETCH(RecurrenceKind, kind);
    QFETCH(QString, total);
    QFETCH(bool, future);
    QFETCH(QString, recurrenceId);
    QFETCH(QString, info);
    QFETCH(TxColumns, cleared);
    QFETCH(bool, adds);
    QFETCH(bool, appliesToFuture);
    const bool numbered = !series.isEmpty() && !fixed;
    const TransactionRow row = stored(series, fixed, numbered ? std::optional(2) : std::nullopt,
                                      numbered ? std::optional(4) : std::nullopt);
    TransactionDraft d(row, {account(1, u"Caixa"_s), account(2, u"Banco"_s)}, kEditFields);
    QCOMPARE(d.recurrence, storedKind);
    QCOMPARE(d.account->id, 1);
    QCOMPARE(d.description, u"Cliente Ana"_s);  // no description: the client names the row
    d.setRecurrence(kind);
    d.setTotalInstallmentsText(total);
    d.applyToFuture = future;
    d.amountText = u"-150,00"_s;
    d.account = account(2, u"Banco"_s);
    const DraftChange c = d.change(u"nova"_s, QDate(2026, 2, 1));
    QCOMPARE(c.cleared, cleared);
    QCOMPARE(c.row.recurrenceId.value_or(QString()), recurrenceId);
    QCOMPARE(c.row.installmentInfo.value_or(QString()), info);
    QCOMPARE(c.row.isFixed, kind == RecurrenceKind::Fixed);
    QCOMPARE(c.row.amountCents, qint64(15000));
    QCOMPARE(c.row.fromAccountId.value_or(0), 2);
    QCOMPARE(c.row.description.value_or(QString()), u"Cliente Ana"_s);
    QCOMPARE(c.row.paymentMethod.value_or(QString()), u"PIX"_s);  // a legacy spelling stays until changed
    QCOMPARE(d.addsInstallments(), adds);
    QCOMPARE(d.appliesToFuture(), appliesToFuture);
    if (adds) {
      const QList<TransactionRow> added = d.newInstallments(recurrenceId, 15000, 2, u"Cliente Ana"_s);
      QCOMPARE(added.size(), 2);
      QCOMPARE(added[0].installmentInfo.value_or(QString()), u"2/3"_s);
      QCOMPARE(added[0].dueDate, QDate(2026, 2, 28));  // held to the month's last day
      QCOMPARE(added[1].dueDate, QDate(2026, 3, 31));
      QCOMPARE(added[1].sourceDocumentId.value_or(0), 77);
      QVERIFY(!added[1].isPaid);
    }
  }

  void editPaidStateAndItsDate_data() {
    QTest::addColumn<bool>("storedPaid");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<std::optional<QDate>>("paymentDate");
    QTest::newRow("pending to paid takes today") << false << true << std::optional(QDate(2026, 2, 1));
    QTest::newRow("paid keeps its date") << true << true << std::optional(QDate(2026, 1, 20));
    QTest::newRow("paid to pending clears it") << true << false << std::optional<QDate>();
  }
  void editPaidStateAndItsDate() {
    QFETCH(bool, storedPaid);
    QFETCH(bool, paid);
    QFETCH(std::optional<QDate>, paymentDate);
    TransactionRow row = stored(QString(), false, {}, {});
    row.isPaid = storedPaid;
    if (storedPaid) row.paymentDate = QDate(2026, 1, 20);
    TransactionDraft d(row, {}, kEditFields);
    d.setPaid(paid, QDate(2026, 2, 1));
    const DraftChange c = d.change(u"nova"_s, QDate(2026, 2, 1));
    QCOMPARE(c.row.isPaid, paid);
    QCOMPARE(c.row.paymentDate, paymentDate);
    QCOMPARE(c.cleared.testFlag(TxColumn::PaymentDate), !paid);
  }
};

QTEST_GUILESS_MAIN(TransactionDraftTest)
#include "transaction_draft_test.moc"
