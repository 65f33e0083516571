#pragma once

// A window with the app's services (the onboarding provider among them) over one user's
// client, a page stack and the main layout wired to the provider as the app wires it.

#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "backend_fixture.h"
#include "checked_wait.h"
#include "screens/main_layout.h"
#include "services/app_services.h"
#include "services/backend/realtime_sync_service.h"
#include "services/onboarding_provider.h"
#include "services/theme_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "theme/assets.h"
#include "widgets/dialog_host.h"
#include "widgets/navigator.h"

namespace onboarding_test {

constexpr int kBackendWaitMs = 60000;

struct Harness {
  std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
  brivanta::AppServices* services = nullptr;
  brivanta::widgets::Navigator* navigator = nullptr;
  QPointer<brivanta::screens::MainLayout> layout;

  Harness(sync_test::User& user, const QString& prefs, QSize size = {1280, 860}) {
    using namespace brivanta;
    auto* box = new QVBoxLayout(root.get());
    box->setContentsMargins(0, 0, 0, 0);
    services = new AppServices(root.get());
    services->setFactory<ThemeService>([prefs](QObject* parent) { return new ThemeService(parent, prefs); });
    supabase::Client* client = user.client.get();
    services->setFactory<OnboardingProvider>(
        [client](QObject* parent) { return new OnboardingProvider(new OnboardingService(client), parent); });
    services->setBackend(client, nullptr);
    services->attachTo(root.get());
    QObject::connect(services->theme(), &ThemeService::changed, root.get(), [this] { applyTheme(); });
    navigator = new widgets::Navigator(root.get());
    box->addWidget(navigator);
    RealtimeSyncService::instance().setClient(client);
    screens::MainLayoutHooks hooks;
    screens::MainLayout::connectOnboarding(hooks, services);
    layout = new screens::MainLayout(std::move(hooks), &RealtimeSyncService::instance(), prefs);
    navigator->push(layout);
    applyTheme();
    root->resize(size);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
  }
  void applyTheme() {
    brivanta::theme::AppTheme::applyTo(root.get(), brivanta::theme::AppTheme::of(services->theme()->isDark()), true);
  }
  void setDark(bool dark) {
    if (services->theme()->isDark() != dark) services->theme()->toggleTheme();
  }
  brivanta::screens::MainLayoutState* state() const { return layout->state(); }
  brivanta::OnboardingProvider* onboarding() const { return services->get<brivanta::OnboardingProvider>(); }
  // The first profile load has applied its workspace and the provider has read its status.
  bool ready() const {
    return QTest::qWaitFor(
        [this] { return state()->workspace()->workspaceId() && state()->recordTypes()->menuListsVersion() > 0 && onboarding()->loaded(); },
        kBackendWaitMs);
  }
  template <typename T = QWidget>
  T* content() const {
    return qobject_cast<T*>(layout->content());
  }
  template <typename T = QWidget>
  T* waitContent() const {
    T* found = nullptr;
    testing::waitOrFail([&] { return (found = content<T>()) != nullptr; }, 5000);
    return found;
  }
  brivanta::widgets::AppDialog* dialog(const QString& name) const {
    brivanta::widgets::AppDialog* found = nullptr;
    // A probe as well: a test may ask that no such dialog shows.
    if (!QTest::qWaitFor([&] { return (found = root->findChild<brivanta::widgets::AppDialog*>(name)) != nullptr; },
                         5000))
      return nullptr;
    return found;
  }
  bool shot(const QString& name) { return shelltest::saveShot(root.get(), name); }
};

// Fonts, assets and the backend of scripts/test; false (with the reason logged) without one.
inline bool prepareUiTest(std::optional<sync_test::Backend>& backend) {
  shelltest::loadFonts();
  brivanta::theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
  QString problem;
  backend = sync_test::Backend::fromEnvironment(&problem);
  if (!backend) qWarning().noquote() << problem;
  return backend.has_value();
}

// Still part of the view: no widget between `w` and `view` was hidden on purpose (a redrawn
// view hides its old parts until the event loop deletes them; new parts show a turn later).
inline bool current(QWidget* w, QWidget* view) {
  for (QWidget* p = w; p && p != view; p = p->parentWidget())
    if (p->testAttribute(Qt::WA_WState_ExplicitShowHide) && p->isHidden()) return false;
  return true;
}

inline void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace onboarding_test
