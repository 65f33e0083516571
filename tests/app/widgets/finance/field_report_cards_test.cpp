// The report by document field's groups as expandable cards of one list view: a card opens and
// closes by its toggle row, by Enter and by Space, its transactions come in as rows under it,
// every row reads to assistive technology, and a long result stays one view with no widget per
// row. Painted in the light and the dark theme, and after switching between them.
#include <QAccessible>
#include <QtTest>

#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "utils/money.h"
#include "widgets/finance/field_report_cards.h"

using namespace brivanta;
using namespace Qt::StringLiterals;
using widgets::FieldReportCardsModel;
using widgets::FieldReportCardsView;
using Kind = FieldReportCardsModel::Kind;

namespace {

TransactionRow tx(qint64 id, TransactionType type, qint64 cents, std::optional<QString> description,
                 std::optional<QString> client = std::nullopt) {
  TransactionRow t;
  t.id = id;
  t.type = type;
  t.amountCents = cents;
  t.dueDate = QDate(2025, 3, int(id % 28) + 1);
  t.releaseDate = t.dueDate;
  t.description = std::move(description);
  t.clientName = std::move(client);
  return t;
}

report::FieldReportResult sample() {
  report::FieldReportResult r;
  report::ReportGroup maria;
  maria.label = u"Maria da Silva"_s;
  EntityInstanceRow record;
  record.id = 9;
  record.fieldValues = {u"Maria da Silva"_s, u" "_s, u"(81) 99999-0000"_s, u"Recife"_s, u"PE"_s, u"Brasil"_s};
  maria.linkedRecord = record;
  maria.transactions = {tx(1, TransactionType::entrada, 150000, u"Revisão"_s),
                        tx(2, TransactionType::saida, 20050, std::nullopt, u"Maria"_s),
                        tx(3, TransactionType::transferencia, 999, u""_s)};
  report::ReportGroup none;
  none.label = report::kNotInformed;
  none.transactions = {tx(4, TransactionType::saida, 5000, u"Frete"_s)};
  r.groups = {maria, none};
  r.hasMultiItems = true;
  r.totalEntrada = 150000;
  r.totalSaida = 25050;
  r.transactionCount = 4;
  return r;
}

QList<Kind> kinds(const FieldReportCardsModel* m) {
  QList<Kind> out;
  for (int i = 0; i < m->rowCount(); ++i) out << m->rowAt(i).kind;
  return out;
}

struct Window {
  QWidget root;
  FieldReportCardsView* view;
  explicit Window(bool dark) {
    theme::AppTheme::applyTo(&root, dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    auto* layout = new QVBoxLayout(&root);
    view = new FieldReportCardsView(&root);
    layout->addWidget(view);
    root.resize(520, 640);
  }
};

// The colour most used by the pixels of `area` that differ from `background`.
QColor dominantInk(const QImage& image, const QRect& area, const QColor& background) {
  QHash<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb px = image.pixel(x, y);
      if (qAbs(qRed(px) - background.red()) + qAbs(qGreen(px) - background.green()) +
              qAbs(qBlue(px) - background.blue()) >
          60)
        ++counts[px];
    }
  QRgb best = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) {
      most = it.value();
      best = it.key();
    }
  return QColor::fromRgb(best);
}

}  // namespace

class FieldReportCardsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    shelltest::loadFonts();
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  }

  // The rows of a result, and what each card holds as it opens and closes.
  void rowsFollowTheCards() {
    FieldReportCardsModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.setResult(sample());
    QCOMPARE(kinds(&model), (QList<Kind>{Kind::Summary, Kind::Note, Kind::Group, Kind::Group}));
    QVERIFY(!model.isExpanded(0));
    model.toggle(0);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(kinds(&model), (QList<Kind>{Kind::Summary, Kind::Note, Kind::Group, Kind::Transaction, Kind::Transaction,
                                         Kind::Transaction, Kind::Group}));
    QCOMPARE(model.rowAt(5).transaction, 2);
    QVERIFY(!model.endsCard(2) && !model.endsCard(4) && model.endsCard(5) && model.endsCard(6));
    QCOMPARE(model.rowOfGroup(1), 6);
    // The other card opens on its own; the first closes without touching it.
    model.toggle(1);
    model.toggle(0);
    QCOMPARE(kinds(&model), (QList<Kind>{Kind::Summary, Kind::Note, Kind::Group, Kind::Group, Kind::Transaction}));
    QVERIFY(model.isExpanded(1) && !model.isExpanded(0));
    // A new result comes with every card closed; without the multiple-key flag, no note.
    report::FieldReportResult plain = sample();
    plain.hasMultiItems = false;
    model.setResult(plain);
    QCOMPARE(kinds(&model), (QList<Kind>{Kind::Summary, Kind::Group, Kind::Group}));
    QVERIFY(!model.isExpanded(1));
    // No groups: no rows at all (the modal shows its empty text instead).
    model.setResult({});
    QCOMPARE(model.rowCount(), 0);
  }

  // What each row reads to assistive technology: the summary's counts, the group's totals and
  // linked values, whether it is open, each transaction's day, text, kind and amount.
  void rowsReadAloud() {
    FieldReportCardsModel model;
    model.setResult(sample());
    const QString summary = model.index(0).data(Qt::AccessibleTextRole).toString();
    QVERIFY2(summary.contains(u"2 grupos · 4 lançamentos"_s), qPrintable(summary));
    QVERIFY(summary.contains(u"Saldo "_s + money::formatMoney(150000 - 25050)));
    const QString group = model.index(2).data(Qt::AccessibleTextRole).toString();
    // The linked record's second to fourth non-blank values, as the chips show them.
    QVERIFY2(group.startsWith(u"1. Maria da Silva, 3 lançamentos ((81) 99999-0000, Recife, PE)."_s), qPrintable(group));
    QVERIFY(group.contains(u"Saldo "_s + money::formatMoney(150000 - 20050)));
    QVERIFY(model.index(2).data(Qt::AccessibleDescriptionRole).toString().startsWith(u"Recolhido"_s));
    const QString single = model.index(3).data(Qt::AccessibleTextRole).toString();
    QVERIFY2(single.startsWith(u"2. (não informado), 1 lançamento."_s), qPrintable(single));
    model.toggle(0);
    QVERIFY(model.index(2).data(Qt::AccessibleDescriptionRole).toString().startsWith(u"Expandido"_s));
    // The description, else the client, else a dash; a transfer reads as "Saída".
    QVERIFY(model.index(3).data(Qt::AccessibleTextRole).toString().contains(u"Revisão, Entrada"_s));
    QVERIFY(model.index(4).data(Qt::AccessibleTextRole).toString().contains(u"Maria, Saída"_s));
    QVERIFY(model.index(5).data(Qt::AccessibleTextRole).toString().contains(u"—, Saída"_s));
  }

  // Mouse on the toggle row, Enter and Space on a card (or on one of its transactions) open and
  // close it; a click elsewhere on the card does nothing.
  void toggledByMouseAndKeyboard() {
    Window w(false);
    w.view->cards()->setResult(sample());
    w.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    FieldReportCardsModel* model = w.view->cards();
    const QModelIndex card = model->index(2);
    QRect rect = w.view->visualRect(card);
    QVERIFY(rect.height() > 100);
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(60, 20));
    QVERIFY(!model->isExpanded(0));
    const QRect toggle = widgets::FieldReportCardDelegate::toggleRect(rect, model->result().groups[0]);
    QVERIFY(rect.contains(toggle));
    QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, toggle.center());
    QVERIFY(model->isExpanded(0));
    QCOMPARE(model->rowCount(), 7);
    QVERIFY(shelltest::saveShot(&w.root, "field_report_cards_light"));

    w.view->setFocus();
    w.view->setCurrentIndex(model->index(4));  // a transaction of the open card
    QTest::keyClick(w.view, Qt::Key_Return);
    QVERIFY(!model->isExpanded(0));
    QCOMPARE(w.view->currentIndex().row(), 2);  // the focus goes back to its card
    QTest::keyClick(w.view, Qt::Key_Space);
    QVERIFY(model->isExpanded(0));
    QTest::keyClick(w.view, Qt::Key_Enter);
    QVERIFY(!model->isExpanded(0));
    // Arrow keys walk the cards; Enter opens the one reached.
    QTest::keyClick(w.view, Qt::Key_Down);
    QCOMPARE(w.view->currentIndex().row(), 3);
    QTest::keyClick(w.view, Qt::Key_Return);
    QVERIFY(model->isExpanded(1));

    // The view and its rows as assistive technology sees them.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(w.view);
    QVERIFY(list);
    QCOMPARE(list->text(QAccessible::Name), u"Grupos do relatório"_s);
  }

  // A run of a thousand groups is one view: no widget per card, heights measured per row.
  void longResultsStayOneView() {
    report::FieldReportResult r;
    for (int i = 0; i < 1000; ++i) {
      report::ReportGroup g;
      g.label = u"Grupo %1"_s.arg(i);
      g.transactions = {tx(i + 1, TransactionType::entrada, 100 + i, u"Linha"_s)};
      r.groups << g;
    }
    r.transactionCount = 1000;
    Window w(false);
    const int before = int(w.root.findChildren<QWidget*>().size());
    w.view->cards()->setResult(r);
    w.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    QCOMPARE(w.view->cards()->rowCount(), 1001);
    QCOMPARE(int(w.root.findChildren<QWidget*>().size()), before);
    w.view->scrollToBottom();
    QTRY_VERIFY(w.view->indexAt(QPoint(10, w.view->viewport()->height() - 20)).row() > 990);
  }

  // The amounts take the income and expense colours of the theme on show, also after the
  // theme is switched while the cards are shown.
  void coloursFollowTheTheme() {
    Window w(false);
    w.view->cards()->setResult(sample());
    w.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.root));
    auto incomeInk = [&w] {
      const QRect card = w.view->visualRect(w.view->cards()->index(0));
      const QImage image = w.view->viewport()->grab().toImage();
      const int third = card.width() / 3;
      // The "Entrada" amount: the lower half of the summary's first stat cell.
      const QRect amount(card.x() + 14, card.y() + card.height() / 2 + 4, third - 20, card.height() / 2 - 22);
      return dominantInk(image, amount, image.pixelColor(card.x() + 6, card.bottom() - 12));
    };
    auto close = [](const QColor& a, const QColor& b) {
      return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
    };
    const QColor lightInk = incomeInk();
    QVERIFY2(close(lightInk, QColor::fromRgba(0xFF2E7D32)), qPrintable(lightInk.name()));
    theme::AppTheme::applyTo(&w.root, theme::AppTheme::dark());
    const QColor darkIncome = theme::legibleOn(QColor::fromRgba(0xFF2E7D32), theme::AppTheme::dark());
    QTRY_VERIFY2(close(incomeInk(), darkIncome), qPrintable(incomeInk().name() + " vs " + darkIncome.name()));
    w.view->cards()->toggle(0);
    QVERIFY(shelltest::saveShot(&w.root, "field_report_cards_dark"));
  }
};

QTEST_MAIN(FieldReportCardsTest)
#include "field_report_cards_test.moc"
