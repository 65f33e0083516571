#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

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

// One tile of the actions sheet: a tinted round badge with the icon, and the label, both in
// `colour`.
QWidget* mobileActionTile(char32_t icon, const QString& label, std::function<void()> action, const QColor& colour,
                          QWidget* parent);

}  // namespace brivanta::record_editor
