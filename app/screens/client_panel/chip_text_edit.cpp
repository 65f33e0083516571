/*
 * Edits text in which placeholders such as {{cliente.nome}} appear as chips. A chip is one object
 * replacement character whose format holds the placeholder; ChipTextObject measures and paints it
 * with the text the label function gives. setRawText and insertToken turn placeholders into chips,
 * and rawTextBetween turns them back for rawText and for copying. Typed and pasted text goes in
 * with a plain format, so no chip comes from it.
 */
#include "screens/client_panel/chip_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "theme/app_theme.h"

namespace brivanta {

namespace {

// Braces are not allowed inside, so in "{{{x}}}" just "{{x}}" matches and the outer pair stays
// text. "{{}}" matches as well.
const QRegularExpression& placeholderPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\{\\{[^{}]*\\}\\}"));
  return pattern;
}

QTextCharFormat chipFormat(const QString& token) {
  QTextCharFormat format;
  format.setObjectType(ChipTextEdit::kChipFormat);
  format.setProperty(ChipTextEdit::kTokenProperty, token);
  return format;
}

constexpr qreal kHPad = 7, kVPad = 1.5, kMargin = 1;

}  // namespace

QSizeF ChipTextObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const QString token = format.property(ChipTextEdit::kTokenProperty).toString();
  const QString label = labelFor ? labelFor(token) : token;
  const QFontMetricsF fm(font);
  // Adds 7 of padding and 1 of margin on each side: a label 50 wide gives 50 + 14 + 2 = 66.
  // drawObject has to use the same label and font, or the text would not fit this box.
  return QSizeF(fm.horizontalAdvance(label) + 2 * kHPad + 2 * kMargin, fm.height() * 1.1 + 2 * kVPad);
}

void ChipTextObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                const QTextFormat& format) {
  const QString token = format.property(ChipTextEdit::kTokenProperty).toString();
  const QString label = labelFor ? labelFor(token) : token;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF box = rect.adjusted(kMargin, 0, -kMargin, 0);
  QPainterPath path;
  // The half-pixel inset keeps the 1-wide outline inside the box.
  path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  painter->fillPath(path, theme::AppTheme::withOpacity(colour, 0.12));
  painter->setPen(QPen(theme::AppTheme::withOpacity(colour, 0.40), 1));
  painter->drawPath(path);
  painter->setPen(colour);
  painter->setFont(font);
  painter->drawText(box, Qt::AlignCenter, label);
  painter->restore();
}

ChipTextEdit::ChipTextEdit(std::function<QString(const QString&)> labelFor, bool singleLine, QWidget* parent)
    : QTextEdit(parent), m_chips(new ChipTextObject(this)), m_singleLine(singleLine) {
  m_chips->labelFor = std::move(labelFor);
  // The layout finds the handler by object type, so this has to be the type that chipFormat sets.
  document()->documentLayout()->registerHandler(kChipFormat, m_chips);
  setAcceptRichText(false);
  setTabChangesFocus(true);
  if (singleLine) {
    setLineWrapMode(QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(fontMetrics().height() + 22);
  }
  applyChipStyle();
}

void ChipTextEdit::applyChipStyle() {
  const auto& t = theme::AppTheme::current(this);
  m_chips->colour = t.scheme.primary;
  QFont f = font();
  // Size and weight are fixed and the rest follows the editor's font, so a font change has to come
  // through here again.
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  m_chips->font = f;
  viewport()->update();
}

void ChipTextEdit::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) applyChipStyle();
}

void ChipTextEdit::setRawText(const QString& text) {
  clear();
  QTextCursor cursor(document());
  const QTextCharFormat plain;
  qsizetype last = 0;
  // For "Oi {{cliente.nome}}!" the match runs from 3 to 19: "Oi " goes in as text, then one chip,
  // and "!" follows after the loop. The document then holds 5 characters of text.
  for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    cursor.insertText(text.mid(last, m.capturedStart() - last), plain);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), chipFormat(m.captured()));
    last = m.capturedEnd();
  }
  cursor.insertText(text.mid(last), plain);
  // Undo must not bring back the text shown before.
  document()->clearUndoRedoStacks();
  moveCursor(QTextCursor::End);
}

QString ChipTextEdit::rawTextBetween(int start, int end) const {
  QString out;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    const int blockStart = block.position();
    if (blockStart > end) break;
    // A block after the first stands for a line break. With "ab" and "cd" on two lines the second
    // block starts at 3, so the range 0 to 3 gives "ab" and a break, while 3 to 5 gives "cd"
    // alone.
    if (block != document()->begin() && blockStart > start && blockStart <= end) out += u'\n';
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int from = qMax(start, fragment.position());
      const int to = qMin(end, fragment.position() + fragment.length());
      if (from >= to) continue;
      const QString text = fragment.text().mid(from - fragment.position(), to - from);
      if (fragment.charFormat().objectType() == kChipFormat) {
        const QString token = fragment.charFormat().property(kTokenProperty).toString();
        // Neighbouring chips with the same placeholder share one fragment, so the token is written
        // once per object character.
        for (const QChar c : text) out += c == QChar::ObjectReplacementCharacter ? token : QString(c);
      } else {
        QString plain = text;
        plain.replace(QChar::LineSeparator, u'\n');
        out += plain;
      }
    }
  }
  return out;
}

QString ChipTextEdit::rawText() const { return rawTextBetween(0, document()->characterCount()); }

int ChipTextEdit::chipCount() const {
  int count = 0;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().objectType() == kChipFormat) count += it.fragment().length();
  return count;
}

void ChipTextEdit::insertToken(const QString& token) {
  QTextCursor cursor = textCursor();
  cursor.insertText(QString(QChar::ObjectReplacementCharacter), chipFormat(token));
  // What is typed next is plain text again.
  setCurrentCharFormat(QTextCharFormat());
  setTextCursor(cursor);
}

bool ChipTextEdit::canInsertFromMimeData(const QMimeData* source) const { return source->hasText(); }

void ChipTextEdit::insertFromMimeData(const QMimeData* source) {
  // Pasted text stays text: a placeholder in it is not a chip, and no format comes along.
  QString text = source->text();
  // A run of line breaks becomes one space, which keeps the field on one line.
  if (m_singleLine) text.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
  QTextCursor cursor = textCursor();
  cursor.insertText(text, QTextCharFormat());
  setTextCursor(cursor);
}

QMimeData* ChipTextEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(rawTextBetween(cursor.selectionStart(), cursor.selectionEnd()));
  return data;
}

void ChipTextEdit::keyPressEvent(QKeyEvent* event) {
  if (m_singleLine && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Ignoring the event passes Enter on to the parent widget instead of breaking the line.
    event->ignore();
    return;
  }
  // Text typed right after a chip must not take the chip's format.
  if (currentCharFormat().objectType() == kChipFormat) setCurrentCharFormat(QTextCharFormat());
  QTextEdit::keyPressEvent(event);
}

}  // namespace brivanta
