/*
 * Tells whether translucent windows blend with what is beneath them. An override answers first;
 * otherwise an X11 session is asked, on each call, whether a compositor owns its selection, and
 * anything else counts as blending. Nothing is cached, so a compositor that starts or stops shows
 * in the next answer.
 */
#include "widgets/window_compositing.h"

#include <QByteArray>
#include <QGuiApplication>

#include <optional>

#ifdef BRIVANTA_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace brivanta::widgets {

namespace {

std::optional<bool>& overridden() {
  static std::optional<bool> value;
  return value;
}

#ifdef BRIVANTA_HAVE_XCB
// A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
bool compositorRuns(xcb_connection_t* connection) {
  const QByteArray name = "_NET_WM_CM_S0";
  // The 1 means only if it exists: an unknown name yields XCB_ATOM_NONE instead of creating the
  // atom.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  // The caller frees xcb replies, so the field is copied out first.
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  if (!owner) return false;
  const bool owned = owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}
#endif

}  // namespace

bool translucentWindowsBlend() {
  if (overridden()) return *overridden();
#ifdef BRIVANTA_HAVE_XCB
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    if (xcb_connection_t* connection = x11->connection()) return compositorRuns(connection);
#endif
  return true;
}

void overrideTranslucentWindowsBlend(bool blend) { overridden() = blend; }
void resetTranslucentWindowsBlend() { overridden().reset(); }

}  // namespace brivanta::widgets
