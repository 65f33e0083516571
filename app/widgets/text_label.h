#pragma once

#include <QLabel>
#include <QList>
#include <QMargins>
#include <QSizePolicy>
#include <QString>

#include <memory>

namespace brivanta::widgets {

class ShapedText;

// A label of plain text that measures and paints itself from its text shaped once per font,
// with the sizes and pixels of QLabel. QLabel lays its whole text out again for every size it
// is asked (several times per hint when it wraps, for a few widths per layout pass) and on every
// paint. Rich text, selectable text, buddies, frames and the like are left to QLabel.
class TextLabel : public QLabel {
 public:
  explicit TextLabel(const QString& text, QWidget* parent = nullptr);
  ~TextLabel() override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What the measurements depend on besides the width, the font and the style (which event()
  // watches). QLabel keeps its size hints until the content changes, even when the minimum or
  // maximum size or what makes it QLabel's own business does; its height for a width always
  // reads them.
  struct Content {
    QString text;
    int margin = 0;
    int indent = 0;
    Qt::Alignment alignment;
    bool wrap = false;
    Qt::TextFormat format = Qt::AutoText;
    QMargins contents;
    bool operator==(const Content&) const = default;
  };
  struct Layout {
    Content content;
    Qt::TextInteractionFlags interaction;
    bool buddy = false;
    QSize minimum, maximum;
    bool operator==(const Layout&) const = default;
  };
  // Who worked out the size hints now kept: QLabel's own code keeps its answers, valid or not,
  // until the content changes, so whoever answered first answers until then.
  enum class Hints { None, Here, QLabel };

  // Brings the remembered measurements up to date; false when QLabel's own code applies.
  bool refresh() const;
  bool handledHere() const;
  int flags() const;
  // The room QLabel gives the text inside the margins and indent.
  QRect documentRect() const;
  QSize sizeForWidth(int width) const;
  ShapedText& shaped(const QFont& font) const;
  // Drops what was measured and shaped, and the size hints too when `hints`.
  void forget(bool hints) const;

  mutable bool m_known = false;
  mutable Layout m_layout;
  mutable bool m_handled = false;
  mutable QList<std::pair<int, QSize>> m_sizes;  // width -> size, most recent last
  mutable Hints m_hints = Hints::None;
  mutable QSize m_sizeHint, m_minimumHint;
  mutable QSizePolicy m_hintPolicy;
  mutable std::shared_ptr<ShapedText> m_measured, m_painted;
};

}  // namespace brivanta::widgets
