#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>

#include "screens/designer/field_kinds.h"

namespace brivanta::screens {

class MyObjectsState;

// A basic tile: the kind's glyph over its label, tinted with its colour.
class PaletteTile : public QAbstractButton {
  Q_OBJECT
 public:
  PaletteTile(const FieldTypeMeta& meta, QWidget* parent = nullptr);
  FieldType kind() const { return m_meta.type; }
  QSize sizeHint() const override { return QSize(78, 64); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  FieldTypeMeta m_meta;
};

// A special block: glyph, title and subtitle across the palette; dimmed with a check once the
// block is on the canvas, and then it ignores clicks.
class SpecialBlockTile : public QAbstractButton {
  Q_OBJECT
 public:
  SpecialBlockTile(const SpecialBlockMeta& meta, bool added, QWidget* parent = nullptr);
  SpecialBlock block() const { return m_meta.block; }
  bool isAdded() const { return m_added; }
  QSize sizeHint() const override { return QSize(160, 52); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  SpecialBlockMeta m_meta;
  bool m_added;
};

// "BÁSICOS" and "ESPECIAIS": what the type's effective category allows, as tiles that change
// the designer's state. `beforeAction` runs first (the sheet closes itself there).
class FieldPalette : public QWidget {
  Q_OBJECT
 public:
  FieldPalette(MyObjectsState* state, QWidget* parent = nullptr);
  void setBeforeAction(std::function<void()> f) { m_beforeAction = std::move(f); }
  // Rebuilds the tiles from the state (the added marks).
  void refresh();

 signals:
  // A basic tile asks for the add-field dialog of its kind.
  void kindChosen(FieldType kind);

 private:
  void blockChosen(SpecialBlock block);

  MyObjectsState* m_state;
  QWidget* m_content;
  std::function<void()> m_beforeAction;
};

// The effective category of the designed type: `documento` for documents.
EntityCategory effectiveCategory(const MyObjectsState& state);

}  // namespace brivanta::screens
