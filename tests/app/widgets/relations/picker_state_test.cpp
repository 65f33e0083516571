// The record pickers' rows, search and selection over loaded rows, without a backend.
#include <QSignalSpy>
#include <QTest>

#include "widgets/relations/record_picker_state.h"

using namespace brivanta;
using namespace brivanta::relations;

namespace {

// The id is fixed at 1, the same number the tests hand to the RecordPickerState constructor, so a
// test chooses just the name and the template kind.
CustomEntity typeNamed(const QString& name, TemplateType kind) {
  CustomEntity t;
  t.id = 1;
  t.name = name;
  t.templateType = kind;
  return t;
}

// An omitted label stays empty, which is the case where a document row falls back to "Registro #"
// and its id.
PickableRecord row(qint64 id, const QStringList& values, const QString& label = {}) {
  PickableRecord r;
  r.id = id;
  r.values = values;
  r.label = label;
  return r;
}

// Field 12 is a multiple relationship to type 99. Once setLoaded is told that 99 keeps stock, the
// value slots run Nome 0, Telefone 1, Bairro 2, Cidade 3, UF 4, Obs 5, and a value at index 6 has
// no field to name it.
QList<PickerField> clientFields() {
  return {PickerField{10, "Nome", "texto", {}, {}},
          PickerField{11, "Telefone", "telefone", {}, {}},
          PickerField{12, "Itens", "relacionamento", 99, QStringLiteral("multipla")},
          PickerField{13, "Bairro", "texto", {}, {}},
          PickerField{14, "Cidade", "texto", {}, {}},
          PickerField{15, "UF", "texto", {}, {}},
          PickerField{16, "Obs", "texto", {}, {}}};
}

// Keeps the order of the state's visible rows, so comparisons check sorting as well as filtering.
QList<qint64> visibleIds(const RecordPickerState& state) {
  QList<qint64> ids;
  for (const PickerRecord& r : state.visible()) ids << r.id;
  return ids;
}

}  // namespace

class PickerStateTest : public QObject {
  Q_OBJECT

 private slots:
  void primaryNamesAndSubtitles_data() {
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("primary");
    QTest::addColumn<QString>("subtitle");
    // The multiple relationship to a stock-keeping type (12) holds no slot: slot 2 is "Bairro".
    QTest::newRow("two parts with field names") << QStringList{"Ana", "1199", "Centro", "Recife"} << "Ana"
                                                << "Telefone: 1199 · Bairro: Centro";
    // Slots 1 and 2 are empty or blank, so the subtitle starts at slot 3, which is Cidade once
    // field 12 is left out.
    QTest::newRow("empty values are skipped") << QStringList{"Ana", "", " ", "Recife"} << "Ana"
                                              << "Cidade: Recife";
    QTest::newRow("only the first value") << QStringList{"Ana"} << "Ana"
                                          << "";
    // The number in "Registro #7" is the row's id, set by the test function below. The blank name
    // does not shift the values: the subtitle still begins at slot 1.
    QTest::newRow("blank first value") << QStringList{"  ", "1199"} << "Registro #7"
                                       << "Telefone: 1199";
    QTest::newRow("a slot beyond the fields shows the value alone")
        << QStringList{"Ana", "", "", "", "", "", "Extra"} << "Ana"
        << "Extra";
  }
  void primaryNamesAndSubtitles() {
    QFETCH(QStringList, values);
    QFETCH(QString, primary);
    QFETCH(QString, subtitle);
    // The null first argument leaves the state with nothing to read from; setLoaded supplies what
    // a read would have brought.
    RecordPickerState state(nullptr, 1, "test");
    state.setLoaded(typeNamed("Cliente", TemplateType::entidade), clientFields(), {{99, true}}, {row(7, values)});
    QCOMPARE(state.visible().size(), 1);
    QCOMPARE(state.visible().first().primaryName, primary);
    QCOMPARE(state.visible().first().subtitle, subtitle);
  }

