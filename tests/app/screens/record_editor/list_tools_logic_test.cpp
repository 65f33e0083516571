// The list tools without a backend: document labels, the filter dialog's working copy and its
// choices, multiple-selection matching, and the text colour on tag chips.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "screens/record_editor/record_list_logic.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::record_editor;

// Calls the list's pure helpers directly, with no widget, service or network behind them. Each
// slot builds its own filters, fields and records in memory, so the slots share no state and can
// run in any order. Table-driven slots take their rows from the matching _data slot through
// QFETCH, while the others walk one scenario from start to end. The matching test goes furthest:
// it builds a type, derives its lookup data, builds list keys from the records and passes all of
// it to the same filterRecords call with a selection under the field's id.
class ListToolsLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void documentLabels_data() {
    // The dash stands for an absent prefix so that an empty string can still be passed as a prefix
    // that is present but blank.
    QTest::addColumn<QString>("sigla");  // "-" for none
    QTest::addColumn<qint64>("number");  // -1 for none
    QTest::addColumn<QString>("expected");
    QTest::newRow("no number, no prefix") << "-" << qint64(-1) << "DOC-????";
    QTest::newRow("empty prefix counts as none") << "" << qint64(3) << "DOC-0003";
    QTest::newRow("padded to four") << "ORC" << qint64(7) << "ORC-0007";
    QTest::newRow("longer numbers whole") << "ORC" << qint64(12345) << "ORC-12345";
  }
  void documentLabels() {
    QFETCH(QString, sigla);
    QFETCH(qint64, number);
    QFETCH(QString, expected);
    QCOMPARE(editorDocumentLabel(sigla == "-" ? std::nullopt : std::optional<QString>(sigla),
                                 number < 0 ? std::nullopt : std::optional<qint64>(number)),
             expected);
  }

  // The dialog edits a copy: record ids compare as ids whatever their stored form, a second
  // toggle of the same key never duplicates it, and clearing empties everything.
  void workingCopy() {
    ListFilters applied;
    // The stored key is a qint64, while the check below asks with an int: the two variants must
    // match by value, not by type.
    applied.selection.insert(7, {QVariant::fromValue<qint64>(42)});
    ListFilters working = applied;
    QVERIFY(working.isSelected(7, QVariant(42)));
    // Selected twice on purpose: the list must hold 43 once, so that one deselection would be
    // enough to remove it.
    working.setSelected(7, QVariant::fromValue<qint64>(43), true);
    working.setSelected(7, QVariant::fromValue<qint64>(43), true);
    working.setSelected(7, QVariant::fromValue<qint64>(42), false);
    QCOMPARE(working.selection.value(7), QVariantList{QVariant::fromValue<qint64>(43)});
    working.setSelected(9, QStringLiteral("Pintura"), true);
    working.setTagSelected(1, true);
    working.setTagSelected(2, true);
    working.setTagSelected(1, false);
    working.dateTo = QDate(2026, 5, 1);
    QCOMPARE(working.tagIds, QList<qint64>{2});
    // Only the upper date is set, so one bound counts.
    QCOMPARE(working.dateBoundCount(), 1);
    // Field 7 with 43, field 9 with Pintura, tag 2 and the date give four.
    QCOMPARE(working.activeCount(), 4);
    QCOMPARE(applied.selection.value(7).size(), 1);  // the applied filters are untouched
    working.clear();
    QCOMPARE(working.activeCount(), 0);
    QCOMPARE(working.dateBoundCount(), 0);
  }

  void relatedNames_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("expected");
    // Only the first value that is not blank names the record; "x" is ignored.
    QTest::newRow("first value") << QStringList{"Maria", "x"} << "Maria";
    QTest::newRow("blank values skipped, trimmed") << QStringList{"  ", "", " João "} << "João";
    // With nothing usable left, the name falls back to the record's id, which the test fixes at
    // 15.
    QTest::newRow("all blank") << QStringList{" ", ""} << "Registro #15";
    QTest::newRow("no values") << QStringList{} << "Registro #15";
  }
  void relatedNames() {
    QFETCH(QStringList, values);
    QFETCH(QString, expected);
    QCOMPARE(relatedInstanceName(15, values), expected);
  }

  void filterChoices() {
    CustomField choice;
    choice.id = 4;
    choice.type = FieldType::selecao;
    choice.options = QStringList{"Pintura", "Lavagem"};
    const QList<FilterOption> options = selectionFilterOptions(choice);
    // Options keep the field's order, and a selection option's text is both its key and its label.
    QCOMPARE(options.size(), 2);
    QCOMPARE(options.at(1).key, QVariant(QStringLiteral("Lavagem")));
    QCOMPARE(options.at(1).label, QStringLiteral("Lavagem"));

    // Record 5 has a blank first value, so its label comes from the second, "12.5". Record 6 has
    // no values and is labelled by its id. The key stays the record id in both cases.
    const QList<FilterOption> related =
        relatedFilterOptions({PickableRecord{5, {"", "12.5"}, {}, {}, {}}, PickableRecord{6, {}, {}, {}, {}}});
    QCOMPARE(related.size(), 2);
    QCOMPARE(related.at(0).key.toLongLong(), 5);
    QCOMPARE(related.at(0).label, QStringLiteral("12.5"));
    QCOMPARE(related.at(1).label, QStringLiteral("Registro #6"));
  }

  // A multiple selection is stored as a JSON array: the record stays when any stored option
  // is selected; an older plain-text value still matches as a whole.
  void multipleSelectionMatchesAnyOption_data() {
    QTest::addColumn<QVariantList>("selected");
    QTest::addColumn<QList<qint64>>("expected");
    // Record 1 holds Lavagem second in its array and record 3 holds it as plain text. Record 4,
    // whose value is empty, appears in no row.
    QTest::newRow("second stored option") << QVariantList{"Lavagem"} << QList<qint64>{1, 3};
    // Polimento brings record 2 and Pintura record 1. The result follows the sort order, not the
    // order of the selection.
    QTest::newRow("either of two") << QVariantList{"Polimento", "Pintura"} << QList<qint64>{1, 2};
    QTest::newRow("none stored") << QVariantList{"Vidros"} << QList<qint64>{};
  }
  void multipleSelectionMatchesAnyOption() {
    QFETCH(QVariantList, selected);
    QFETCH(QList<qint64>, expected);
    RecordTypeInfo info;
    info.type.id = 1;
    CustomField f;
    f.id = 4;
    f.name = QStringLiteral("Serviços");
    f.type = FieldType::selecao;
    f.selectionType = QStringLiteral("multipla");
    f.options = QStringList{"Pintura", "Lavagem", "Polimento", "Vidros"};
    info.fields = {f};
    // Runs once the type and its fields are filled in, and before the keys are built from info.
    info.derive();
    QList<EntityInstance> records;
    const QStringList stored{R"(["Pintura","Lavagem"])", R"(["Polimento"])", "Lavagem", ""};
    for (int i = 0; i < stored.size(); ++i) {
      EntityInstance r;
      r.id = i + 1;
      r.fieldValues = {stored.at(i)};
      // Each record is a day older than the one before it, from 10 January back to 7 January, so
      // newest first equals ascending id and the expected lists can be compared in order.
      r.createdAt = QDateTime(QDate(2026, 1, 10 - i), QTime(9, 0));
      records << r;
    }
    const ListKeys keys = ListKeys::build(info, records, {});
    ListFilters filters;
    // The key must equal the field's id, 4, or the selection would apply to no field of this type.
    filters.selection.insert(4, selected);
    QList<qint64> shown;
    for (const EntityInstance& r : filterRecords(info, records, keys, false, {}, filters, SortOption::dateNewest))
      shown << r.id;
    QCOMPARE(shown, expected);
  }

  void chipText_data() {
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("expected");
    // An opaque near-black, given as alpha, red, green and blue.
    const QColor dark = QColor::fromRgba(0xFF1C1C1Cu);
    QTest::newRow("yellow takes dark") << QColor(0xFF, 0xEB, 0x3B) << dark;
    QTest::newRow("white takes dark") << QColor(Qt::white) << dark;
    QTest::newRow("blue takes white") << QColor(0x21, 0x96, 0xF3) << QColor(Qt::white);
    // Fixes which side the middle of the scale falls on: grey at 0x80 still gets white text, so
    // the switch to dark lies above it.
    QTest::newRow("mid grey takes white") << QColor(0x80, 0x80, 0x80) << QColor(Qt::white);
  }
  void chipText() {
    QFETCH(QColor, background);
    QFETCH(QColor, expected);
    QCOMPARE(readableOn(background), expected);
  }
};

// Supplies main(). The class declares Q_OBJECT inside a .cpp, so its generated moc file has to be
// included after it.
BRIVANTA_TEST_GUILESS_MAIN(ListToolsLogicTest)
#include "list_tools_logic_test.moc"
