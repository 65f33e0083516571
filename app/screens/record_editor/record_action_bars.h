#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

#include "theme/app_theme.h"
#include "theme/screen_colors.h"

namespace brivanta {
class RecordInstanceScreenState;
}

namespace brivanta::widgets {
class AppButton;
class PopupMenu;
}  // namespace brivanta::widgets

namespace brivanta::record_editor {

// Accents that carry meaning in the bars.
inline const QColor kFinanceAccent = QColor::fromRgba(theme::kConfirmColor);
inline const QColor kStockAccent = QColor::fromRgba(theme::records::kStock);
inline const QColor kPdfAccent = QColor::fromRgba(theme::kLeaveColor);
inline const QColor kUnsavedDot = QColor::fromRgba(theme::kAuthErrorColor);

// The save button of both bars: primary with a dot on its corner while the form has unsaved
// edits, neutral otherwise.
class SaveActionButton : public QWidget {
  Q_OBJECT
 public:
  SaveActionButton(const QString& text, int dotSize, QWidget* parent);
  widgets::AppButton* button() const { return m_button; }
  void setUnsaved(bool unsaved);
  bool isUnsaved() const { return m_unsaved; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  widgets::AppButton* m_button;
  int m_dot;
  bool m_unsaved = false;
};

// The pill of wide windows: PDF and "Financeiro" for documents, "Estoque" for stock-keeping
// catalogue records, "Mais ações", "Cancelar" and the save button. It reads the state afresh
// on every rebuild and holds nothing of its own.
class FloatingActionBar : public QWidget {
  Q_OBJECT
 public:
  FloatingActionBar(RecordInstanceScreenState* state, QWidget* parent);
  void rebuild();
  SaveActionButton* saveButton() const { return m_save; }
  // Open the menus above the bar; the open menu is returned (it closes itself when picked).
  widgets::PopupMenu* openFinanceMenu();
  widgets::PopupMenu* openMoreMenu();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  widgets::PopupMenu* openMenuAbove(QWidget* anchor, widgets::PopupMenu* menu);

  QPointer<RecordInstanceScreenState> m_state;
  SaveActionButton* m_save = nullptr;
  QPointer<widgets::PopupMenu> m_menu;
};

// The strip of narrow windows: "Cancelar", the stock movement, the actions sheet and the save
// button.
class MobileActionBar : public QWidget {
  Q_OBJECT
 public:
  MobileActionBar(RecordInstanceScreenState* state, QWidget* parent);
  void rebuild();
  SaveActionButton* saveButton() const { return m_save; }
  // Opens the actions sheet; its content is returned (the sheet owns it).
  QWidget* showActionsSheet();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<RecordInstanceScreenState> m_state;
  SaveActionButton* m_save = nullptr;
};

// "Há alterações não salvas": it floats over the bottom right of the editor while the form holds
// unsaved edits, above the floating bar when one shows.
class UnsavedNotice : public QFrame {
  Q_OBJECT
 public:
  explicit UnsavedNotice(QWidget* parent);
  // Places it in its parent: above `bar` when one shows, else `bottomGap(embedded)` above the
  // parent's bottom; `shown` (0..1) slides it in from the right.
  void place(const QWidget* bar, bool embedded, qreal shown);
  // The room it keeps from its parent's bottom without a bar.
  static int bottomGap(bool embedded) { return embedded ? 16 : 90; }
  // The notice floating over the editor that holds `w`, if any.
  static UnsavedNotice* over(const QWidget* w);
};

// The room the form keeps under its last entry so that the entry, and a button after it, scroll
// clear of what floats over the form's bottom: `bar` when there is one, and the notice above it
// (or at its own gap from the bottom without a bar).
int floatingReserve(const FloatingActionBar* bar, bool embedded);

// The top of what floats over `viewport`'s bottom, in the viewport's coordinates: the bar and
// the notice where they show over it; the viewport's height when nothing does.
int floatingTop(const QWidget* viewport, const QWidget* bar, const QWidget* notice);

// Scrolls `area` so that `w` (a field: its whole outlined box) shows above what floats over the
// area's bottom, after the area's own scrolling to it, which knows nothing of them.
void revealAboveFloating(QScrollArea* area, QWidget* w, const QWidget* bar, const QWidget* notice);

// One tile of the actions sheet: a tinted round badge with the icon, and the label, both in
// `colour`.
QWidget* mobileActionTile(char32_t icon, const QString& label, std::function<void()> action, const QColor& colour,
                          QWidget* parent);

}  // namespace brivanta::record_editor
