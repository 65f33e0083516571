// Record picker benchmark: 10,000 records, 30 keystrokes in the search box of the real picker
// (its state, model and row painting), each timed until the list has repainted; beside a
// QListView over a QSortFilterProxyModel with a fixed-string filter on the same precomputed
// search texts, measured in the same run. Prints medians (the machine is shared and busy).
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTextStream>

#include <vector>

#include "bench_stats.h"
#include "support/search_normalization.h"
#include "theme/app_theme.h"
#include "widgets/relations/record_picker_dialog.h"

using namespace brivanta;
using namespace brivanta::relations;

namespace {

constexpr int kRecords = 10000;
constexpr int kRounds = 5;

// 22 letters typed, then 8 taken back: 30 keystrokes.
QList<QString> keystrokeTexts() {
  const QString typed = QStringLiteral("fornecedor numero 1234");
  QList<QString> texts;
  for (int i = 1; i <= typed.size(); ++i) texts << typed.left(i);
  for (int i = 1; i <= 8; ++i) texts << typed.left(typed.size() - i);
  return texts;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTextStream out(stdout);

  QList<PickableRecord> rows;
  rows.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i)
    rows << PickableRecord{i + 1,
                           {QStringLiteral("Fornecedor número %1").arg(i), QStringLiteral("81 3333-%1").arg(i),
                            QStringLiteral("Bairro São José %1").arg(i % 40), QStringLiteral("Recife")},
                           {},
                           {},
                           {}};
  CustomEntity type;
  type.id = 1;
  type.name = QStringLiteral("Fornecedor");
  const QList<PickerField> fields{PickerField{1, QStringLiteral("Nome"), QStringLiteral("texto"), {}, {}},
                                  PickerField{2, QStringLiteral("Telefone"), QStringLiteral("texto"), {}, {}},
                                  PickerField{3, QStringLiteral("Bairro"), QStringLiteral("texto"), {}, {}},
                                  PickerField{4, QStringLiteral("Cidade"), QStringLiteral("texto"), {}, {}}};

  QWidget host;
  theme::AppTheme::applyTo(&host, theme::AppTheme::light());
  host.resize(1000, 800);
  host.show();

  // The picker as users get it; without a backend its own load ends at once, then the rows
  // are handed in.
  RecordPickerDialog picker(RecordPickerDialog::Mode::Single, 1, {}, nullptr, &host, nullptr);
  picker.show();
  QTest::qWait(50);
  picker.state()->setLoaded(type, fields, {}, rows);

  // The baseline over the same texts.
  QStandardItemModel source;
  for (const PickerRecord& r : picker.state()->records()) {
    auto* item = new QStandardItem(r.primaryName);
    item->setData(r.searchKey, Qt::UserRole);
    source.appendRow(item);
  }
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&source);
  proxy.setFilterRole(Qt::UserRole);
  QListView baseline;
  baseline.setModel(&proxy);
  baseline.resize(580, 400);
  baseline.show();
  QTest::qWait(50);

  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    for (const QString& text : keystrokeTexts()) {
      QElapsedTimer t;
      t.start();
      picker.searchEdit()->setText(text);
      picker.listView()->viewport()->repaint();
      ours.push_back(t.nsecsElapsed() / 1e6);

      t.restart();
      proxy.setFilterFixedString(SearchNormalization::normalizeForSearch(text));
      baseline.viewport()->repaint();
      theirs.push_back(t.nsecsElapsed() / 1e6);
    }
    picker.searchEdit()->clear();
    proxy.setFilterFixedString(QString());
  }
  const double a = bench::median(ours);
  const double b = bench::median(theirs);
  out << "record_picker: " << kRecords << " records, " << keystrokeTexts().size() << " keystrokes x " << kRounds
      << " rounds (medians)\n";
  out << "  picker search + repaint:         " << QString::number(a, 'f', 3) << " ms per keystroke\n";
  out << "  baseline proxy filter + repaint: " << QString::number(b, 'f', 3) << " ms per keystroke\n";
  out << "  ratio: " << QString::number(b > 0 ? a / b : 0, 'f', 2) << "x (goal: at most 1.5x)\n";
  return 0;
}
