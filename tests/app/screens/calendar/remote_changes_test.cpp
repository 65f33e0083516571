// The calendar page open on one member's screen shows an event another member just created,
// with nobody touching the page, and without its loading state in between.
#include <QtTest>

#include <QVBoxLayout>

#include "remote_team.h"
#include "screens/calendar/calendar_page.h"
#include "services/calendar/calendar_service.h"
#include "shell_test_support.h"

using namespace brivanta;
using namespace brivanta::calendar_ui;
using sync_test::await;

namespace {

// Looks through the events the service holds at this moment. Nothing is fetched, so a true result
// means the row already reached the viewer's app. The title has to match exactly.
bool hasTitled(const CalendarService& store, const QString& title) {
  for (const auto& e : store.unifiedEvents())
    if (e.title == title) return true;
  return false;
}

}  // namespace

class CalendarRemoteChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void anotherMembersEventAppears() {
    SYNC_REQUIRE_BACKEND(backend);
    sync_test::RemoteTeam team;
    QVERIFY(sync_test::makeRemoteTeam(*backend, "Agenda Compartilhada", team));
    // Declared before root, so it is destroyed after it: the page keeps a pointer to this store
    // and goes first, as a child of root.
    CalendarService store(team.viewer.client.get(), nullptr);
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* page = new CalendarScreen(&store, team.workspaceId, &root);
    layout->addWidget(page);
    root.resize(1200, 820);
    root.show();
    // Loaded: the page's first read has brought the workspace's default calendar.
    QTRY_VERIFY_WITH_TIMEOUT(
        store.workspaceId() == team.workspaceId && !store.categories().isEmpty() && !store.isLoading(), 20000);

    // Set up only after the first load, whose own loading state would otherwise count as a flash.
    bool flashed = false;
    // Samples the loading state at each change the store announces and latches it, so one brief
    // flash is still known at the end.
    connect(&store, &CalendarService::changed, &root, [&] { flashed = flashed || store.isLoading(); });
    const QDateTime start(QDate::currentDate(), QTime(15, 0));
    // Today from 15:00 to 16:00 local time (3600 seconds), written in UTC.
    const QJsonObject row{{"workspace_id", team.workspaceId},
                          {"created_by", team.other.id},
                          {"title", "Visita marcada por outra pessoa"},
                          {"start_time", start.toUTC().toString(Qt::ISODate)},
                          {"end_time", start.addSecs(3600).toUTC().toString(Qt::ISODate)}};
    // Written through the other member's client, so the viewer's store learns of it only from the
    // backend.
    await(team.other.client->from("calendar_events").insert(row).execute());
    QTRY_VERIFY_WITH_TIMEOUT(hasTitled(store, "Visita marcada por outra pessoa"), 10000);
    QVERIFY(!flashed);
  }
};

QTEST_MAIN(CalendarRemoteChangesTest)
#include "remote_changes_test.moc"
