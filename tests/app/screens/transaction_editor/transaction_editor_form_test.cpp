// The shared transaction form as a user reaches it: the fields each caller lists, in its Tab
// order, and what typing, switching and choosing put in the draft. No backend.
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "../transactions/fake_transaction_host.h"
#include "screens/finance_launch/document_transactions_dialog.h"
#include "screens/transaction_editor/transaction_editor_form.h"
#include "screens/transactions/transaction_dialog.h"
#include "theme/app_theme.h"
#include "widgets/choice_dropdown.h"
#include "widgets/input_field.h"
#include "widgets/segmented_choice.h"
#include "widgets/toggles.h"
#include "widgets/transaction_pickers.h"

using namespace brivanta;
using namespace Qt::StringLiterals;

namespace {

// The named control that holds the focus (an input field's line edit counts as the field).
QString focusedName(QWidget* top) {
  for (QWidget* w = top->focusWidget(); w && w != top; w = w->parentWidget())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"_s)) return w->objectName();
  // An unnamed stop (the dialog's scroll area) by its kind.
  return top->focusWidget() ? QString::fromLatin1(top->focusWidget()->metaObject()->className()) : QString();
}

// A stop of a form whose controls go unnamed: the caption of its input field, else its
// accessible name or text, else its kind.
QString describedStop(QWidget* top) {
  QWidget* focus = top->focusWidget();
  if (!focus) return QString();
  for (QWidget* w = focus; w && w != top; w = w->parentWidget())
    if (auto* field = qobject_cast<widgets::InputField*>(w)) return field->label();
  if (!focus->accessibleName().isEmpty()) return focus->accessibleName();
  const QVariant text = focus->property("text");
  if (text.isValid() && !text.toString().isEmpty()) return text.toString();
  return QString::fromLatin1(focus->metaObject()->className());
}

// Tabs from the first control until the focus comes back round, naming each stop.
QStringList tabStops(QWidget* top, QWidget* first, const std::function<QString(QWidget*)>& nameOf = focusedName) {
  first->setFocus(Qt::TabFocusReason);
  QStringList stops{nameOf(top)};
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const QString name = nameOf(top);
    if (name == stops.first()) break;
    stops << name;
  }
  return stops;
}

AccountRow account(qint64 id, const QString& name) {
  AccountRow a;
  a.id = id;
  a.name = name;
  return a;
}

}  // namespace

Q_DECLARE_METATYPE(QList<DraftField>)

class TransactionEditorFormTest : public QObject {
  Q_OBJECT

 private slots:
  // Each caller's list is the fields shown and their Tab order; the others are not built.
  void fieldsFollowTheCallersList_data() {
    QTest::addColumn<QList<DraftField>>("order");
    QTest::addColumn<QStringList>("stops");
    QTest::newRow("quick") << QList{DraftField::Type, DraftField::Amount, DraftField::Description,
                                    DraftField::Account, DraftField::DueDate, DraftField::Paid}
                           << QStringList{u"Type"_s, u"Amount"_s, u"Description"_s, u"Account"_s, u"DueDate"_s,
                                          u"Paid"_s};
    QTest::newRow("detail") << QList{DraftField::Paid} << QStringList{u"Paid"_s};
    QTest::newRow("edit, amount before description")
        << QList{DraftField::Type, DraftField::Amount, DraftField::Description, DraftField::PaymentMethod,
                 DraftField::Recurrence}
        << QStringList{u"Type"_s, u"Amount"_s, u"Description"_s, u"PaymentMethod"_s, u"Recurrence"_s};
  }
  void fieldsFollowTheCallersList() {
    QFETCH(QList<DraftField>, order);
    QFETCH(QStringList, stops);
    TransactionDraft draft(u"ws"_s, TransactionType::saida, {}, QDate(2026, 3, 10));
    draft.setAccounts({account(3, u"Caixa"_s)});
    TransactionEditorForm::Options options;
    options.order = order;
    QWidget window;
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    auto* form = new TransactionEditorForm(&draft, options, &window);
    (new QVBoxLayout(&window))->addWidget(form);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(tabStops(&window, window.findChild<QWidget*>(stops.first())).join(u", "_s), stops.join(u", "_s));
    QCOMPARE(bool(form->amountField()), order.contains(DraftField::Amount));
    QCOMPARE(bool(form->dueField()), order.contains(DraftField::DueDate));
    QCOMPARE(bool(form->recurrenceField()), order.contains(DraftField::Recurrence));
  }

