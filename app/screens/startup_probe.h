#pragma once

class QWidget;

namespace brivanta::screens {

// BRIVANTA_STARTUP_PROBE names the page a start-up is measured or checked to: "recovery" (the
// new password of a recovery link), anything else the sign-in ("login"). When that page is
// painted in the shown window, "startup-probe: painted" (followed by " recovery" for the
// recovery page) is printed once the frame is flushed, and the application quits. Silent and
// free when the variable is unset.
void reportPagePainted(const QWidget* page, const char* pageName);

}  // namespace brivanta::screens
