// The creation sequence and the join against localbase: what a finished run leaves, how a
// failed run resumes on its own workspace, what is refused before anything is written.
#include <QtTest>

#include <QBuffer>
#include <QImage>

#include <supabase/storage.h>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/account/invite_code.h"
#include "services/workspace_creation.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// The picture is one flat colour, so two results differ only by size, colour and format. The tests
// later recognise an image by its size, which is why the logos they compare are given different
// sizes.
QByteArray encoded(QSize size, const char* format, QColor colour = Qt::darkCyan) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// The query runs through the given user's own client, so it returns what that user may see. With
// no match the array is empty, and first() on an empty QJsonArray gives an undefined value; a
// caller that reads a column from it gets an empty text and fails its comparison instead of
// crashing.
QJsonArray rows(User& user, const QString& table, const QString& column, const QString& value,
                const QString& select = QStringLiteral("*")) {
  return await(user.client->from(table).select(select).eq(column, value).execute()).toArray();
}

// The object behind a public address, read back through the storage API.
QImage storedImage(User& user, const QString& bucket, const QString& publicUrl) {
  // What follows the marker is the object's path inside the bucket: for an address ending in
  // /object/public/avatars/u1/avatar.png the download asks for u1/avatar.png. An empty address, or
  // one of another bucket, has no marker and gives a null image, so the size comparison in the
  // caller fails.
  const QString marker = QStringLiteral("/object/public/%1/").arg(bucket);
  const int at = publicUrl.indexOf(marker);
  if (at < 0) return {};
  const QByteArray bytes = await(user.client->storage().from(bucket).download(publicUrl.mid(at + marker.size())));
  // The stored object must be a PNG whatever format was uploaded. An avatar given as JPEG and
  // stored unconverted would come back as a null image here.
  if (!bytes.startsWith("\x89PNG")) return {};
  return QImage::fromData(bytes, "PNG");
}

// Awaits a task that is expected to fail and hands back its error as a value. Without a failure
// the result is empty, so callers check it with QVERIFY before they dereference it. An exception
// that is not an AppError passes through and fails the test.
template <typename T>
std::optional<AppError> failureOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const AppError& e) {
    // Returned by copy, because the caught object ends with the handler while callers still read
    // its kind and text or wrap it in an exception_ptr.
    return e;
  }
  return std::nullopt;
}

// Inserts one invite as the workspace's owner and returns the code made here; nothing is read
// back. Each call makes a further invite, which matters because a code that has been used is
// refused afterwards.
QString inviteFor(User& owner, const QString& workspaceId) {
  const QString code = generateInviteCode();
  await(owner.client->from("workspace_invites")
            .insert(QJsonObject{{"workspace_id", workspaceId}, {"code", code}})
            .execute());
  return code;
}

}  // namespace

