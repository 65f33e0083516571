#pragma once

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPalette>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "theme/studio_colors.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Small controls shared by the studio's panels and toolbar.
namespace brivanta::studio {

// The studio's colours in the theme `w` is drawn in (the application's while it is being built).
const theme::studio::StudioColors& look(const QWidget* w);

// Runs `apply` now and again whenever `w` comes to be drawn in the other theme (the application's
// theme switched, or `w` joining a part themed apart): a style sheet keeps the colours it was
// written with, so a theme's palette reaching the widget alone leaves it as it was. `w` should
// carry no style sheet of its own, so that the palette change reaches it.
void followTheme(QWidget* w, std::function<void()> apply);

// A flat button showing one glyph of the icon font, with a tooltip and an accessible name.
QToolButton* glyphButton(char32_t glyph, const QString& tooltip, qreal size = 14, QWidget* parent = nullptr);
void setGlyph(QToolButton* button, char32_t glyph, const QColor& colour);

// A titled group: the title in small grey capitals above its rows.
class SubSection : public QWidget {
 public:
  explicit SubSection(const QString& title, QWidget* parent = nullptr);
  QVBoxLayout* body() const { return m_body; }

 private:
  QVBoxLayout* m_body;
};

// A dark rounded tile holding one white glyph (panel and sheet headers).
QLabel* iconTile(char32_t glyph);
// The head of a panel: icon tile, bold title and a small grey line under it.
QWidget* panelHeader(char32_t glyph, const QString& title, const QString& subtitle);
// The panels' frame: the theme's card beside the canvas, a flat light ground inside a sheet.
void paintPanelFrame(QWidget* panel, bool inSheet);

// A label in small grey text above one control.
QWidget* propertyRow(const QString& label, QWidget* control);

// Equal segments on a rounded track; the chosen one is dark. A click on any segment, the
// chosen one included, reports its index.
class SegmentedChoice : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedChoice(const QStringList& labels, QWidget* parent = nullptr);
  void setCurrent(int index);
  int current() const { return m_current; }
  QList<QToolButton*> segments() const { return m_segments; }

 signals:
  void chosen(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<QToolButton*> m_segments;
  int m_current = -1;
};

// One row of a field list: kind icon, label (with a "renomeado" badge when it differs from the
// reference name), pencil, overflow warning and eye. Editing swaps the label for a line edit
// with "Restaurar nome". The row's data is refreshed in place so editing survives refreshes.
class FieldRow : public QWidget {
  Q_OBJECT
 public:
  struct Data {
    QString label;
    QString referenceName;  // the field's own name, or a totals line's reference name
    bool visible = true;
    bool selected = false;
    bool overflowing = false;
  };
  // `totalsLine`: submitting an empty text hands the reference name back instead of none.
  FieldRow(char32_t kindIcon, bool totalsLine, QWidget* parent = nullptr);
  void setData(const Data& data);
  const Data& data() const { return m_data; }
  bool isEditing() const { return m_editing; }
  void startEditing();
  QLineEdit* editor() const { return m_edit; }
  QToolButton* eye() const { return m_eye; }
  QToolButton* restoreButton() const { return m_restore; }
  QLabel* badge() const { return m_badge; }
  QLabel* warning() const { return m_warn; }

 signals:
  void toggled();
  // None: remove the custom label.
  void renamed(std::optional<QString> label);
  void tapped();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void finishEditing(std::optional<QString> label);
  void refresh();

  bool m_totals;
  Data m_data;
  bool m_editing = false;
  QLabel* m_icon;
  QLabel* m_label;
  QLabel* m_badge;
  QToolButton* m_pencil;
  QLineEdit* m_edit;
  QToolButton* m_restore;
  QLabel* m_warn;
  QToolButton* m_eye;
};

// A white card with the theme's card decoration (the panels beside the canvas).
class CardFrame : public QWidget {
 public:
  explicit CardFrame(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace brivanta::studio
