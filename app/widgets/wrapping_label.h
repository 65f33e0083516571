#pragma once

#include <QLabel>
#include <QList>
#include <QString>

namespace brivanta::widgets {

// A word-wrapped label that remembers the heights it gave for the last few widths. Nested
// box layouts ask a label for the same few widths many times in one pass, and the toolkit's
// label lays its whole text out again for every answer.
class WrappingLabel : public QLabel {
 public:
  explicit WrappingLabel(const QString& text, QWidget* parent = nullptr);

  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;

 private:
  // What the height depends on besides the width, the font and the style, which event() watches.
  struct Layout {
    QString text;
    int margin = 0;
    int indent = 0;
    Qt::Alignment alignment;
    bool wrap = false;
    Qt::TextFormat format = Qt::AutoText;
    QSize minimum, maximum;  // a minimum width widens the room for the text
    bool operator==(const Layout&) const = default;
  };
  Layout currentLayout() const;

  mutable Layout m_measured;
  mutable QList<std::pair<int, int>> m_heights;  // width -> height, most recent last
};

}  // namespace brivanta::widgets
