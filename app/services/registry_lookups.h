// What a screen asks of its window's registry where a folder's service takes the backend client
// or its own collaborators. The registry lends them here, at the top of services/, so that no
// folder below looks the registry up. (The members defined in registry_lookups.cpp are declared
// by their classes: FinanceStore::of, RelationsService::of, the CalendarService the registry
// makes, the PDF generator's overload over a registry.)
#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace brivanta {

class AppServices;

// The backend's address, the one origin that pictures may be fetched from; empty without a
// backend.
QUrl backendOrigin(const AppServices* services);

// Joins the workspace of an invite code over the registry's client.
QCoro::Task<QString> joinWorkspaceByCode(AppServices* services, QString code);

}  // namespace brivanta
