#pragma once

#include <QStyledItemDelegate>

namespace brivanta::client_panel {

// Roles of the panel's list rows.
enum Role {
  TitleRole = Qt::DisplayRole,
  SubtitleRole = Qt::UserRole + 1,
  GlyphRole,           // char32_t as uint
  GlyphColourRole,     // QColor; invalid: muted
  TrailingRole,        // text at the right, bold
  TrailingColourRole,  // QColor
  Trailing2Role,       // small text under it
  Trailing2ColourRole,
  BadgeRole,           // a tinted pill at the right (replaces the trailing texts)
  BadgeColourRole,
  WrapRole,            // bool: the subtitle wraps in full (notes)
  ActionsRole,         // bool: edit and delete marks at the right of the title
  IdRole,
};

// One dense row: a glyph, a title over a muted subtitle, and trailing figures or a badge.
// Rows with actions show edit and delete marks; actionAt tells which one a point hits.
class PanelRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  enum class Action { None, Edit, Delete };

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  static Action actionAt(const QRect& rowRect, const QPoint& point);
};

}  // namespace brivanta::client_panel
