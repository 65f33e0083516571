// The ledger's kinds of the shared form, built on their own: the method combo box, the series
// block and the release date behind its toggle, with and without the caller's rules.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "screens/transaction_editor/ledger_controls.h"
#include "screens/transaction_editor/transaction_editor_form.h"
#include "widgets/app_button.h"
#include "widgets/input_field.h"

using namespace brivanta;
using namespace Qt::StringLiterals;
using Form = TransactionEditorForm;

namespace {

TransactionDraft draftOf(TransactionType type) {
  return TransactionDraft(u"ws"_s, type, TransactionDraft::ledgerFields(type), QDate(2025, 3, 5));
}

}  // namespace

class TransactionEditorFormKindsTest : public QObject {
  Q_OBJECT
 private slots:
  // The ledger's combo box offers the methods alone, shows the draft's, writes the one chosen
  // and is not there for a transfer.
  void methodComboBox_data() {
    QTest::addColumn<TransactionType>("type");
    QTest::addColumn<QString>("stored");
    QTest::newRow("expense without a method") << TransactionType::saida << QString();
    QTest::newRow("income paid by Pix") << TransactionType::entrada << u"Pix"_s;
    QTest::newRow("transfer") << TransactionType::transferencia << QString();
  }
  void methodComboBox() {
    QFETCH(TransactionType, type);
    QFETCH(QString, stored);
    TransactionDraft draft = draftOf(type);
    if (!stored.isEmpty()) draft.paymentMethod = stored;
    Form::Options o;
    o.order = {DraftField::PaymentMethod};
    o.methodKind = Form::MethodKind::ComboBox;
    o.methodCaption = u"Meio de Pagamento"_s;
    Form form(&draft, o);
    form.show();
    QComboBox* combo = form.methodComboBox();
    QVERIFY(combo && !form.methodField());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, paymentMethods());
    QCOMPARE(combo->currentText(), stored);
    QCOMPARE(combo->accessibleName(), u"Meio de Pagamento"_s);
    QCOMPARE(combo->isVisible(), type != TransactionType::transferencia);
    QSignalSpy edited(&form, &Form::edited);
    emit combo->activated(2);
    QCOMPARE(draft.paymentMethod, std::optional(paymentMethods().at(2)));
    QCOMPARE(edited.count(), 1);
  }

  // Without the caller's rules the block writes the draft; its rows under the numbers come and
  // go with the installments.
  void seriesBlockWritesTheDraft() {
    TransactionDraft draft = draftOf(TransactionType::saida);
    QLabel* underNumbers = nullptr;
    QLabel* atEnd = nullptr;
    Form::Options o;
    o.order = {DraftField::Recurrence};
    o.recurrenceStyle = Form::RecurrenceStyle::InstallmentFields;
    o.addInstallmentRows = [&](QWidget* parent, QVBoxLayout* column) {
      underNumbers = new QLabel(u"under the numbers"_s, parent);
      column->addWidget(underNumbers);
    };
    o.addSeriesRows = [&](QWidget* parent, QVBoxLayout* column) {
      atEnd = new QLabel(u"at the end"_s, parent);
      column->addWidget(atEnd);
    };
    Form form(&draft, o);
    form.show();
    QVERIFY(underNumbers && atEnd);
    QVERIFY(!form.firstInstallmentField()->isVisible() && !underNumbers->isVisible() && atEnd->isVisible());

    emit form.recurrenceComboBox()->activated(1);
    QCOMPARE(draft.recurrence, RecurrenceKind::Installments);
    QVERIFY(form.installmentCountField()->isVisible() && underNumbers->isVisible());
    form.installmentCountField()->lineEdit()->setText(u"12"_s);
    form.firstInstallmentField()->lineEdit()->setText(u"3"_s);
    QCOMPARE(draft.installmentCountText, u"12"_s);
    QCOMPARE(draft.firstInstallmentText, u"3"_s);

    emit form.recurrenceComboBox()->activated(2);
    QCOMPARE(draft.recurrence, RecurrenceKind::Fixed);
    QVERIFY(!form.firstInstallmentField()->isVisible() && !underNumbers->isVisible());
    QCOMPARE(form.recurrenceComboBox()->currentText(), u"Fixa mensal"_s);
  }

  // With the caller's rules the block hands them what was chosen and typed, and shows the
  // draft as the caller left it; a transfer has no block.
  void seriesBlockFollowsTheCaller() {
    TransactionDraft draft = draftOf(TransactionType::entrada);
    QList<RecurrenceKind> kinds;
    QStringList typed;
    Form::Options o;
    o.order = {DraftField::Recurrence};
    o.recurrenceStyle = Form::RecurrenceStyle::InstallmentFields;
    o.setRecurrence = [&](RecurrenceKind kind) {
      kinds << kind;
      draft.recurrence = RecurrenceKind::Fixed;  // the caller's own rule
    };
    o.setFirstInstallment = [&](const QString& text) { typed << u"first "_s + text; };
    o.setInstallmentCount = [&](const QString& text) { typed << u"count "_s + text; };
    Form form(&draft, o);
    form.show();
    emit form.recurrenceComboBox()->activated(1);
    QCOMPARE(kinds, QList{RecurrenceKind::Installments});
    QCOMPARE(form.recurrenceComboBox()->currentIndex(), 2);
    form.firstInstallmentField()->lineEdit()->setText(u"4"_s);
    form.installmentCountField()->lineEdit()->setText(u"9"_s);
    QCOMPARE(typed, (QStringList{u"first 4"_s, u"count 9"_s}));
    QCOMPARE(draft.firstInstallmentText, u"1"_s);

    TransactionDraft transfer = draftOf(TransactionType::transferencia);
    Form transferForm(&transfer, o);
    transferForm.show();
    QVERIFY(!transferForm.seriesBlock()->isVisible());
  }

  // The release date waits behind its toggle, which says what a click does and tells the
  // caller; a picked day keeps the time of the release.
  void releaseDateBehindToggle() {
    TransactionDraft draft = draftOf(TransactionType::saida);
    draft.setReleaseAt(QDateTime(QDate(2025, 3, 5), QTime(14, 30)));
    QList<bool> told;
    Form::Options o;
    o.order = {DraftField::ReleaseDate};
    o.releaseDateShown = true;
    o.showReleaseDate = [&](bool shown) { told << shown; };
    Form form(&draft, o);
    form.show();
    QVERIFY(form.releaseDateBox()->isVisible());
    QCOMPARE(form.releaseDateToggle()->text(), u"Ocultar opções avançadas"_s);
    form.releaseDateToggle()->click();
    QVERIFY(!form.releaseDateBox()->isVisible());
    QCOMPARE(form.releaseDateToggle()->text(), u"Mostrar opções avançadas"_s);
    form.releaseDateToggle()->click();
    QCOMPARE(told, (QList<bool>{false, true}));

    QSignalSpy edited(&form, &Form::edited);
    emit form.releaseDateBox()->picked(QDate(2025, 4, 20));
    QCOMPARE(draft.releaseAt(), QDateTime(QDate(2025, 4, 20), QTime(14, 30)));
    QCOMPARE(form.releaseDateBox()->dateTime(), draft.releaseAt());
    QCOMPARE(edited.count(), 1);
  }
};

QTEST_MAIN(TransactionEditorFormKindsTest)
#include "transaction_editor_form_kinds_test.moc"
