#pragma once

class QWidget;

namespace brivanta::screens {

// BRIVANTA_STARTUP_PROBE names the page a start-up is measured or checked to: "recovery" (the
// new password of a recovery link), "signed-in" (the main window of a session the launch link
// carries), anything else the sign-in ("login"). When that page is painted in the shown
// window, "startup-probe: painted" (followed by " recovery" or " signed-in") is printed once
// the frame is flushed, with the memory then resident, and the application quits. Silent and
// free when the variable is unset.
void reportPagePainted(const QWidget* page, const char* pageName);

// True when the start is measured to the signed-in main window.
bool probingSignedIn();

// For "signed-in": reports once a widget of class `pageClass` under `root` has painted and no
// paint has followed for half a second (the first screen's reads shown, not its spinner).
void reportSettledPage(QWidget* root, const char* pageClass);

}  // namespace brivanta::screens
