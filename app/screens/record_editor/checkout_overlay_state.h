#pragma once

#include <optional>

namespace brivanta::record_editor {

// Whether the values summary is collapsed: entering the overlay widths (700 to 1100) collapses
// it, leaving them expands it; within a range the user's choice stays.
struct CheckoutOverlayState {
  std::optional<bool> lastOverlayMode;
  bool collapsed = false;

  static bool isOverlay(int windowWidth) { return windowWidth >= 700 && windowWidth < 1100; }
  void sync(int windowWidth) { syncOverlay(isOverlay(windowWidth)); }
  // The same for a mode decided by more than the window's width.
  void syncOverlay(bool overlay) {
    if (!lastOverlayMode || *lastOverlayMode != overlay) collapsed = overlay;
    lastOverlayMode = overlay;
  }
};

}  // namespace brivanta::record_editor
