#pragma once

// One rule for the whole application: the mouse wheel never changes a control that does not have
// the focus (a drop-down, a spin box, a date or time field, a slider). Over such a control the
// wheel scrolls the nearest scrolling area that holds it, as it does over the rest of a form; a
// control the user has focused still takes the wheel. Installed once on the application.
namespace brivanta::widgets {

void installWheelGuard();

}  // namespace brivanta::widgets
