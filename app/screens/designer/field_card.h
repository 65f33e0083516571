#pragma once

#include <QColor>
#include <QWidget>

#include "screens/designer/my_objects_state.h"

namespace brivanta::widgets {
class IconButton;
}

namespace brivanta::screens {

// How a canvas item is drawn: title, subtitle, glyph and colour.
struct CanvasItemLook {
  QString title;
  QString subtitle;
  char32_t glyph = 0;
  QColor color;
};
CanvasItemLook canvasItemLook(const CanvasItem& item, bool isService);

// One card of the canvas: drag handle, glyph, title with the required marker, subtitle and
// the actions; a locked card has no handle and no remove action, and shows its chip.
class FieldCard : public QWidget {
  Q_OBJECT
 public:
  FieldCard(const CanvasItem& item, bool locked, bool isService, QWidget* parent = nullptr);

  QWidget* handle() const { return m_handle; }
  bool isLocked() const { return m_locked; }

 signals:
  void editRequested();
  void removeRequested();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QWidget* m_handle = nullptr;
  bool m_locked;
};

}  // namespace brivanta::screens
