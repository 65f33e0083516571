#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <optional>

#include "screens/record_editor/checkout_overlay_state.h"
#include "screens/record_editor/record_form_logic.h"

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace brivanta::record_editor {

// The value summary around the form, by window width: a side panel from 1100 px (252 px open,
// 28 px closed), a panel sliding over the form from 700 px with a scrim, and a strip under the
// fields below that. Only its labels change as the figures change.
class CheckoutSummary : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Side, Overlay, Strip };
  static Mode modeFor(int windowWidth);
  static constexpr int kOpenWidth = 252;
  static constexpr int kClosedWidth = 28;

  // `side` goes beside the form, `strip` and the "Ver resumo" row under it; the overlay covers
  // `host`.
  CheckoutSummary(QWidget* host, QWidget* side, QWidget* strip, QWidget* openRow);

  void setFigures(const SummaryFigures& figures);
  const SummaryFigures& figures() const { return m_figures; }
  // Entering or leaving the overlay range closes or opens the summary; within a range the
  // user's choice stays. Without `roomBeside` (the form's narrowest width and the open panel do
  // not fit side by side, as beside an open side menu) a wide window shows it as the overlay.
  void setWindowWidth(int width, bool roomBeside = true);
  Mode mode() const { return m_mode; }
  bool isCollapsed() const { return m_collapsed; }
  void setCollapsed(bool collapsed);
  // Hidden inside a contact's client panel.
  void setSuppressed(bool suppressed);
  // For forms that can show figures: beside the form the panel's place is kept from the start,
  // so the first figure typed shows it without laying the whole form out again.
  void setReservesSide(bool reserve);
  QWidget* overlay() const { return m_overlay; }

 private:
  // One label and value pair of a panel.
  struct Row {
    QWidget* row = nullptr;
    QLabel* label = nullptr;
    QLabel* value = nullptr;
  };
  // The rows a panel may show, built once; typing only sets their texts and visibility.
  struct Panel {
    QWidget* container = nullptr;
    QWidget* open = nullptr;      // the figures
    QWidget* closed = nullptr;    // the "Abrir resumo" arrow of the collapsed side panel
    Row subtotal, withRate, noRateDiscounted, rateNoDiscount, discounted, total;
    QFrame* discountDivider = nullptr;
    QFrame* totalDivider = nullptr;
  };

  // The sheets of the current theme, worked out once per styling.
  struct Styles {
    QColor muted, strong, highlight, line, background;
  };

  void ensurePanel(Panel& panel, QWidget* container, bool overlay);
  // Makes and polishes, still hidden, the panel the current width calls for.
  void prepare();
  void buildPanel(Panel& panel, QWidget* container, bool overlay);
  void buildStrip();
  Styles currentStyles() const;
  static void stylePanel(Panel& panel, const Styles& styles);
  void applyStyles();
  void updateTexts();
  void updatePanel(Panel& panel);
  void updateStrip();
  void refresh();
  void placeOverlay();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QPointer<QWidget> m_host;
  QWidget* m_side;
  QWidget* m_strip;
  QWidget* m_openRow;
  QWidget* m_overlay;
  QWidget* m_overlayPanel;
  Panel m_sidePanel;
  Panel m_overlayContent;
  QLabel* m_stripLine = nullptr;
  QLabel* m_stripDiscountLine = nullptr;
  SummaryFigures m_figures;
  Mode m_mode = Mode::Side;
  CheckoutOverlayState m_overlayState;
  bool m_collapsed = false;
  bool m_suppressed = false;
  bool m_keepSidePlace = false;
  bool m_reserveSide = false;
  QColor m_borderColour;
};

}  // namespace brivanta::record_editor
