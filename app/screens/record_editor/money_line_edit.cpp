#include "screens/record_editor/money_line_edit.h"

#include <cstdlib>

#include "utils/money.h"

namespace brivanta::record_editor {

namespace {

constexpr int kMaxWholeChars = 12;

bool fits(qint64 cents) {
  const QString whole = QString::number(cents / 100);
  return whole.size() + (cents < 0 && cents / 100 == 0 ? 1 : 0) <= kMaxWholeChars;
}

}  // namespace

MoneyLineEdit::MoneyLineEdit(QWidget* parent) : QLineEdit(parent) {
  setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  setCents(0);
  // Any text set (typed, by assistive technology or the program) is read as an amount.
  connect(this, &QLineEdit::textChanged, this, &MoneyLineEdit::onEdited);
}

std::optional<qint64> MoneyLineEdit::centsForText(const QString& text) {
  if (text.isEmpty()) return 0;
  if (text.startsWith(QLatin1String("R$ "))) {
    QString digits;
    for (const QChar ch : text)
      if (ch.isDigit()) digits += ch;
    if (digits.size() <= 1) return 0;
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
    // Whole part beyond the limit: refused before it can overflow.
    if (digits.size() - 2 > kMaxWholeChars) return std::nullopt;
    const qint64 cents = digits.toLongLong();
    return fits(cents) ? std::optional<qint64>(cents) : std::nullopt;
  }
  // The number typed counts cents: read it by the money rule, then a hundredth of it.
  const std::optional<money::Money> typed = money::Money::fromText(text);
  if (!typed) return 0;
  if (std::abs(typed->cents()) >= 100'000'000'000'000'000) return std::nullopt;
  const qint64 cents = typed->mulDiv(1, 100).cents();
  return fits(cents) ? std::optional<qint64>(cents) : std::nullopt;
}

void MoneyLineEdit::setCents(qint64 cents) {
  if (!fits(cents)) cents = m_cents;
  m_cents = cents;
  const QString text = money::formatMoney(cents);
  if (QLineEdit::text() != text) QLineEdit::setText(text);
  setCursorPosition(static_cast<int>(text.size()));
}

void MoneyLineEdit::onEdited(const QString& text) {
  const std::optional<qint64> cents = centsForText(text);
  const qint64 before = m_cents;
  setCents(cents.value_or(before));
  if (m_cents != before) emit centsEdited(m_cents);
}

}  // namespace brivanta::record_editor