  void documentsUseTheirLabelAndNoSubtitle() {
    RecordPickerState state(nullptr, 1, "test");
    // For a document the first value, "5", is not used as the name and "Troca de tela" gives no
    // subtitle. The second row has neither a label nor a first value.
    state.setLoaded(typeNamed("Orçamento", TemplateType::documento), clientFields(), {},
                    {row(1, QStringList{"5", "Troca de tela"}, "ORC-001 — João Silva"), row(2, QStringList{"", "x"})});
    QCOMPARE(state.visible().at(0).primaryName, QStringLiteral("ORC-001 — João Silva"));
    QCOMPARE(state.visible().at(0).subtitle, QString());
    QCOMPARE(state.visible().at(1).primaryName, QStringLiteral("Registro #2"));
    // The client's name is found through the label, accents ignored.
    state.setSearch("joao");
    QCOMPARE(visibleIds(state), QList<qint64>{1});
  }

  // Positions count from zero, so the name sits at 0 and "quarta" at 4 is the last value searched.
  void searchCoversNameAndValuesOneToFour_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("accents and case ignored") << "CAFE" << QList<qint64>{1};
    QTest::newRow("value at position 4") << "quarta" << QList<qint64>{1};
    QTest::newRow("value at position 5 is never matched") << "quinta" << QList<qint64>{};
    QTest::newRow("blanks filter nothing") << "   " << QList<qint64>{1, 2};
    // The two values are neighbours in the row; joining them without a separator before searching
    // would make this query match.
    QTest::newRow("no match across two values") << "especialsegunda" << QList<qint64>{};
    QTest::newRow("fallback name") << "registro #2" << QList<qint64>{2};
  }
  void searchCoversNameAndValuesOneToFour() {
    QFETCH(QString, query);
    QFETCH(QList<qint64>, ids);
    RecordPickerState state(nullptr, 1, "test");
    state.setLoaded(
        typeNamed("Produto", TemplateType::entidade), clientFields(), {},
        {row(1, QStringList{"Café Especial", "segunda", "terceira", "", "quarta", "quinta"}), row(2, QStringList{""})});
    state.setSearch(query);
    QCOMPARE(visibleIds(state), ids);
  }

  void emptyTexts() {
    // Before setLoaded the type's name is unknown, so the empty title speaks of "registro" in
    // general.
    RecordPickerState state(nullptr, 1, "test");
    QCOMPARE(state.title("Item"), QStringLiteral("Selecionar Item"));
    QCOMPARE(state.searchHint(), QStringLiteral("Pesquisar registros..."));
    QCOMPARE(state.emptyTitle(), QStringLiteral("Nenhum registro encontrado"));
    state.setLoaded(typeNamed("Cliente", TemplateType::entidade), {}, {}, {});
    QCOMPARE(state.emptyTitle(), QStringLiteral("Nenhum Cliente encontrado"));
    QVERIFY(state.showsEmptySubtitle());
    // The trailing space stays in the quoted query, since the message repeats what was typed.
    state.setSearch("Zé ");
    QCOMPARE(state.emptyTitle(), QStringLiteral("Nenhum resultado para \"Zé \""));
    QVERIFY(!state.showsEmptySubtitle());
  }

  // The selection keeps the order ids came in; repeats collapse; ids of records that are gone
  // stay selected and listed until unticked.
  void selectionIsAnInsertionOrderedSet() {
    RecordPickerState state(nullptr, 1, "test");
    // Turned on because this test expects id 9, which has no loaded row, to be listed after the
    // loaded ones.
    state.setShowsRemoved(true);
    state.setSelection({3, 9, 3});
    QCOMPARE(state.selection(), (QList<qint64>{3, 9}));
    state.setLoaded(typeNamed("Cliente", TemplateType::entidade), {}, {},
                    {row(1, QStringList{"A"}), row(3, QStringList{"C"})});
    QCOMPARE(visibleIds(state), (QList<qint64>{1, 3, 9}));
    QVERIFY(state.visible().last().removed);
    QCOMPARE(state.visible().last().primaryName, QStringLiteral("#9 (removido)"));
    // From 3, 9 the steps give 3, 9, 1, then 9, 1, then 9, 1, 3: an id that is ticked again goes
    // to the end instead of back to its old place.
    state.toggle(1);
    state.toggle(3);
    state.toggle(3);
    QCOMPARE(state.selection(), (QList<qint64>{9, 1, 3}));
    state.toggle(9);
    QCOMPARE(state.selection(), (QList<qint64>{1, 3}));
    // Unticking 9 also takes its row away, because the selection was the sole reason for listing
    // it.
    QCOMPARE(visibleIds(state), (QList<qint64>{1, 3}));
  }
};

// Creates a QCoreApplication instead of a GUI one, so these tests need no display. The moc output
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(PickerStateTest)
#include "picker_state_test.moc"
