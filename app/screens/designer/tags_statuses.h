#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

#include "models/tag.h"
#include "widgets/dialog_host.h"

class QMenu;

namespace brivanta::widgets {
class FlowLayout;
class InputField;
class ReorderableColumn;
}  // namespace brivanta::widgets

namespace brivanta::screens {

class MyObjectsState;

// A tag as a chip: its colour behind its glyph and name, with a remove mark; the text turns
// dark on light colours.
class TagChip : public QAbstractButton {
  Q_OBJECT
 public:
  explicit TagChip(const Tag& tag, QWidget* parent = nullptr);
  QColor foreground() const { return m_foreground; }
  QSize sizeHint() const override;

 signals:
  void removeRequested();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QRectF removeRect() const;
  Tag m_tag;
  QColor m_foreground;
};

// "Nova Tag" / "Editar Tag": name, icon (through the icon picker) and colour; the choices live
// in the dialog until "Salvar".
class TagDialog : public widgets::AppDialog {
  Q_OBJECT
 public:
  TagDialog(std::optional<Tag> tag, QWidget* parent = nullptr);

  widgets::InputField* nameInput() const { return m_name; }
  QString iconName() const { return m_iconName; }
  QColor color() const { return m_color; }
  void setIconName(const QString& name);
  void setColor(const QColor& color);
  QMenu* colorMenu() const { return m_menu; }
  // "Salvar": the edited tag, or nothing when the name is empty.
  std::optional<Tag> save();

 signals:
  void saved(const Tag& tag);

 private:
  void pickIcon();
  void refreshButtons();

  Tag m_tag;
  QString m_iconName;
  QColor m_color;
  widgets::InputField* m_name;
  QAbstractButton* m_iconButton;
  QAbstractButton* m_colorButton;
  QMenu* m_menu;
};

// "Tags Especiais" of the properties panel.
class TagsSection : public QWidget {
  Q_OBJECT
 public:
  TagsSection(MyObjectsState* state, QWidget* parent = nullptr);
  void refresh();
  void openTagDialog(std::optional<int> index);
  QCoro::Task<void> confirmRemove(int index);

 private:
  MyObjectsState* m_state;
  QWidget* m_chips;
  widgets::FlowLayout* m_flow;
};

// "Status" of a document type's properties panel: reorderable rows with colour and name.
class StatusSection : public QWidget {
  Q_OBJECT
 public:
  StatusSection(MyObjectsState* state, QWidget* parent = nullptr);
  void refresh();
  void openNameDialog(std::optional<int> editIndex);
  void openColorDialog(int index);
  QCoro::Task<void> remove(int index);

 private:
  MyObjectsState* m_state;
  widgets::ReorderableColumn* m_list;
};

}  // namespace brivanta::screens
