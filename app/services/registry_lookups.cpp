/*
 * Connects the window's registry, AppServices, to services that want a backend client instead. The
 * functions take the registry, or an object that leads to it, get the client or service from it
 * and pass that on; the work itself happens in the called classes. A missing registry turns into a
 * null client, an empty address or a null service.
 */
#include "services/registry_lookups.h"

#include <QPointer>
#include <QWidget>

#include <supabase/client.h>

#include "services/account/invite_code.h"
#include "services/app_services.h"
#include "services/calendar/calendar_service.h"
#include "services/finance/finance_store.h"
#include "services/pdf/pdf_generator_service.h"
#include "services/records/relations_service.h"

namespace brivanta {

QUrl backendOrigin(const AppServices* services) {
  supabase::Client* client = services ? services->backend() : nullptr;
  return client ? client->url() : QUrl();
}

// Not a coroutine itself: it reads the client at once and returns the other overload's task, so
// `services` is not used after this call returns.
QCoro::Task<QString> joinWorkspaceByCode(AppServices* services, QString code) {
  QPointer<supabase::Client> client(services ? services->backend() : nullptr);
  return joinWorkspaceByCode(client, std::move(code));
}

FinanceStore* FinanceStore::of(const QWidget* widget) {
  AppServices* services = widget ? AppServices::of(widget) : nullptr;
  return services ? services->get<FinanceStore>() : nullptr;
}

// Looks for the service among the registry's direct children and, if there is none, creates it
// with the registry as parent, so the next call finds it. Without a backend the answer is null
// even when a service exists already.
RelationsService* RelationsService::of(QWidget* widget) {
  AppServices* services = AppServices::of(widget);
  if (!services || !services->backend()) return nullptr;
  if (auto* existing = services->findChild<RelationsService*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new RelationsService(services->backend(), services);
}

// The registry makes its calendar with `new CalendarService(registry)` on the first lookup.
CalendarService::CalendarService(QObject* parent)
    : CalendarService(qobject_cast<AppServices*>(parent) ? qobject_cast<AppServices*>(parent)->backend() : nullptr,
                      parent) {}

// The registry is read once, here; a registry already gone gives a null client.
QCoro::Task<QByteArray> PdfGeneratorService::generateDocumentPdf(
    std::optional<EntityInstanceRow> client, std::optional<qint64> clientFieldId, std::optional<CompanyProfile> profile,
    EntityInstanceRow document, std::optional<QList<LayoutPage>> pages, QList<pdf::RelatedItemForPdf> relatedItems,
    QList<CustomFieldRow> clientFields, PdfSettingsRow settings, QPointer<AppServices> services,
    QList<WorkspaceFee> workspaceFees) {
  return generateDocumentPdf(std::move(client), clientFieldId, std::move(profile), std::move(document),
                             std::move(pages), std::move(relatedItems), std::move(clientFields), std::move(settings),
                             services ? services->backend() : nullptr, std::move(workspaceFees));
}

}  // namespace brivanta
