#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QTime>
#include <QWidget>

#include <QCoroTask>

#include <optional>

#include "widgets/dialog_host.h"

class QVBoxLayout;

namespace brivanta {
class CalendarService;
}

namespace brivanta::calendar_ui {

// The twelve colours offered for calendars, in display order.
const QList<QRgb>& calendarPalette();

// The caption "Cor" and the palette as circles; the selected one ringed with a check mark.
class ColorPicker : public QWidget {
  Q_OBJECT
 public:
  explicit ColorPicker(QColor selected, QWidget* parent = nullptr);
  QColor selected() const { return m_selected; }
  void setSelected(const QColor& colour);
  // Chooses palette colour `index` as a tap on it does (Enter or Space on its swatch too).
  void pickIndex(int index);
  // While locked, taps are ignored.
  void setLocked(bool locked) { m_locked = locked; }
  // The circle of palette colour `index`, for tests.
  QRectF circleRect(int index) const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void picked(QColor colour);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  int perRow(int width) const;
  QColor m_selected;
  bool m_locked = false;
};

// The calendar's dialog frame: an icon in a tinted square and the title over a scrolling body;
// at most 440 px wide and 640 high.
class CalendarDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  CalendarDialog(const QString& title, char32_t glyph, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return m_body; }
  // An action that does not close the dialog by itself.
  widgets::AppButton* addManualAction(const QString& text, bool primary);

 private:
  QVBoxLayout* m_body;
};

// "Alterar cor": the item's name and the palette; the chosen colour, or nothing on "Cancelar".
QCoro::Task<std::optional<QColor>> showColorDialog(QWidget* anchor, QString name, QColor colour);
// "Excluir item": true when the user confirms.
QCoro::Task<bool> confirmDelete(QWidget* anchor, QString name);

// "Nova Agenda": stays open, "Criar" busy, until the store has created the calendar; a failure
// shows its message and keeps what was typed.
void showAddCategoryDialog(QWidget* anchor, CalendarService* store);
// "Vincular Registros": completes when the dialog has closed.
QCoro::Task<void> showAddEntitySourceDialog(QWidget* anchor, CalendarService* store);

// A date picker with its own title and range; nothing when cancelled.
QCoro::Task<std::optional<QDate>> pickCalendarDate(QWidget* anchor, QString title, QDate initial, QDate minimum,
                                                   QDate maximum);

}  // namespace brivanta::calendar_ui
