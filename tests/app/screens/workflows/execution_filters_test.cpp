// The executions screen's filters, counts and shapes as tables: the seven tests in order, the
// period's edges in local time, option and relation filters over stored JSON arrays, step
// values not yet loaded, the filter count, the decoders, the pipeline's figures and inline
// buttons, the chevron's corners and the row titles.
#include <QtTest>

#include "screens/workflows/execution_filters.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::workflows;

// QFETCH and addColumn pass values through the meta-type system, so the optional types used as
// columns are declared here, outside any namespace as the macro demands.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Builds a run whose defaults are workflow 1, no client id, in progress, at step 0 and started on
// 10 March 2026 at 09:00 local time. Its document ids derive from the run id, so run 7 holds 70
// and 71 and two runs with different small ids share none.
WorkflowExecutionRow run(qint64 id, std::optional<QString> client, std::optional<qint64> workflow = 1,
                        std::optional<qint64> clientId = std::nullopt, bool completed = false, int step = 0,
                        QDateTime started = QDateTime(QDate(2026, 3, 10), QTime(9, 0))) {
  WorkflowExecutionRow e;
  e.id = id;
  e.clientName = std::move(client);
  e.workflowId = workflow;
  e.clientId = clientId;
  e.isCompleted = completed;
  e.currentStepIndex = step;
  e.startedAt = std::move(started);
  e.documentInstanceIds = {id * 10, id * 10 + 1};
  return e;
}

// Reduces a result to its ids in order, so a comparison checks both which runs were kept and that
// their source order is unchanged.
QList<qint64> ids(const QList<WorkflowExecutionRow>& runs) {
  QList<qint64> out;
  for (const auto& r : runs) out << r.id;
  return out;
}

// Three distinct field ids, so a value stored for one kind of filter cannot satisfy another.
const qint64 kDateField = 501, kOptionField = 502, kRelationField = 503;

}  // namespace

