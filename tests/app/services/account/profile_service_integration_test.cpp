// The profile gateway against localbase: the reads of the sign-in, the gate and the export,
// the writes of the later wizard and settings, and what row-level security lets through.
#include <QtTest>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/account/profile_service.h"

using namespace brivanta;
using namespace sync_test;

namespace {

// The kind of AppError a task ends with, or nothing when it succeeds.
template <typename T>
std::optional<AppError::Kind> failureOf(QCoro::Task<T>&& task) {
  try {
    await(std::move(task));
  } catch (const AppError& e) {
    return e.kind();
  }
  return std::nullopt;
}

}  // namespace

class ProfileServiceIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void readsAndWritesTheUsersOwnProfile() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    ProfileService profiles(user.client.get());

    // The row the sign-up made: not onboarded, no name yet.
    QCOMPARE(await(profiles.getOnboardingCompleted(user.id)), std::optional<bool>(false));
    const auto fresh = await(profiles.getProfileSummary(user.id));
    QVERIFY(fresh);
    QVERIFY(!fresh->fullName);
    QCOMPARE(await(profiles.getProfileRow(user.id)).toObject().value("email").toString(), user.email);

    await(profiles.updateProfile(user.id, QJsonObject{{"full_name", "Ana Souza"}}));
    await(profiles.upsertProfile(user.id,
                                 QJsonObject{{"onboarding_completed", true}, {"avatar_url", "https://x/a.png"}}));
    QCOMPARE(await(profiles.getOnboardingCompleted(user.id)), std::optional<bool>(true));
    const auto named = await(profiles.getProfileSummary(user.id));
    QCOMPARE(named->fullName.value_or(QString()), QStringLiteral("Ana Souza"));
    QCOMPARE(named->avatarUrl.value_or(QString()), QStringLiteral("https://x/a.png"));
  }

  void othersProfilesStayOutOfReach() {
    SYNC_REQUIRE_BACKEND(backend);
    User ana = await(signUp(*backend));
    User bruno = await(signUp(*backend));
    ProfileService asAna(ana.client.get());

    // Not sharing a workspace: the row is invisible, which reads as no row.
    QCOMPARE(await(asAna.getOnboardingCompleted(bruno.id)), std::nullopt);
    QVERIFY(await(asAna.getProfileRow(bruno.id)).isNull());
    // A write that matches nothing is a failure, not a silent success.
    QCOMPARE(failureOf(asAna.updateProfile(bruno.id, QJsonObject{{"full_name", "Invasor"}})),
             std::optional(AppError::Kind::NotFound));
    QVERIFY(!await(ProfileService(bruno.client.get()).getProfileSummary(bruno.id))->fullName);

    // Signed out, the view refuses the read outright; the gateway reports it as its error.
    auto anonymous = newClient(*backend);
    await(anonymous->initialize());
    QVERIFY(failureOf(ProfileService(anonymous.get()).getOnboardingCompleted(ana.id)).has_value());
  }

  void backendFailuresAreAppErrors() {
    SYNC_REQUIRE_BACKEND(backend);
    User user = await(signUp(*backend));
    ProfileService profiles(user.client.get());
    QCOMPARE(failureOf(profiles.updateProfile(user.id, QJsonObject{{"no_such_column", 1}})),
             std::optional(AppError::Kind::Backend));
    QCOMPARE(failureOf(profiles.getOnboardingCompleted(QStringLiteral("not-a-uuid"))),
             std::optional(AppError::Kind::Backend));
  }
};

QTEST_GUILESS_MAIN(ProfileServiceIntegrationTest)
#include "profile_service_integration_test.moc"
