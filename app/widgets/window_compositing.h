#pragma once

namespace brivanta::widgets {

// Whether a top-level window's transparent pixels show what lies beneath it. Under X11 that
// takes a running compositing manager: without one the transparent corners and shadow margin
// of a rounded pop-up are drawn black, so such windows paint an opaque square panel instead.
// Other platforms (and the off-screen one) always blend.
bool translucentWindowsBlend();

// Tests only: answer `blend` from now on, as if the display said so; `reset` asks it again.
void overrideTranslucentWindowsBlend(bool blend);
void resetTranslucentWindowsBlend();

}  // namespace brivanta::widgets