// Most tests here are tables: Qt Test calls the slot ending in _data first, then runs the slot of
// the same name once per row, where QFETCH reads the columns by name. Filter tests build a small
// list of runs, set an ExecutionFilters and a FilterView, and compare what apply keeps.
class ExecutionFiltersTest : public QObject {
  Q_OBJECT
 private slots:
  void searchIsLowerCaseOnlyWithAccentsKept_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<qint64>>("kept");
    // 1 "João Silva", 2 "joao lima", 3 no client name.
    QTest::newRow("empty keeps all") << "" << QList<qint64>{1, 2, 3};
    // The query becomes "joão", which occurs in "joão silva" but not in "joao lima".
    QTest::newRow("case folded") << "JOÃO" << QList<qint64>{1};
    QTest::newRow("accents kept") << "joao" << QList<qint64>{2};
    // The leading blank is part of the search, and no blank stands before "joão" in the name.
    QTest::newRow("not trimmed") << " joão" << QList<qint64>{};
    // "o l" spans the gap in "joao lima"; the other name has "o s" at that place.
    QTest::newRow("inner blank") << "o l" << QList<qint64>{2};
  }
  void searchIsLowerCaseOnlyWithAccentsKept() {
    QFETCH(QString, query);
    QFETCH(QList<qint64>, kept);
    ExecutionFilters f;
    f.searchText = query;
    // Run 3 has no client name, so it passes the empty query and fails the others.
    const QList<WorkflowExecutionRow> source{run(1, "João Silva"), run(2, "joao lima"), run(3, std::nullopt)};
    QCOMPARE(ids(f.apply(source, {})), kept);
  }

  // Each test on its own, then the order: the first failing test excludes.
  void testsInOrder_data() {
    // The number picks a case in the switch of the test below, which sets the filters and the view
    // for that row.
    QTest::addColumn<int>("setting");
    QTest::addColumn<QList<qint64>>("kept");
    // Run 2 belongs to workflow 2 and run 6 to none, so both drop out: an absent workflow does not
    // match a chosen one.
    QTest::newRow("workflow drops other and absent workflow") << 1 << QList<qint64>{1, 3, 4, 5};
    // Run 3 is dropped because it has no client id, though it has a client name.
    QTest::newRow("client drops other and absent client") << 2 << QList<qint64>{1, 4};
    QTest::newRow("status in progress") << 3 << QList<qint64>{1, 2, 3, 6};
    QTest::newRow("status concluded") << 4 << QList<qint64>{4, 5};
    // Runs 3 and 5 stand at step 1. Run 5 is concluded and still passes, because this switch looks
    // at the step and not at the status.
    QTest::newRow("current step at 1") << 5 << QList<qint64>{3, 5};
    QTest::newRow("current step ignored in the archive") << 6 << QList<qint64>{1, 2, 3, 4, 5, 6};
    // With no step selected there is nothing to compare against, so the switch alone must not
    // empty the list.
    QTest::newRow("current step switch without a step") << 7 << QList<qint64>{1, 2, 3, 4, 5, 6};
    // Workflow 1 leaves 1, 3, 4 and 5, client 7 leaves 1 and 4, and in progress leaves 1. Run 1 is
    // at step 0, not the selected step 1, so nothing remains.
    QTest::newRow("all together") << 8 << QList<qint64>{};
  }
  void testsInOrder() {
    QFETCH(int, setting);
    QFETCH(QList<qint64>, kept);
    const QList<WorkflowExecutionRow> source{
        run(1, "Ana", 1, 7), run(2, "Bia", 2, 8),       run(3, "Caio", 1, std::nullopt, false, 1),
        run(4, "Duda", 1, 7, true), run(5, "Edu", 1, 9, true, 1), run(6, "Fê", std::nullopt, 9)};
    ExecutionFilters f;
    FilterView view;
    // Every case starts from a fresh filter and view, so a row tests what its case sets and
    // nothing else. The status filter has three states: unset lets both kinds through, false asks
    // for runs in progress and true for concluded ones.
    switch (setting) {
      case 1: view.workflowId = 1; break;
      case 2: f.clientFilterId = 7; break;
      case 3: f.statusFilter = false; break;
      case 4: f.statusFilter = true; break;
      case 5: f.onlyCurrentStep = true; view.selectedStepIndex = 1; break;
      case 6: f.onlyCurrentStep = true; view.selectedStepIndex = 1; view.showArchived = true; break;
      case 7: f.onlyCurrentStep = true; break;
      case 8:
        view.workflowId = 1;
        f.clientFilterId = 7;
        f.statusFilter = false;
        f.onlyCurrentStep = true;
        view.selectedStepIndex = 1;
        break;
    }
    QCOMPARE(ids(f.apply(source, view)), kept);
  }

  void periodEdgesInLocalTime_data() {
    QTest::addColumn<QDateTime>("started");
    QTest::addColumn<bool>("kept");
    const QDate day(2026, 3, 10);
    QTest::newRow("23:59:58 of the day") << QDateTime(day, QTime(23, 59, 58)) << true;
    QTest::newRow("00:00:00 of the day") << QDateTime(day, QTime(0, 0)) << true;
    // The end day counts in full, but the midnight that closes it already belongs to the next day.
    QTest::newRow("00:00:00 the next day") << QDateTime(day.addDays(1), QTime(0, 0)) << false;
    QTest::newRow("23:59:59 the day before") << QDateTime(day.addDays(-1), QTime(23, 59, 59)) << false;
    // A moment stored in UTC counts by its local day.
    const QDateTime localNoon(day, QTime(12, 0));
    QTest::newRow("utc of a local noon") << localNoon.toUTC() << true;
    // Comparing the UTC date would go wrong east of Greenwich: at UTC+2 this moment is 22:00 UTC
    // on 10 March, which looks inside the period although it is 11 March locally.
    QTest::newRow("utc of the next local midnight") << QDateTime(day.addDays(1), QTime(0, 0)).toUTC() << false;
  }
  void periodEdgesInLocalTime() {
    QFETCH(QDateTime, started);
    QFETCH(bool, kept);
    ExecutionFilters f;
    // Start and end are the same day, so both edges of the period are tested with a single range.
    f.dateRange = DateRange{QDate(2026, 3, 10), QDate(2026, 3, 10)};
    const QList<WorkflowExecutionRow> source{run(1, "Ana", 1, 7, false, 0, started)};
    QCOMPARE(f.apply(source, {}).size(), kept ? 1 : 0);
  }

  void presets() {
    const QDate today(2026, 3, 10);
    QCOMPARE(presetRange(1, today), (DateRange{today, today}));
    // Today counts as one of the days, so the start is today minus n - 1: seven days back from 10
    // March begin on the 4th, not the 3rd.
    QCOMPARE(presetRange(7, today), (DateRange{QDate(2026, 3, 4), today}));
    // Going back 29 days crosses the end of February, which has 28 days in 2026, and lands on 9
    // February.
    QCOMPARE(presetRange(30, today), (DateRange{QDate(2026, 2, 9), today}));
  }

  void stepFields_data() {
    QTest::addColumn<QString>("kind");
    // An absent optional means that the run's document has no entry for the field, which differs
    // from an entry holding empty text. Neither satisfies a filter.
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("kept");
    QTest::newRow("option B alone") << "option" << std::optional<QString>("B") << true;
    // One match among the stored items is enough, so A beside the wanted B does no harm.
    QTest::newRow("option array A,B") << "option" << std::optional<QString>(R"(["A","B"])") << true;
    QTest::newRow("option A") << "option" << std::optional<QString>("A") << false;
    QTest::newRow("option empty") << "option" << std::optional<QString>("") << false;
    QTest::newRow("option absent") << "option" << std::optional<QString>() << false;
    // Text that does not parse as an array is compared whole, and "[B" is not equal to "B".
    QTest::newRow("option broken array is one text") << "option" << std::optional<QString>(R"([B)") << false;
    QTest::newRow("relation 12") << "relation" << std::optional<QString>("12") << true;
    QTest::newRow("relation array 12,13") << "relation" << std::optional<QString>("[12,13]") << true;
    QTest::newRow("relation 13") << "relation" << std::optional<QString>("13") << false;
    // Ids are compared whole: "112" contains "12" but is another record.
    QTest::newRow("relation 112") << "relation" << std::optional<QString>("112") << false;
    QTest::newRow("date inside") << "date" << std::optional<QString>("15/02/2024") << true;
    // 2024 is a leap year, so 29 February exists, and the last day of the range is included.
    QTest::newRow("date last day") << "date" << std::optional<QString>("29/02/2024") << true;
    QTest::newRow("date outside") << "date" << std::optional<QString>("01/03/2024") << false;
    QTest::newRow("date not a calendar day") << "date" << std::optional<QString>("31/02/2024") << false;
    QTest::newRow("date empty") << "date" << std::optional<QString>("") << false;
    QTest::newRow("date absent") << "date" << std::optional<QString>() << false;
  }
  void stepFields() {
    QFETCH(QString, kind);
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, kept);
    ExecutionFilters f;
    f.stepFiltersStep = 1;
    qint64 field = 0;
    // The assignment inside the call also sets field, so the value stored below lands under the
    // same id that the filter reads.
    if (kind == "option") f.stepOptionFilters.insert(field = kOptionField, {"B"});
    if (kind == "relation") f.stepRelationFilters.insert(field = kRelationField, 12);
    if (kind == "date")
      f.stepDateFilters.insert(field = kDateField, DateRange{QDate(2024, 2, 1), QDate(2024, 2, 29)});
    QHash<qint64, QString> doc;
    // For an absent value the document stays empty, but the run still has an entry among the
    // loaded values. That tests a field without a value, not a step still to be loaded.
    if (stored) doc.insert(field, *stored);
    // Values are nested by step index, then run id, then field id; here step 1, run 1.
    f.stepDocValues.insert(1, StepValues{{1, doc}});
    FilterView view;
    view.selectedStepIndex = 1;
    QCOMPARE(f.apply({run(1, "Ana")}, view).size(), kept ? 1 : 0);
  }

  // Follows one filter through its stages on the same object: values not loaded, loaded, a
  // different view, and at last an empty option set. Each stage builds on the state left by the
  // one before, so their order matters.
  void stepFieldsWhileValuesAreMissing() {
    ExecutionFilters f;
    f.stepFiltersStep = 1;
    f.stepOptionFilters.insert(kOptionField, {"B"});
    FilterView view;
    view.selectedStepIndex = 1;
    const QList<WorkflowExecutionRow> source{run(1, "Ana"), run(2, "Bia")};
    // Not loaded yet: every run passes.
    QCOMPARE(ids(f.apply(source, view)), (QList<qint64>{1, 2}));
    // Loaded: a run without a document at the step fails.
    f.stepDocValues.insert(1, StepValues{{1, {{kOptionField, "B"}}}});
    // Run 2 has no entry in the loaded values, and once the step is loaded that counts as a
    // failure and no longer as unknown.
    QCOMPARE(ids(f.apply(source, view)), (QList<qint64>{1}));
    // Made for another step, in the archive, or with no step: no effect.
    view.selectedStepIndex = 2;
    // The filters were made for step 1, so with step 2 selected they must not hide anything.
    QCOMPARE(f.apply(source, view).size(), 2);
    view.selectedStepIndex = 1;
    view.showArchived = true;
    QCOMPARE(f.apply(source, view).size(), 2);
    // An emptied option set counts as no filter.
    view.showArchived = false;
    // Clearing the set leaves its key in the hash, so the check must look at the set's content and
    // not just at whether the hash has entries.
    f.stepOptionFilters[kOptionField].clear();
    QVERIFY(!f.hasStepFieldFilters());
    QCOMPARE(f.apply(source, view).size(), 2);
  }

  void activeFilterCount_data() {
    QTest::addColumn<bool>("archived");
    QTest::addColumn<std::optional<int>>("step");
    QTest::addColumn<int>("count");
    // Period, client, status and the current-step switch give four; the date field and the one
    // option field with a choice give two more.
    QTest::newRow("active view on the filters' step") << false << std::optional<int>(1) << 6;
    QTest::newRow("archive drops switch and step fields") << true << std::optional<int>(1) << 3;
    // The two field filters belong to step 1 and drop out, while the switch still counts because a
    // step is selected: 6 - 2 = 4.
    QTest::newRow("another step") << false << std::optional<int>(2) << 4;
    // Without a selected step the switch drops out as well, leaving period, client and status.
    QTest::newRow("all steps") << false << std::optional<int>() << 3;
  }
  void activeFilterCount() {
    QFETCH(bool, archived);
    QFETCH(std::optional<int>, step);
    QFETCH(int, count);
    ExecutionFilters f;
    f.dateRange = DateRange{QDate(2026, 1, 1), QDate(2026, 1, 2)};
    f.clientFilterId = 3;
    f.statusFilter = false;
    f.onlyCurrentStep = true;
    f.stepFiltersStep = 1;
    f.stepDateFilters.insert(kDateField, DateRange{QDate(2026, 1, 1), QDate(2026, 1, 2)});
    f.stepOptionFilters.insert(kOptionField, {"A"});
    f.stepOptionFilters.insert(kOptionField + 100, {});  // empty: not counted
    FilterView view{archived, 1, step};
    QCOMPARE(f.activeFilterCount(view), count);
    // The search text and the workflow never count; clearing keeps the search.
    f.searchText = "ana";
    QCOMPARE(f.activeFilterCount(view), count);
    // Clearing must bring the count back to zero even in the view where all six had counted, and
    // must leave the typed search alone.
    f.clearAll();
    QCOMPARE(f.activeFilterCount(view), 0);
    QCOMPARE(f.searchText, "ana");
  }

  void decodeMulti_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("absent") << std::optional<QString>() << QStringList{};
    QTest::newRow("blank") << std::optional<QString>("  ") << QStringList{};
    // Text outside brackets is one item, trimmed at both ends.
    QTest::newRow("plain trimmed") << std::optional<QString>(" Azul ") << QStringList{"Azul"};
    // JSON numbers come back as text, so ids and option texts can be compared in the same way.
    QTest::newRow("ids") << std::optional<QString>("[12, 13]") << QStringList{"12", "13"};
    // This is 2^53 + 1, which a double cannot hold: reading the number as a double would give
    // 9007199254740992 and so another id.
    QTest::newRow("big id keeps digits") << std::optional<QString>("[9007199254740993]")
                                         << QStringList{"9007199254740993"};
    QTest::newRow("texts") << std::optional<QString>(R"(["A","B"])") << QStringList{"A", "B"};
    // The brackets alone do not make a list. Unquoted A and B are not valid JSON, so the whole
    // text stays one item.
    QTest::newRow("not json") << std::optional<QString>("[A, B]") << QStringList{"[A, B]"};
    // An element that is neither text nor number is kept as its compact JSON text instead of being
    // dropped.
    QTest::newRow("object in brackets") << std::optional<QString>(R"([{"a":1}])") << QStringList{R"({"a":1})"};
  }
  void decodeMulti() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, items);
    QCOMPARE(ExecutionFilters::decodeMulti(stored), items);
  }

  void dateInRange_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("inside");
    QTest::newRow("first day") << std::optional<QString>("01/02/2024") << true;
    QTest::newRow("last day") << std::optional<QString>("29/02/2024") << true;
    QTest::newRow("day after") << std::optional<QString>("01/03/2024") << false;
    // Blanks around the date are ignored, but other text after it makes the value invalid, as a
    // row below shows.
    QTest::newRow("padded") << std::optional<QString>(" 10/02/2024 ") << true;
    // This would be the first day of the range, yet it is refused because day and month need two
    // digits.
    QTest::newRow("no leading zero") << std::optional<QString>("1/2/2024") << false;
    QTest::newRow("iso") << std::optional<QString>("2024-02-10") << false;
    QTest::newRow("impossible day") << std::optional<QString>("30/02/2024") << false;
    QTest::newRow("trailing text") << std::optional<QString>("10/02/2024 x") << false;
    QTest::newRow("absent") << std::optional<QString>() << false;
  }
  void dateInRange() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, inside);
    // The range is the whole of February 2024 with both ends included; a value that cannot be read
    // as a date counts as outside.
    QCOMPARE(ExecutionFilters::dateInRange(stored, DateRange{QDate(2024, 2, 1), QDate(2024, 2, 29)}), inside);
  }

  void chevronCorners_data() {
    QTest::addColumn<qreal>("height");
    QTest::addColumn<qreal>("radius");
    QTest::newRow("tall") << 86.0 << 6.0;
    QTest::newRow("12 high") << 12.0 << 6.0;
    // The radius is 6 or half the height, whichever is smaller, so the two corners on one side
    // never overlap: a height of 10 gives 5. At 12 both rules give 6.
    QTest::newRow("below 12: half the height") << 10.0 << 5.0;
    QTest::newRow("flat") << 0.0 << 0.0;
  }
  void chevronCorners() {
    QFETCH(qreal, height);
    QFETCH(qreal, radius);
    QCOMPARE(chevronRadius(height), radius);
  }

  // Probes single points instead of comparing whole paths. The first flag notches the left side,
  // the second points the right side, and a side without its shape gets rounded corners. The last
  // argument is the depth of notch and tip.
  void chevronOutline() {
    const QSizeF size(120, 40);
    // Pointed: the tip at the right middle; notched: the notch at (depth, h/2) is outside.
    const QPainterPath step = chevronPath(size, true, true, 13);
    QVERIFY(step.contains(QPointF(119, 20)));
    // With depth 13 the slanted edge runs from (107, 0) to the tip at (120, 20). At y = 3 it is
    // near x = 109, so 119 lies outside.
    QVERIFY(!step.contains(QPointF(119, 3)));
    QVERIFY(!step.contains(QPointF(5, 20)));
    // The notch ends at x = 13 on the middle line, so 5 is in the gap and 20 is in the body.
    QVERIFY(step.contains(QPointF(20, 20)));
    QVERIFY(step.contains(QPointF(1, 1)));  // notched top-left is square
    // Rounded: the very corners are cut.
    const QPainterPath archive = chevronPath(size, true, false, 13);
    // A corner of radius 6 has its centre at (114, 6). The probe is about 7.8 away from it and so
    // beyond the arc.
    QVERIFY(!archive.contains(QPointF(119.5, 0.5)));
    QVERIFY(archive.contains(QPointF(114, 20)));
    const QPainterPath first = chevronPath(size, false, true, 13);
    QVERIFY(!first.contains(QPointF(0.5, 0.5)));
    // The same area would be empty in a notched shape, so this shows that the left side is filled.
    QVERIFY(first.contains(QPointF(4, 20)));
    // Neither the tip nor the rounded corners may reach outside the given size or fall short of
    // it.
    QCOMPARE(first.boundingRect(), QRectF(QPointF(0, 0), size));
  }

  void pipelineCounts_data() {
    QTest::addColumn<bool>("withWorkflow");
    QTest::addColumn<bool>("archived");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("archivedCount");
    QTest::addColumn<QList<int>>("perStep");
    // Without a workflow all runs are counted, 4 active and 2 archived, and there are no steps to
    // fill.
    QTest::newRow("no workflow: everything, no steps") << false << false << 4 << 2 << QList<int>{};
    QTest::newRow("active view") << true << false << 3 << 1 << QList<int>{2, 0, 1};
    // The two totals are the same as in the active view; just the per-step figures switch to the
    // archived runs. Run 5 at step 1 is the one that belongs to workflow 1.
    QTest::newRow("archived view") << true << true << 3 << 1 << QList<int>{0, 1, 0};
  }
  void pipelineCounts() {
    QFETCH(bool, withWorkflow);
    QFETCH(bool, archived);
    QFETCH(int, active);
    QFETCH(int, archivedCount);
    QFETCH(QList<int>, perStep);
    WorkflowRow w;
    w.id = 1;
    // Three steps fix the length of the per-step list, so a step without runs still appears as 0.
    w.steps = {WorkflowStepRow{}, WorkflowStepRow{}, WorkflowStepRow{}};
    const QList<WorkflowExecutionRow> act{run(1, "a", 1, {}, false, 0), run(2, "b", 1, {}, false, 0),
                                         run(3, "c", 1, {}, false, 2), run(4, "d", 2, {}, false, 0)};
    const QList<WorkflowExecutionRow> arc{run(5, "e", 1, {}, true, 1), run(6, "f", 2, {}, true, 1)};
    // The call names its namespace because this slot has the same name and would hide the free
    // function.
    const PipelineCounts c =
        workflows::pipelineCounts(act, arc, withWorkflow ? std::optional<WorkflowRow>(w) : std::nullopt, archived);
    QCOMPARE(c.active, active);
    QCOMPARE(c.archived, archivedCount);
    QCOMPARE(c.perStep, perStep);
  }

  void inlineButtons_data() {
    QTest::addColumn<std::optional<int>>("current");
    QTest::addColumn<std::optional<int>>("focused");
    QTest::addColumn<bool>("archived");
    // The scenario travels as an int, so the enum needs no meta-type of its own.
    QTest::addColumn<int>("scenario");
    QTest::newRow("focused on the current") << std::optional<int>(1) << std::optional<int>(1) << false
                                            << int(InlineScenario::CurrentStep);
    QTest::newRow("focused before") << std::optional<int>(1) << std::optional<int>(0) << false
                                    << int(InlineScenario::PastStep);
    // A step the run has yet to reach offers no buttons.
    QTest::newRow("focused after") << std::optional<int>(1) << std::optional<int>(2) << false
                                   << int(InlineScenario::None);
    // The archive wins over the position: the focused step is the current one, and still nothing
    // is offered.
    QTest::newRow("archive") << std::optional<int>(1) << std::optional<int>(1) << true << int(InlineScenario::None);
    QTest::newRow("no run") << std::optional<int>() << std::optional<int>(1) << false << int(InlineScenario::None);
  }
  void inlineButtons() {
    QFETCH(std::optional<int>, current);
    QFETCH(std::optional<int>, focused);
    QFETCH(bool, archived);
    QFETCH(int, scenario);
    QCOMPARE(int(inlineScenario(current, focused, archived)), scenario);
  }

  void labelsAndTitles() {
    WorkflowExecutionRow e = run(7, "Ana");
    WorkflowRow w;
    // The three steps cover a label to be trimmed, a blank one and an absent one; the last two
    // fall back to the step number.
    w.steps = {WorkflowStepRow{1, QString(" Orçamento "), {}}, WorkflowStepRow{2, QString("  "), {}},
               WorkflowStepRow{3, std::nullopt, {}}};
    e.workflow = w;
    QCOMPARE(stepLabelAt(e, 0), "Orçamento");
    QCOMPARE(stepLabelAt(e, 1), "Etapa 2");
    QCOMPARE(stepLabelAt(e, 2), "Etapa 3");
    // An index past the last step is allowed and gives the fallback, which counts from one: index
    // 5 becomes "Etapa 6".
    QCOMPARE(stepLabelAt(e, 5), "Etapa 6");
    e.workflow.reset();
    QCOMPARE(stepLabelAt(e, 0), "Etapa 1");

    // A number passed in takes the place of the run's own id 7, which is used when none is given.
    QCOMPARE(executionTitle(e, true, 12), "#12 - Ana");
    QCOMPARE(executionTitle(e, true, std::nullopt), "#7 - Ana");
    QCOMPARE(executionTitle(e, false, std::nullopt), "#7 - Ana");
    e.clientName.reset();
    QCOMPARE(executionTitle(e, true, 12), "#12 - Desconhecido");
    // Without a client name the pending title is just the dots, while the normal title says
    // "Desconhecido".
    QCOMPARE(pendingExecutionTitle(e), "...");
    e.documentInstanceIds.clear();
    // The run still has id 7, but with no document ids and no number passed in the title shows
    // question marks.
    QCOMPARE(executionTitle(e, false, std::nullopt), "#??? - Desconhecido");
    e.clientName = "Bia";
    QCOMPARE(pendingExecutionTitle(e), "#... - Bia");

    EntityInstanceRow record;
    // The first field that is not blank becomes the label, trimmed; the "x" after it is not
    // reached.
    record.fieldValues = {"  ", " Maria Souza ", "x"};
    QCOMPARE(recordLabel(record, 4), "Maria Souza");
    record.fieldValues = {" "};
    // With nothing but blanks, or with no record at all, the label falls back to the id passed as
    // the second argument.
    QCOMPARE(recordLabel(record, 4), "Registro #4");
    QCOMPARE(recordLabel(std::nullopt, 9), "Registro #9");
  }
};

BRIVANTA_TEST_APPLESS_MAIN(ExecutionFiltersTest)
#include "execution_filters_test.moc"
