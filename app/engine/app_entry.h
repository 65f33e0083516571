#pragma once

#include <QJsonArray>
#include <QString>
#include <QStringList>

class QWidget;

namespace brivanta {

// The application's entry point, run once on the UI thread inside the root view that the
// host embeds. The engine's view controller calls it; the library's entry (main.cpp) defines it,
// so the engine names nothing above itself. Start-up goes on asynchronously (the backend client's initialisation is
// awaited); returns false when the application cannot start at all.
bool runApplication(const QStringList& arguments, const QString& assetsPath, QWidget* rootView);

// Releases what runApplication created; the root view itself belongs to the caller.
void shutdownApplication();

}  // namespace brivanta
