#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace brivanta {

// The application's entry point, run once on the UI thread inside the root view that the
// host embeds. Returns false when the application cannot start.
bool runApplication(const QStringList& arguments, const QString& assetsPath, QWidget* rootView);

// Releases what runApplication created; the root view itself belongs to the caller.
void shutdownApplication();

}  // namespace brivanta
