#pragma once

#include <QWidget>

#include <QCoroTask>

namespace brivanta {

namespace widgets {
class AppDialog;
}

// The news of this release over the calling view, in the window's modal host. Completes when
// the dialog closes (its close button, Escape or a click outside). It stores nothing:
// marking the version as seen is the caller's business (NoveltyProvider::markWhatsNewShown).
QCoro::Task<void> showWhatsNewDialog(QWidget* anchor);

namespace novelty {
// The dialog's panel, built but not shown (for tests that open it themselves).
widgets::AppDialog* buildWhatsNewPanel();
}  // namespace novelty

}  // namespace brivanta
