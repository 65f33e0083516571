#pragma once

#include <QTextEdit>
#include <QTextObjectInterface>

#include <functional>

namespace brivanta {

// Draws the placeholder chips of a ChipTextEdit's document.
class ChipTextObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
 public:
  explicit ChipTextObject(QObject* parent = nullptr) : QObject(parent) {}
  std::function<QString(const QString&)> labelFor;
  QColor colour;
  QFont font;

  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;
};

// A text input whose placeholders ("{{cliente.nome}}") show as chips: each chip is one object
// character carrying its placeholder in its format, so the caret passes over it, one backspace
// removes it, and text typed or pasted never turns into one. rawText gives the stored text.
class ChipTextEdit : public QTextEdit {
  Q_OBJECT
 public:
  static constexpr int kChipFormat = QTextFormat::UserObject + 1;
  static constexpr int kTokenProperty = QTextFormat::UserProperty + 1;

  ChipTextEdit(std::function<QString(const QString&)> labelFor, bool singleLine, QWidget* parent = nullptr);

  // Shows `text` with every "{{...}}" (no braces inside) as a chip.
  void setRawText(const QString& text);
  // The text with each chip written back as its placeholder.
  QString rawText() const;
  // Replaces the selection (or inserts at the caret) with a chip of `token`.
  void insertToken(const QString& token);
  // The number of chips in the text.
  int chipCount() const;
  bool isSingleLine() const { return m_singleLine; }
  // The text of a range of the document with chips as their placeholders.
  QString rawTextBetween(int start, int end) const;

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyChipStyle();

  ChipTextObject* m_chips;
  bool m_singleLine;
};

}  // namespace brivanta
