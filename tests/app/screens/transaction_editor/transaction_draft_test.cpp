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
// Fields outside a draft's set are ignored when it writes, even if their values were changed;
// paidChangeTouchesOnlyThePaidColumns relies on this set holding just the paid state and its date.
constexpr DraftFields kDetailFields = DraftFields(DraftField::Paid) | DraftField::PaymentDate;
// The stored row's editor adds the method, the payment date and the recurrence to the quick
// fields. Unlike the quick dialog's draft, its drafts are given no `required` set, so blank input
// passes.
constexpr DraftFields kEditFields = kQuickFields | DraftField::PaymentMethod | DraftField::PaymentDate |
                                    DraftField::Recurrence;

// Only the id and the name are filled, which is all these tests compare or write.
AccountRow account(qint64 id, const QString& name) {
  AccountRow a;
  a.id = id;
  a.name = name;
  return a;
}

// setAccounts comes last and preselects the first account of the list. With an empty list no
// account is chosen, which is how the "no account" case reaches its message.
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
  // The row has a client but no description, so a draft built from it has to take its description
  // from the client's name.
  row.clientName = u"Cliente Ana"_s;
  row.sourceDocumentId = 77;
  row.releaseDate = QDate(2026, 1, 2);
  // The 31st is chosen so that monthly steps meet shorter months: the next date has to be held to
  // 28 February.
  row.dueDate = QDate(2026, 1, 31);
  row.paymentMethod = u"PIX"_s;
  row.fromAccountId = 1;
  row.isFixed = fixed;
  // An empty series leaves the recurrence columns unset. The "2/4" text is made only when both
  // numbers are given, so a fixed series carries an id and no numbering.
  if (!series.isEmpty()) {
    row.recurrenceId = series;
    row.currentInstallment = current;
    row.totalInstallments = total;
    if (current && total) row.installmentInfo = u"%1/%2"_s.arg(*current).arg(*total);
  }
  return row;
}

// The ledger dialog's draft of a new row of `type`, or of a stored row.
TransactionDraft ledgerDraft(TransactionType type) {
  // The fields depend on the type, since a transfer writes a destination account and no category.
  // followLedgerRules then switches the draft to the ledger's own checks and wording; a draft
  // without it validates as the quick dialog does.
  TransactionDraft d(u"ws"_s, type, TransactionDraft::ledgerFields(type), QDate(2025, 3, 5));
  d.followLedgerRules();
  return d;
}
TransactionDraft ledgerDraft(const TransactionRow& row) {
  // The first account has the id stored() puts in fromAccountId, so the draft starts with the
  // row's own account selected.
  TransactionDraft d(row, {account(1, u"Caixa"_s), account(2, u"Banco"_s)}, TransactionDraft::ledgerFields(row.type));
  d.followLedgerRules();
  return d;
}

}  // namespace

// These declarations let addColumn and QFETCH carry the types through the data tables.
Q_DECLARE_METATYPE(RecurrenceKind)
Q_DECLARE_METATYPE(SeriesScope)
Q_DECLARE_METATYPE(TransactionType)
Q_DECLARE_METATYPE(TxColumns)

class TransactionDraftTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the input and the message expected for each field, where an empty message means
  // the field passes.
  void newRowChecksWhatItRequires_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("hasAccount");
    QTest::addColumn<QString>("amountError");
    QTest::addColumn<QString>("descriptionError");
    QTest::addColumn<QString>("accountError");
    QTest::newRow("all filled") << u"7,50"_s << u"Café"_s << true << QString() << QString() << QString();
    QTest::newRow("blank amount") << u"  "_s << u"Café"_s << true << u"Informe o valor"_s << QString() << QString();
    // A lone comma is not blank, so it gets past the "Informe o valor" check, but it holds no
    // amount above zero and ends in the same message as "0,00".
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
    // The result has to be true exactly when all three messages are empty. validate() leaves its
    // messages in the draft, so they are read only after this call.
    QCOMPARE(d.validate(), amountError.isEmpty() && descriptionError.isEmpty() && accountError.isEmpty());
    QCOMPARE(d.amountError, amountError);
    QCOMPARE(d.descriptionError, descriptionError);
    QCOMPARE(d.accountError, accountError);
    // The stored row's editors require nothing: a blank amount keeps the stored one.
    TransactionDraft edit(stored(QString(), false, {}, {}), {}, kEditFields);
    // The very input that was refused above, "0,00" and a blank description included, passes here,
    // because what is checked follows from `required` and not from the fields shown.
    edit.amountText = amount;
    edit.description = description;
    QVERIFY(edit.validate());
  }

  void newRowIsWhatTheQuickDialogInserts_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<int>("accountIndex");
    QTest::addColumn<qint64>("cents");
    // With a comma present the dot separates thousands, so "1.234,56" is 123456 cents. In the next
    // case the dot stands alone and is read as the decimal mark: "7.50" is 750 cents.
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
    // The outer spaces are there to be trimmed: the quick dialog stores "Aluguel", while the
    // ledger keeps a description as typed.
    d.description = u"  Aluguel  "_s;
    d.dueDate = QDate(2026, 4, 5);
    // The moment is given in UTC but the row's dates are local days, so the expected values go
    // through toLocalTime(). In a zone more than twelve hours ahead, noon UTC is already the 11th.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    d.setPaid(paid, now.toLocalTime().date());
    QVERIFY(d.validate());
    // The row takes its release date and its creation time from the moment passed in, not from the
    // clock, which keeps the comparisons below exact.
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
    // Recurrence and payment method are not among the quick fields, so the new row leaves them
    // unset.
    QVERIFY(!row.recurrenceId && !row.paymentMethod);
    QCOMPARE(row.createdAt, now);
  }

  // The detail dialog writes only the paid state of a row read in the narrow form.
  void paidChangeTouchesOnlyThePaidColumns_data() {
    QTest::addColumn<bool>("paid");
    // `cleared` names the columns a save sends as null. An unset value alone does not say whether
    // a column is to be emptied or left as it is, so going back to pending has to name the payment
    // date.
    QTest::addColumn<TxColumns>("cleared");
    QTest::newRow("marked paid") << true << TxColumns();
    QTest::newRow("back to pending") << false << TxColumns(TxColumn::PaymentDate);
  }
  void paidChangeTouchesOnlyThePaidColumns() {
    QFETCH(bool, paid);
    QFETCH(TxColumns, cleared);
    TransactionRow row = stored(u"serie"_s, true, {}, {});
    // The row starts in the opposite state, so setPaid has a real change to make in both cases.
    row.isPaid = !paid;
    if (row.isPaid) row.paymentDate = QDate(2026, 1, 20);
    TransactionDraft d(row, {}, kDetailFields);
    // The row to be marked paid has no date and gets 3 February; the paid one keeps 20 January.
    // The first must survive setPaid and be written, the second must be dropped when the row goes
    // back to pending.
    d.paymentDate = d.paymentDate.value_or(QDate(2026, 2, 3));
    // Values of fields the detail does not show are not written.
    d.description = u"outra"_s;
    d.amountText = u"1,00"_s;
    d.setRecurrence(RecurrenceKind::None);
    d.setPaid(paid);
    // "nova" is the id offered in case the change starts a new series. Recurrence is not a field
    // of this draft, so the row has to keep "serie" in spite of the setRecurrence call above.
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

  // storedKind is what the draft must read from the row, kind is what the user picks. The
  // remaining columns are the series id and "n/total" text written, the columns sent as null,
  // whether rows are added, and whether later rows follow.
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
    // A row that leaves its series has to lose all four columns together; one left behind would
    // still show it as part of the old plan.
    const TxColumns seriesColumns = TxColumns(TxColumn::RecurrenceId) | TxColumn::InstallmentInfo |
                                    TxColumn::CurrentInstallment | TxColumn::TotalInstallments;
    // The stored row is unpaid in these cases, so the payment date is among the cleared columns in
    // each of them.
    const TxColumns pending = TxColumn::PaymentDate;
    QTest::newRow("single stays single") << QString() << false << RecurrenceKind::None << RecurrenceKind::None
                                         << u"1"_s << false << QString() << QString() << pending << false << false;
    // The edited row itself becomes 1/3 under the new id, and the two missing installments are
    // then added by newInstallments.
    QTest::newRow("single becomes 3 installments")
        << QString() << false << RecurrenceKind::None << RecurrenceKind::Installments << u"3"_s << false << u"nova"_s
        << u"1/3"_s << pending << true << false;
    // Becoming fixed gives the row an id and no numbering, and addsInstallments stays false: no
    // further installments are asked for.
    QTest::newRow("single becomes fixed") << QString() << false << RecurrenceKind::None << RecurrenceKind::Fixed
                                          << u"1"_s << false << u"nova"_s << QString() << pending << false << false;
    // `future` is switched on here, yet appliesToFuture must be false: once the row is out of its
    // series, no later rows are left for it to change.
    QTest::newRow("installment leaves its series")
        << u"parc"_s << false << RecurrenceKind::Installments << RecurrenceKind::None << u"4"_s << true << QString()
        << QString() << (pending | seriesColumns) << false << false;
    // The row is 2 of 4, so a total of 6 turns it into "2/6" under the same id. Retotalling adds
    // no rows, since the series already exists.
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
    // Only an installment series is numbered, as 2 of 4; a fixed one has an id alone. That
    // difference is what lets the draft tell the two kinds apart when it reads the row.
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
    // The sign is dropped: "-150,00" has to be written as 15000 cents, because the type says which
    // way the money goes.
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
      // Two rows for a plan of three, since the edited row is already the first.
      QCOMPARE(added.size(), 2);
      QCOMPARE(added[0].installmentInfo.value_or(QString()), u"2/3"_s);
      QCOMPARE(added[0].dueDate, QDate(2026, 2, 28));  // held to the month's last day
      // Each date is counted from the edited row's 31 January, not from the installment before:
      // stepping on from 28 February would give 28 March instead of the 31st.
      QCOMPARE(added[1].dueDate, QDate(2026, 3, 31));
      // The added installments stay tied to the source document of the row they come from, and
      // they start unpaid.
      QCOMPARE(added[1].sourceDocumentId.value_or(0), 77);
      QVERIFY(!added[1].isPaid);
    }
  }

  void editPaidStateAndItsDate_data() {
    QTest::addColumn<bool>("storedPaid");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<std::optional<QDate>>("paymentDate");
    QTest::newRow("pending to paid takes today") << false << true << std::optional(QDate(2026, 2, 1));
    // The day passed to setPaid only fills a gap. A row paid on 20 January keeps that date
    // although 1 February is offered.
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
    // The column is sent as null exactly when the row ends up pending, even if it had no date
    // before.
    QCOMPARE(c.cleared.testFlag(TxColumn::PaymentDate), !paid);
  }

  // The ledger's checks, in its own words: the currency mask's amount, the description kept
  // as typed, the plan of a new series of installments and a transfer's two accounts.
  void ledgerChecksInItsOwnWords_data() {
    // An input row gives the typed texts and zero to two account ids; `messages` lists the
    // expected texts in a fixed order, which the comparison at the end of the test repeats.
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("transfer");
    QTest::addColumn<RecurrenceKind>("kind");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QList<qint64>>("accounts");  // from, to
    QTest::addColumn<QStringList>("messages");   // amount, description, first, count, accounts
    // The no-break space after R$ is part of the masked text, so the amount has to be read with it
    // in place.
    const QString one = u"R$\u00A01,00"_s;
    const RecurrenceKind none = RecurrenceKind::None, inst = RecurrenceKind::Installments;
    QTest::newRow("blank") << QString() << u"  "_s << false << none << u"1"_s << u"2"_s << QList<qint64>{1}
                           << QStringList{u"Informe o valor"_s, u"A descrição é obrigatória"_s, {}, {}, {}};
    // The ledger treats a masked zero like an empty field, whereas the quick dialog has a separate
    // message for an amount that is not above zero.
    QTest::newRow("masked zero") << u"R$\u00A00,00"_s << u"x"_s << false << none << u"1"_s << u"2"_s
                                 << QList<qint64>{1} << QStringList{u"Informe o valor"_s, {}, {}, {}, {}};
    QTest::newRow("no account") << one << u"x"_s << false << none << u"1"_s << u"2"_s << QList<qint64>{}
                                << QStringList{{}, {}, {}, {}, u"Selecione a conta."_s};
    // A fixed series has no installment numbers to check, so the zeros in both fields pass.
    QTest::newRow("plan unchecked without installments")
        << one << u"x"_s << false << RecurrenceKind::Fixed << u"0"_s << u"0"_s << QList<qint64>{1}
        << QStringList{{}, {}, {}, {}, {}};
    QTest::newRow("first above count") << one << u"x"_s << false << inst << u"5"_s << u"4"_s << QList<qint64>{1}
                                       << QStringList{{}, {}, u"Inválido"_s, {}, {}};
    // Both messages appear in one pass; the check does not stop at the first bad field.
    QTest::newRow("first 0, count 1") << one << u"x"_s << false << inst << u"0"_s << u"1"_s << QList<qint64>{1}
                                      << QStringList{{}, {}, u"Mín 1"_s, u"Mín 2"_s, {}};
    // 700 is the highest count accepted, so 701 is the first one refused.
    QTest::newRow("701 installments") << one << u"x"_s << false << inst << u"1"_s << u"701"_s
                                      << QList<qint64>{1} << QStringList{{}, {}, {}, u"Máx 700"_s, {}};
    QTest::newRow("transfer without origin") << one << u"x"_s << true << none << u"1"_s << u"2"_s
                                             << QList<qint64>{} << QStringList{{}, {}, {}, {}, u"Selecione a conta de origem."_s};
    QTest::newRow("transfer without destination") << one << u"x"_s << true << none << u"1"_s << u"2"_s
                                                  << QList<qint64>{1}
                                                  << QStringList{{}, {}, {}, {}, u"Selecione a conta de destino."_s};
    // The two accounts are compared only once both are chosen; a missing origin or destination has
    // a message of its own.
    QTest::newRow("transfer to itself") << one << u"x"_s << true << none << u"1"_s << u"2"_s << QList<qint64>{1, 1}
                                        << QStringList{{}, {}, {}, {}, u"Contas devem ser diferentes."_s};
    // Installments with 0 and 0 would fail on an expense; on a transfer the plan fields are
    // skipped, so no message may appear.
    QTest::newRow("transfer, a plan is never checked") << one << u"x"_s << true << inst << u"0"_s << u"0"_s
                                                       << QList<qint64>{1, 2} << QStringList{{}, {}, {}, {}, {}};
  }
  void ledgerChecksInItsOwnWords() {
    QFETCH(QString, amount);
    QFETCH(QString, description);
    QFETCH(bool, transfer);
    QFETCH(RecurrenceKind, kind);
    QFETCH(QString, first);
    QFETCH(QString, count);
    QFETCH(QList<qint64>, accounts);
    QFETCH(QStringList, messages);
    TransactionDraft d = ledgerDraft(transfer ? TransactionType::transferencia : TransactionType::saida);
    d.amountText = amount;
    d.description = description;
    d.recurrence = kind;
    d.firstInstallmentText = first;
    d.installmentCountText = count;
    bool read = false;
    const int planned = count.toInt(&read);
    // A series comes with a plan, a single row with none. The members are fixed, first
    // installment, count and whether the amount is the total; a count that is not a number falls
    // back to 2.
    if (kind != RecurrenceKind::None) d.plan = SeriesPlan{kind == RecurrenceKind::Fixed, 1, read ? planned : 2, false};
    // Ids missing from the table leave the optional unset, which is the state the account messages
    // are about.
    if (accounts.size() > 0) d.account = account(accounts[0], u"Caixa"_s);
    if (accounts.size() > 1) d.toAccount = account(accounts[1], u"Banco"_s);
    const bool ok = d.validate();
    // All five messages are compared in one list, so a failure also shows a message that landed on
    // the wrong field.
    QCOMPARE((QStringList{d.amountError, d.descriptionError, d.firstInstallmentError, d.installmentCountError,
                          d.accountProblem()}),
             messages);
    // The ledger checks its accounts after the fields, on its own.
    QCOMPARE(ok, messages.mid(0, 4).join(QString()).isEmpty());
  }

  // The row the ledger inserts carries what it shows beyond the quick dialog's fields; its
  // description is stored as typed.
  void ledgerNewRowCarriesItsParts_data() {
    QTest::addColumn<TransactionType>("type");
    QTest::addColumn<bool>("paid");
    QTest::newRow("income, paid") << TransactionType::entrada << true;
    QTest::newRow("transfer, pending") << TransactionType::transferencia << false;
  }
  void ledgerNewRowCarriesItsParts() {
    QFETCH(TransactionType, type);
    QFETCH(bool, paid);
    const bool transfer = type == TransactionType::transferencia;
    TransactionDraft d = ledgerDraft(type);
    d.amountText = u"R$\u00A01.234,56"_s;
    d.description = u"Serviço "_s;
    d.releaseDate = QDate(2025, 3, 1);
    d.dueDate = QDate(2025, 3, 20);
    // The flag is set directly, without setPaid, and a payment date is given in both cases. The
    // pending transfer therefore shows that insertRow drops the date of an unpaid row.
    d.isPaid = paid;
    d.paymentDate = QDate(2025, 3, 18);
    d.paymentMethod = u"Pix"_s;
    d.account = account(1, u"Caixa"_s);
    // A destination is set for the income as well; only the transfer may write it, so a value left
    // over from a change of type does not reach the row.
    d.toAccount = account(2, u"Banco"_s);
    d.clientName = u"Ana"_s;
    d.clientInstanceId = 40;
    d.categoryId = 6;
    d.subcategoryId = 9;
    // The parts need not add up to the amount: 100000 cents are stored beside a total of 123456,
    // and neither changes the other.
    d.breakdown = Breakdown{{u"Peças"_s, 100000}};
    QVERIFY(d.validate());
    QCOMPARE(d.accountProblem(), QString());
    const TransactionRow row = d.insertRow(QDateTime(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC));
    QCOMPARE(row.type, type);
    QCOMPARE(row.amountCents, qint64(123456));
    QCOMPARE(row.description.value_or(QString()), u"Serviço "_s);
    QCOMPARE(row.releaseDate, QDate(2025, 3, 1));
    QCOMPARE(row.dueDate, QDate(2025, 3, 20));
    QCOMPARE(row.paymentDate, paid ? std::optional(QDate(2025, 3, 18)) : std::nullopt);
    QCOMPARE(row.paymentMethod.value_or(QString()), u"Pix"_s);
    QCOMPARE(row.fromAccountId.value_or(0), 1);
    QCOMPARE(row.toAccountId.value_or(0), transfer ? 2 : 0);
    QCOMPARE(row.clientName.value_or(QString()), u"Ana"_s);
    QCOMPARE(row.clientInstanceId.value_or(0), 40);
    // A transfer has no category: what was typed for one is not written.
    QCOMPARE(row.categoryId.value_or(0), transfer ? 0 : 6);
    QCOMPARE(row.subcategoryId.value_or(0), transfer ? 0 : 9);
    QCOMPARE(row.fieldBreakdown, std::optional(Breakdown{{u"Peças"_s, 100000}}));
    QVERIFY(!row.recurrenceId && !row.isFixed);
  }

  // The ledger's date fields carry an hour and minute the rows do not store: a draft given
  // them writes the same row as one given the days alone, and a picked day keeps the time.
  void ledgerDatesKeepTheirTimeApart_data() {
    QTest::addColumn<bool>("edit");
    QTest::newRow("new row") << false;
    QTest::newRow("stored row") << true;
  }
  void ledgerDatesKeepTheirTimeApart() {
    QFETCH(bool, edit);
    // Builds two equal drafts, so that the way the dates were set is their only difference. The
    // row is paid because a pending one would drop its payment date and leave that part untested.
    const auto draft = [&] {
      TransactionDraft d = edit ? TransactionDraft(stored(QString(), false, {}, {}), {account(1, u"Caixa"_s)},
                                                   TransactionDraft::ledgerFields(TransactionType::entrada))
                                : ledgerDraft(TransactionType::entrada);
      // The stored-row draft is built without the helper and still needs this call; the new one
      // has already had it.
      d.followLedgerRules();
      d.amountText = u"R$\u00A050,00"_s;
      d.description = u"Consulta"_s;
      d.isPaid = true;
      return d;
    };
    TransactionDraft timed = draft();
    timed.setDueAt(QDateTime(QDate(2025, 4, 15), QTime(16, 45, 30)));
    timed.setReleaseAt(QDateTime(QDate(2025, 4, 1), QTime(8, 5)));
    timed.setPaymentAt(QDateTime(QDate(2025, 4, 14), QTime(23, 59)));
    TransactionDraft days = draft();
    days.dueDate = QDate(2025, 4, 15);
    days.releaseDate = QDate(2025, 4, 1);
    days.paymentDate = QDate(2025, 4, 14);

    QCOMPARE(timed.dueAt(), QDateTime(QDate(2025, 4, 15), QTime(16, 45, 30)));
    QCOMPARE(timed.releaseAt(), QDateTime(QDate(2025, 4, 1), QTime(8, 5)));
    QCOMPARE(timed.paymentAt(), QDateTime(QDate(2025, 4, 14), QTime(23, 59)));
    const QDateTime now(QDate(2025, 3, 5), QTime(12, 0), Qt::UTC);
    if (edit) {
      // The whole JSON is compared, so an hour or minute slipping into any written column would
      // show up, not just one in the three dates.
      QCOMPARE(timed.change().row.toInsertJson(), days.change().row.toInsertJson());
      QCOMPARE(timed.change().row.dueDate, QDate(2025, 4, 15));
    } else {
      QCOMPARE(timed.insertRow(now).toInsertJson(), days.insertRow(now).toInsertJson());
      QCOMPARE(timed.insertRow(now).paymentDate, std::optional(QDate(2025, 4, 14)));
    }

    timed.setDueAt(withPickedDay(timed.dueAt(), QDate(2025, 5, 2)));
    // A picked day keeps the hour and minute but not the seconds: 16:45:30 on 15 April becomes
    // 16:45:00 on 2 May.
    QCOMPARE(timed.dueAt(), QDateTime(QDate(2025, 5, 2), QTime(16, 45)));
    // A stored day outside the picker's range opens it at the nearest end, so 10 December 1999
    // gives the first day and 1 January 2150 the last.
    QCOMPARE(pickerInitialDay(QDateTime(QDate(1999, 12, 10), QTime(9, 0))), kFirstPickerDay);
    QCOMPARE(pickerInitialDay(QDateTime(QDate(2150, 1, 1), QTime(9, 0))), kLastPickerDay);
  }

  // A new series from the ledger: the total split in whole cents with the remainder last, or
  // each installment as typed; a fixed one runs twelve months held to each month's last day.
  void ledgerSeriesFollowsThePlan_data() {
    // `total` says whether the typed amount is for the whole series or for each installment.
    // `cents` and `infos` list the expected rows in order.
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("total");
    QTest::addColumn<QList<qint64>>("cents");
    QTest::addColumn<QStringList>("infos");
    QTest::addColumn<QDate>("lastDue");
    // 100000 cents over 3 give 33333 each with 1 left over, which goes to the last installment:
    // 33333 + 33333 + 33334 = 100000.
    QTest::newRow("total over 3") << false << 1 << 3 << true << QList<qint64>{33333, 33333, 33334}
                                  << QStringList{u"1/3"_s, u"2/3"_s, u"3/3"_s} << QDate(2025, 3, 31);
    // The total is divided by the count of 4, not by the two rows made, so each gets 25000. The
    // first row made, 3/4, falls on the chosen date and 4/4 a month later.
    QTest::newRow("installments 3 to 4 of a total") << false << 3 << 4 << true << QList<qint64>{25000, 25000}
                                                    << QStringList{u"3/4"_s, u"4/4"_s} << QDate(2025, 2, 28);
    QTest::newRow("each as typed") << false << 1 << 2 << false << QList<qint64>{100000, 100000}
                                   << QStringList{u"1/2"_s, u"2/2"_s} << QDate(2025, 2, 28);
    QList<qint64> twelve;
    for (int i = 0; i < 12; ++i) twelve << 100000;
    // The plan's count of 2 and its total flag do not matter to a fixed series: it gets twelve
    // rows of the full amount and no "n/total" text.
    QTest::newRow("fixed") << true << 1 << 2 << true << twelve << QStringList(12, QString()) << QDate(2025, 12, 31);
  }
  void ledgerSeriesFollowsThePlan() {
    QFETCH(bool, fixed);
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(bool, total);
    QFETCH(QList<qint64>, cents);
    QFETCH(QStringList, infos);
    QFETCH(QDate, lastDue);
    TransactionDraft d = ledgerDraft(TransactionType::saida);
    d.amountText = u"R$\u00A01.000,00"_s;
    d.description = u"Notebook"_s;
    d.dueDate = d.releaseDate = QDate(2025, 1, 31);
    // Set to paid on purpose: the rows still have to come out pending, as one payment does not
    // settle a whole series.
    d.isPaid = true;
    d.paymentDate = QDate(2025, 1, 31);
    d.account = account(1, u"Caixa"_s);
    d.categoryId = 6;
    d.plan = SeriesPlan{fixed, first, count, total};
    const QList<TransactionRow> rows = d.seriesRows(u"serie"_s);
    QList<qint64> gotCents;
    QStringList gotInfos;
    for (const TransactionRow& r : rows) {
      gotCents << r.amountCents;
      gotInfos << r.installmentInfo.value_or(QString());
      QCOMPARE(r.recurrenceId.value_or(QString()), u"serie"_s);
      QCOMPARE(r.isFixed, fixed);
      QVERIFY(!r.isPaid && !r.paymentDate);  // a series starts pending
      QCOMPARE(r.categoryId.value_or(0), 6);
      QCOMPARE(r.fromAccountId.value_or(0), 1);
    }
    QCOMPARE(gotCents, cents);
    QCOMPARE(gotInfos, infos);
    QCOMPARE(rows.first().dueDate, QDate(2025, 1, 31));  // the first on the chosen date
    QCOMPARE(rows.last().dueDate, lastDue);
    // Due and release date start on the same day, and the release date has to move on month by
    // month with the due date.
    QCOMPARE(rows.last().releaseDate, lastDue);
  }

  // The ledger's edit: the columns it writes and those it sends as null.
  void ledgerEditWritesItsColumns_data() {
    QTest::addColumn<bool>("clearLink");
    QTest::addColumn<bool>("clearCategory");
    QTest::addColumn<bool>("composition");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<TxColumns>("cleared");
    // Nothing is emptied and the row stays paid, so no column is sent as null, although the
    // composition is unset in the draft.
    QTest::newRow("as stored") << false << false << false << true << TxColumns();
    QTest::newRow("client and category emptied, pending")
        << true << true << true << false
        << (TxColumns(TxColumn::ClientName) | TxColumn::ClientInstanceId | TxColumn::CategoryId |
            TxColumn::SubcategoryId | TxColumn::PaymentDate);
  }
  void ledgerEditWritesItsColumns() {
    QFETCH(bool, clearLink);
    QFETCH(bool, clearCategory);
    QFETCH(bool, composition);
    QFETCH(bool, paid);
    QFETCH(TxColumns, cleared);
    TransactionRow row = stored(u"serie"_s, false, 2, 4);
    row.clientInstanceId = 40;
    row.categoryId = 6;
    row.subcategoryId = 9;
    row.documentType = u"Orçamento"_s;
    // The joined account and the document type come with a read; they are filled here so the
    // checks at the end can show that neither is written back.
    row.fromAccount = account(1, u"Caixa"_s);
    row.fieldBreakdown = Breakdown{{u"Peças"_s, 12000}};
    row.isPaid = true;
    row.paymentDate = QDate(2026, 1, 30);
    TransactionDraft d = ledgerDraft(row);
    d.amountText = u"R$\u00A0150,00"_s;
    d.description = u"Ana, parcela"_s;
    d.releaseDate = QDate(2026, 1, 5);
    d.isPaid = paid;
    if (clearLink) {
      d.clientName.reset();
      d.clientInstanceId.reset();
      // Resetting the client fields is not enough: an unset client on its own means "leave it", so
      // the draft is also told which links were emptied. The category needs no such note, as
      // change() works it out from the reset ids.
      d.clearedLinks = TxColumn::ClientName | TxColumn::ClientInstanceId;
    }
    if (clearCategory) d.categoryId.reset(), d.subcategoryId.reset();
    d.breakdown = composition ? std::optional(Breakdown{{u"Serviço"_s, 15000}}) : std::nullopt;
    const DraftChange c = d.change();
    // Covers both ways of clearing: the links named in clearedLinks, and the category and payment
    // date that change() adds by itself.
    QCOMPARE(c.cleared, cleared);
    QCOMPARE(c.row.amountCents, qint64(15000));
    QCOMPARE(c.row.description.value_or(QString()), u"Ana, parcela"_s);
    QCOMPARE(c.row.releaseDate, QDate(2026, 1, 5));
    QCOMPARE(c.row.clientInstanceId, clearLink ? std::nullopt : std::optional<qint64>(40));
    QCOMPARE(c.row.categoryId, clearCategory ? std::nullopt : std::optional<qint64>(6));
    QCOMPARE(c.row.paymentDate, paid ? std::optional(QDate(2026, 1, 30)) : std::nullopt);
    // Without the composition open nothing is written for it, so the stored one stays.
    QCOMPARE(c.row.fieldBreakdown, composition ? std::optional(Breakdown{{u"Serviço"_s, 15000}}) : std::nullopt);
    // The series' columns are the series' own; what was read with the row is not sent back.
    QCOMPARE(c.row.installmentInfo.value_or(QString()), u"2/4"_s);
    QVERIFY(!c.row.documentType && !c.row.fromAccount);
    // The JSON is checked as well as the row, because the cleared columns are passed in here and
    // could bring a key back as null.
    QVERIFY(!c.row.toInsertJson(c.cleared).contains(u"document_type"_s));
  }

  // The rest of a series an edit rewrites: from the next installment or from the day after,
  // and the rows whose dates move with a moved due date.
  void ledgerSeriesScope_data() {
    // A numbered series is rewritten from an installment number, a fixed one from a date. `shifts`
    // lists the other rows whose due date moves, without the edited one.
    QTest::addColumn<SeriesScope>("scope");
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<bool>("rewrites");
    QTest::addColumn<int>("fromInstallment");
    QTest::addColumn<QDate>("fromDueDate");
    QTest::addColumn<QStringList>("shifts");  // "id:due"
    const QDate same(2026, 1, 31), later(2026, 2, 10);
    QTest::newRow("only this row") << SeriesScope::Single << true << later << false << 0 << QDate() << QStringList();
    // The edited row is number 2, so the rewrite begins at 3; with the due date unchanged there is
    // nothing to shift.
    QTest::newRow("this and later, numbered, same date")
        << SeriesScope::Future << true << same << true << 3 << QDate() << QStringList();
    // The edited row goes from 31 January to 10 February, and the later ones move with it: 28
    // February to 10 March, 31 March to 10 April.
    QTest::newRow("this and later, numbered, moved")
        << SeriesScope::Future << true << later << true << 3 << QDate()
        << QStringList{u"13:2026-03-10"_s, u"14:2026-04-10"_s};
    // The rewrite starts at 1, so the earlier installment moves too, from 31 December to 10
    // January. The edited row, id 5, is not in the list.
    QTest::newRow("all, numbered, moved") << SeriesScope::All << true << later << true << 1 << QDate()
                                          << QStringList{u"11:2026-01-10"_s, u"13:2026-03-10"_s, u"14:2026-04-10"_s};
    // Without numbers the later rows are found by date, beginning the day after the stored 31
    // January. Counting from the new 10 February could pass over rows due in between;
    // fromInstallment stays at 1.
    QTest::newRow("this and later, fixed: from the next day")
        << SeriesScope::Future << false << later << true << 1 << QDate(2026, 2, 1)
        << QStringList{u"13:2026-03-10"_s, u"14:2026-04-10"_s};
  }
  void ledgerSeriesScope() {
    QFETCH(SeriesScope, scope);
    QFETCH(bool, numbered);
    QFETCH(QDate, due);
    QFETCH(bool, rewrites);
    QFETCH(int, fromInstallment);
    QFETCH(QDate, fromDueDate);
    QFETCH(QStringList, shifts);
    const TransactionRow row = stored(u"serie"_s, !numbered, numbered ? std::optional(2) : std::nullopt,
                                      numbered ? std::optional(4) : std::nullopt);
    // Installments 1, 3 and 4 around the edited 2nd (31 Jan), a month apart.
    QList<TransactionRow> series{row};
    const QList<QPair<qint64, QDate>> others{{11, QDate(2025, 12, 31)}, {13, QDate(2026, 2, 28)}, {14, QDate(2026, 3, 31)}};
    for (int i = 0; i < others.size(); ++i) {
      TransactionRow r = row;
      r.id = others[i].first;
      r.dueDate = others[i].second;
      // Gives the three rows the numbers 1, 3 and 4, leaving 2 to the edited row, which is in the
      // list as well.
      if (numbered) r.currentInstallment = i == 0 ? 1 : i + 2;
      series << r;
    }
    TransactionDraft d = ledgerDraft(row);
    d.amountText = u"R$\u00A080,00"_s;
    d.dueDate = due;
    d.releaseDate = due;
    d.account = account(2, u"Banco"_s);
    const std::optional<SeriesRewrite> rewrite = d.seriesRewrite(scope, series);
    QCOMPARE(rewrite.has_value(), rewrites);
    // A change to this row alone has no rewrite, and the checks below would dereference an empty
    // optional.
    if (!rewrite) return;
    QCOMPARE(rewrite->fromInstallment, fromInstallment);
    QCOMPARE(rewrite->fromDueDate.value_or(QDate()), fromDueDate);
    QStringList got;
    for (const TransactionDateShift& s : rewrite->shifts)
      got << u"%1:%2"_s.arg(s.id).arg(s.dueDate.toString(Qt::ISODate));
    QCOMPARE(got, shifts);
    QCOMPARE(rewrite->changes.amountCents, qint64(8000));
    QCOMPARE(rewrite->changes.fromAccountId.value_or(0), 2);
    QCOMPARE(rewrite->changes.isFixed, !numbered);
    // The rewrite keeps the kind and length of the series: a total of 4 when numbered, none when
    // fixed.
    QCOMPARE(rewrite->changes.totalInstallments, row.totalInstallments);
  }
};

// A core application is enough, because the draft works on plain values and needs neither widgets
// nor a display.
QTEST_GUILESS_MAIN(TransactionDraftTest)
#include "transaction_draft_test.moc"