// Each test signs up its own users, so counts such as "one workspace with this owner" hold
// whatever other tests or earlier runs left in the backend.
class WorkspaceCreationIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void wizardRunLeavesEverythingANewUserNeeds() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    // The creation object gets a raw pointer to the user's client, so the user is declared first
    // and is destroyed after it.
    WorkspaceCreation creation(user.client.get());

    // A large JPEG avatar and a small PNG logo; a name of blanks becomes the default name.
    const ProfileInput profile{QStringLiteral("   "), encoded({2400, 1200}, "JPG")};
    const QString id = await(creation.run(profile, QStringLiteral("  Oficina Azul "), encoded({300, 200}, "PNG")));
    QVERIFY(!id.isEmpty());
    QVERIFY(creation.workspaceId().isEmpty());  // finished: nothing left to resume

    const QJsonObject me = rows(user, "profiles", "id", user.id).first().toObject();
    QCOMPARE(me.value("full_name").toString(), QStringLiteral("Usuário"));
    QCOMPARE(me.value("onboarding_completed").toBool(), true);
    const QImage avatar = storedImage(user, "avatars", me.value("avatar_url").toString());
    // The 2400 x 1200 picture is scaled to fit 1024 on its longer side: 1200 * 1024 / 2400 = 512,
    // so the proportions stay. The 300 x 200 logo below is under that limit and keeps its size.
    QCOMPARE(avatar.size(), QSize(1024, 512));
    // The object lies in a folder named after the user and ends in .png although a JPEG was given.
    QVERIFY(me.value("avatar_url").toString().endsWith(user.id + "/avatar.png"));

    const QJsonArray workspaces = rows(user, "workspaces", "owner_id", user.id);
    QCOMPARE(workspaces.size(), 1);
    const QJsonObject ws = workspaces.first().toObject();
    QCOMPARE(ws.value("name").toString(), QStringLiteral("Oficina Azul"));
    QCOMPARE(storedImage(user, "company-logos", ws.value("logo_url").toString()).size(), QSize(300, 200));

    const QJsonArray members = rows(user, "workspace_members", "workspace_id", id);
    QCOMPARE(members.size(), 1);
    QCOMPARE(members.first()["role"].toString(), QStringLiteral("owner"));
    const QJsonArray clientTypes = rows(user, "custom_entities", "workspace_id", id);
    QCOMPARE(clientTypes.size(), 1);
    QCOMPARE(clientTypes.first()["name"].toString(), QStringLiteral("Cliente"));
    QCOMPARE(clientTypes.first()["system_code"].toString(), QStringLiteral("CLIENTE_PADRAO"));
    const QJsonArray templates = rows(user, "message_templates", "workspace_id", id);
    QStringList names;
    // Name and channel are joined so that one comparison covers both, and the list is sorted
    // because the query asks for no order.
    for (const QJsonValue& t : templates) names << t["name"].toString() + "/" + t["channel"].toString();
    names.sort();
    QCOMPARE(names,
             QStringList({"Agradecimento/whatsapp", "Envio de documento/ambos", "Lembrete de atendimento/whatsapp"}));

    // A further workspace with its own logo leaves the first one's logo alone.
    const QString second = await(creation.run(std::nullopt, "Segunda", encoded({64, 64}, "PNG", Qt::red)));
    // The same creation object is used again. Since the finished run left no workspace to resume,
    // this one makes a new workspace; otherwise it would have returned the first id and
    // overwritten that row.
    QVERIFY(second != id);
    const QJsonObject secondRow = rows(user, "workspaces", "id", second).first().toObject();
    QVERIFY(secondRow.value("logo_url").toString() != ws.value("logo_url").toString());
    // The first workspace is checked twice: its row must still hold the old address, and the
    // object behind that address must still be 300 x 200. An upload of the 64 x 64 logo over the
    // same object would pass the first check and fail the second.
    QCOMPARE(rows(user, "workspaces", "id", id).first()["logo_url"].toString(), ws.value("logo_url").toString());
    QCOMPARE(storedImage(user, "company-logos", ws.value("logo_url").toString()).size(), QSize(300, 200));
  }

  // Steps travel as int, so the enum needs no meta-type registration for the test's data table.
  void retryAfterAFailureResumesOnTheSameWorkspace_data() {
    QTest::addColumn<int>("failingStep");
    QTest::newRow("membership") << int(WorkspaceCreation::Step::Membership);
    QTest::newRow("client type") << int(WorkspaceCreation::Step::ClientType);
    QTest::newRow("message templates") << int(WorkspaceCreation::Step::MessageTemplates);
  }

  void retryAfterAFailureResumesOnTheSameWorkspace() {
    QFETCH(int, failingStep);
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    WorkspaceCreation creation(user.client.get());
    // The hook captures this flag by reference, so clearing it later lets the same hook pass
    // without being replaced.
    bool fail = true;
    // Throwing from the hook stands for a network failure at the chosen step. The other steps run
    // against the real backend, so the rows they write before the failure are really there for the
    // retry to find.
    creation.setStepHook([&](WorkspaceCreation::Step step) {
      if (fail && int(step) == failingStep) throw AppError(AppError::Kind::Network, "falha simulada");
    });

    const auto error = failureOf(creation.run(ProfileInput{"Ana", std::nullopt}, "Primeiro", encoded({50, 50}, "PNG")));
    QVERIFY(error);
    QCOMPARE(error->message(), QStringLiteral("falha simulada"));
    const QString pending = creation.workspaceId();
    // An id still held after a failure is what makes the next run() resume; after a finished run
    // it is empty.
    QVERIFY(!pending.isEmpty());
    // Read before the retry, because the retry writes a new address into the same column.
    const QString firstLogo = rows(user, "workspaces", "id", pending).first()["logo_url"].toString();

    // The user renamed the company and picked another logo before trying again.
    fail = false;
    const QString id = await(creation.run(ProfileInput{"Ana", std::nullopt}, "Nome Novo", encoded({80, 40}, "PNG")));
    QCOMPARE(id, pending);
    const QJsonArray workspaces = rows(user, "workspaces", "owner_id", user.id);
    QCOMPARE(workspaces.size(), 1);
    QCOMPARE(workspaces.first()["name"].toString(), QStringLiteral("Nome Novo"));
    const QString logo = workspaces.first()["logo_url"].toString();
    // The replacement logo gets a new address instead of reusing the old one, and the image behind
    // it is the 80 x 40 one.
    QVERIFY(logo != firstLogo);
    QCOMPARE(storedImage(user, "company-logos", logo).size(), QSize(80, 40));
    // Whichever step failed, the retry has to add what is missing and must not repeat what was
    // done: one member, one client type and three templates, not two, two and six.
    QCOMPARE(rows(user, "workspace_members", "workspace_id", id).size(), 1);
    QCOMPARE(rows(user, "custom_entities", "workspace_id", id).size(), 1);
    QCOMPARE(rows(user, "message_templates", "workspace_id", id).size(), 3);
  }

  void refusedInputWritesNothing_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QByteArray>("logo");
    QTest::addColumn<int>("kind");
    // An empty byte array stands for "no logo" in this table, so the blank name is the only reason
    // for the refusal. The next row is the reverse: a usable name with bytes that do not decode as
    // an image.
    QTest::newRow("blank company") << "   " << QByteArray() << int(AppError::Kind::InvalidInput);
    QTest::newRow("logo not an image") << "Loja" << QByteArray("%PDF-1.4 not a picture")
                                       << int(AppError::Kind::InvalidInput);
  }

  void refusedInputWritesNothing() {
    QFETCH(QString, company);
    QFETCH(QByteArray, logo);
    QFETCH(int, kind);
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    WorkspaceCreation creation(user.client.get());
    // The empty array is turned into an absent logo here; passing it on as it is would hand run()
    // a logo without content, which is a different input.
    const auto error =
        failureOf(creation.run(std::nullopt, company, logo.isEmpty() ? std::nullopt : std::optional<QByteArray>(logo)));
    QVERIFY(error);
    QCOMPARE(int(error->kind()), kind);
    // The count is of workspaces with this owner: the input is refused before the workspace row is
    // inserted, so there is nothing to resume or to remove.
    QCOMPARE(rows(user, "workspaces", "owner_id", user.id).size(), 0);
  }

  // One workspace is filled step by step: the owner, the joining user, then three more people make
  // five members, the number at which a further join is refused. The order matters, since the used
  // code is tried while there is still room and the unused one only when there is none.
  void joinMarksTheProfileBeforeSendingTheCode() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString ws = await(createWorkspace(owner, "Equipe"));
    User user = await(signUp(*backend));
    WorkspaceCreation creation(user.client.get());

    // A bad code fails with the invalid-code text, but the profile is already marked.
    const auto bad = failureOf(creation.joinAsNewUser(ProfileInput{}, "ZZZZZZ"));
    QVERIFY(bad);
    // The first 26 characters are exactly "Código de convite inválido"; the rest of the sentence
    // is left open.
    QCOMPARE(friendlyInviteJoinError(std::make_exception_ptr(*bad)).left(26),
             QStringLiteral("Código de convite inválido"));
    const QJsonObject me = rows(user, "profiles", "id", user.id).first().toObject();
    QCOMPARE(me.value("onboarding_completed").toBool(), true);
    // An absent name and a blank one are stored differently: the default-built input gives "Novo
    // Usuário" here, the two blanks further down give "Usuário".
    QCOMPARE(me.value("full_name").toString(), QStringLiteral("Novo Usuário"));

    // Invites are made while there is room: the backend refuses them for a full workspace.
    QStringList spare;
    // Three of the four codes are for the extra members and the last is kept unused for the
    // attempt on the full workspace.
    for (int i = 0; i < 4; ++i) spare << inviteFor(owner, ws);

    // A name of blanks is no name: stored as "Usuário", as finishing the wizard does.
    const QString code = inviteFor(owner, ws);
    QCOMPARE(await(creation.joinAsNewUser(ProfileInput{"  ", std::nullopt}, code)), ws);
    QCOMPARE(rows(user, "profiles", "id", user.id).first()["full_name"].toString(), QStringLiteral("Usuário"));
    QCOMPARE(rows(user, "workspace_members", "profile_id", user.id).size(), 1);

    // The same code again (used) and a full workspace give their texts.
    User other = await(signUp(*backend));
    // This user never joined, so the refusal comes from the code having been used and not from an
    // existing membership.
    const auto used = failureOf(joinWorkspaceByCode(other.client.get(), code));
    QVERIFY(used);
    QVERIFY(friendlyInviteJoinError(std::make_exception_ptr(*used)).startsWith("Código de convite inválido"));
    for (int i = 0; i < 3; ++i) {
      User extra = await(signUp(*backend));
      await(joinWorkspaceByCode(extra.client.get(), spare.takeFirst()));
    }
    // Owner 1, user 1, extras 3: five in all.
    QCOMPARE(rows(owner, "workspace_members", "workspace_id", ws).size(), 5);
    // The last spare code has not been used, so the only thing in its way is the lack of room, and
    // the text has to say so instead of blaming the code.
    const auto full = failureOf(joinWorkspaceByCode(other.client.get(), spare.takeFirst()));
    QVERIFY(full);
    QVERIFY(friendlyInviteJoinError(std::make_exception_ptr(*full)).startsWith("Este workspace já atingiu"));
  }
};

// Runs with a core application: the awaited requests need an event loop, but no window is opened,
// and QImage works without a GUI application.
QTEST_GUILESS_MAIN(WorkspaceCreationIntegrationTest)
#include "workspace_creation_integration_test.moc"