  // The document's edit dialog on the shared form: its Tab order, and the keyboard and mouse
  // filling its state as before.
  void editDialogDrivesItsState() {
    TransactionRow row;
    row.id = 9;
    row.workspaceId = u"ws"_s;
    row.type = TransactionType::saida;
    row.amountCents = 9900;
    row.description = u"Sinal"_s;
    row.dueDate = QDate(2026, 1, 31);
    row.fromAccountId = 1;
    QWidget host;
    theme::AppTheme::applyTo(&host, theme::AppTheme::light());
    host.resize(900, 900);
    host.show();
    auto* dialog = new finance_launch::TransactionEditDialog(row, {account(1, u"Caixa"_s), account(2, u"Banco"_s)},
                                                             nullptr, &host);
    dialog->show();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(tabStops(dialog, dialog->findChild<QWidget*>(u"editType"_s)).join(u", "_s),
             u"editType, editDescription, editAmount, editAccount, editDueDate, editPaymentMethod, editPaid, "
             "editRecurrence, editCancel, editSave, QScrollArea"_s);
    finance_launch::TransactionEditState* state = dialog->state();
    QCOMPARE(state->amountText, u"R$ 99,00"_s);
    auto* amount = dialog->findChild<widgets::InputField*>(u"editAmount"_s);
    amount->lineEdit()->selectAll();
    QTest::keyClicks(amount->lineEdit(), u"150,5"_s);
    QCOMPARE(state->parsedAmountCents(), qint64(15050));
    auto* description = dialog->findChild<widgets::InputField*>(u"editDescription"_s);
    QTest::keyClicks(description->lineEdit(), u" final"_s);
    QCOMPARE(state->description, u"Sinal final"_s);
    auto* type = dialog->findChild<widgets::SegmentedChoice*>(u"editType"_s);
    QTest::mouseClick(type, Qt::LeftButton, {}, type->segmentRect(0).center().toPoint());
    QCOMPARE(state->type, TransactionType::entrada);
    // The paid switch shows the payment date, which takes today.
    auto* paymentDate = dialog->findChild<widgets::TransactionPickerField*>(u"editPaymentDate"_s);
    QVERIFY(!paymentDate->isVisible());
    QTest::mouseClick(dialog->findChild<widgets::Switch*>(u"editPaid"_s), Qt::LeftButton);
    QVERIFY(state->isPaid);
    QTRY_VERIFY(paymentDate->isVisible());
    QCOMPARE(state->paymentDate, std::optional(QDate::currentDate()));
    QCOMPARE(paymentDate->value().value_or(QString()), QDate::currentDate().toString(u"dd/MM/yyyy"_s));
    // Installments show their total; a series the row was not in offers no "later rows".
    state->setRecurrence(RecurrenceKind::Installments);
    auto* total = dialog->findChild<widgets::InputField*>(u"editTotalInstallments"_s);
    QTRY_VERIFY(total->isVisible());
    QVERIFY(!dialog->findChild<widgets::CheckBox*>(u"editApplyFuture"_s)->isVisible());
    total->lineEdit()->selectAll();
    QTest::keyClicks(total->lineEdit(), u"4"_s);
    QCOMPARE(state->totalInstallments, 4);
    const DraftChange change = state->change(u"nova"_s);
    QCOMPARE(change.row.installmentInfo.value_or(QString()), u"1/4"_s);
    QCOMPARE(change.row.amountCents, qint64(15050));
    QCOMPARE(change.row.type, TransactionType::entrada);
    delete dialog;
  }

  // The ledger's own dialog: its Tab order for each kind of row it opens on.
  void ledgerDialogTabOrder_data() {
    QTest::addColumn<QString>("typeTitle");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("stops");
    QTest::newRow("new income") << u"Entradas"_s << false
                                << u"Valor *, Tipo de Repetição, Cliente, Descrição *, Categoria, Nova categoria, "
                                   "Conta / Carteira *, Meio de Pagamento, Pago / Realizado, Vencimento, "
                                   "Composição do Valor, Mostrar opções avançadas, Cancelar, Salvar"_s;
    QTest::newRow("new transfer") << u"Transferências"_s << false
                                  << u"Valor *, Descrição *, Conta Origem *, Conta Destino *, Pago / Realizado, "
                                     "Vencimento, Mostrar opções avançadas, Cancelar, Salvar"_s;
    // An edit opens with the advanced part shown and offers the scope of the series.
    QTest::newRow("stored expense in a series")
        << QString() << true
        << u"Valor *, Tipo de Repetição, Somente esta, Descrição *, Categoria, Nova categoria, Conta / Carteira *, "
           "Meio de Pagamento, Pago / Realizado, Vencimento, Composição do Valor, Ocultar opções avançadas, "
           "Data do Registro no Sistema, Cancelar, Salvar"_s;
  }
  void ledgerDialogTabOrder() {
    QFETCH(QString, typeTitle);
    QFETCH(bool, stored);
    QFETCH(QString, stops);
    txtest::FakeHost host;
    host.accountList = {account(1, u"Caixa"_s), account(2, u"Banco"_s)};
    QWidget window;
    theme::AppTheme::applyTo(&window, theme::AppTheme::light());
    window.resize(900, 1000);
    window.show();
    host.parentWidget = &window;
    std::optional<TransactionRow> row;
    if (stored) {
      row.emplace();
      row->id = 4;
      row->workspaceId = host.ws;
      row->type = TransactionType::saida;
      row->amountCents = 5000;
      row->description = u"Internet"_s;
      row->dueDate = row->releaseDate = QDate(2025, 3, 10);
      row->fromAccountId = 1;
      row->recurrenceId = u"serie"_s;
      row->isFixed = true;
    }
    auto* state = new TransactionDialogState(&host, nullptr, nullptr, typeTitle, row,
                                             QDateTime(QDate(2025, 3, 5), QTime(9, 0)), &window);
    auto* dialog = new TransactionDialog(state, &window);
    dialog->show();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(tabStops(dialog, dialog->amountField()->lineEdit(), describedStop).join(u", "_s), stops);
    delete dialog;
  }
};

QTEST_MAIN(TransactionEditorFormTest)
#include "transaction_editor_form_test.moc"
