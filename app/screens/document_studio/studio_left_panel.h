#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;
class QFrame;

namespace brivanta {

class StudioState;
class SectionTile;

// The "Estrutura" panel: the document's sections in print order, dragged by their handles,
// shown or hidden by their eyes, and opened to edit what each one prints.
class StudioLeftPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 272;

  StudioLeftPanel(StudioState* state, bool inSheet, QWidget* parent = nullptr);

  SectionTile* tile(const QString& sectionId) const { return m_tiles.value(sectionId); }
  // Tiles top to bottom.
  QList<SectionTile*> tilesInOrder() const;

  // The drag of a tile's handle: the target counts positions before the tile is taken out.
  void beginDrag(int source);
  void dragTo(QPoint globalPos);
  void endDrag(QPoint globalPos);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refresh();
  int targetAt(QPoint globalPos) const;

  QPointer<StudioState> m_state;
  bool m_inSheet;
  QWidget* m_list;
  QVBoxLayout* m_listLayout;
  QFrame* m_dropLine;
  QHash<QString, SectionTile*> m_tiles;
  std::optional<int> m_dragSource;
};

}  // namespace brivanta
