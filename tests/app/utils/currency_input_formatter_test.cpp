/*
 * Drives the money formatter with pairs of old and new text, then through a real line edit. The
 * digits of the new text are read as a number of cents and laid out again from the right, so one
 * typed or erased digit shifts the others. The old text matters too, for it decides what a zero
 * means and is what comes back when an edit is refused. After an edit the cursor is expected at
 * the end.
 */
#include <QLineEdit>
#include <QTest>

#include "utils/currency_input_formatter.h"
#include "test_main.h"

using brivanta::money::CurrencyInputFormatter;
using namespace Qt::StringLiterals;

namespace {
// The symbol and the amount are parted by a no-break space; an ordinary space here would fail
// every comparison with a formatted amount.
const QString nb = QString(QChar(0x00A0));
QString brl(const char* amount) { return u"R$"_s + nb + QString::fromUtf8(amount); }
}  // namespace

class CurrencyInputFormatterTest : public QObject {
  Q_OBJECT
 private slots:
  void formatEditUpdate_data() {
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty stays empty") << brl("0,01") << QString() << QString();
    QTest::newRow("first digit") << QString() << u"1"_s << brl("0,01");
    QTest::newRow("fills from the right") << brl("12,34") << brl("12,345") << brl("123,45");
    QTest::newRow("thousands") << brl("12.345,67") << brl("12.345,678") << brl("123.456,78");
    QTest::newRow("backspace") << brl("123,45") << brl("123,4") << brl("12,34");
    QTest::newRow("leading zeros drop") << brl("0,00") << brl("0,001") << brl("0,01");
    QTest::newRow("no digits left") << brl("0,01") << u"R$"_s << QString();
    // The zero left over from an erasure clears the field, while a zero typed into an empty field
    // shows 0,00 in the next row. Only the old text tells the two apart.
    QTest::newRow("backspace to zeros empties") << brl("0,01") << brl("0,0") << QString();
    QTest::newRow("a typed zero shows") << QString() << u"0"_s << brl("0,00");
    QTest::newRow("thirteen digits kept")
        << brl("123.456.789.012,34") << u"1234567890123"_s << brl("12.345.678.901,23");
    QTest::newRow("fourteenth digit refused")
        << brl("12.345.678.901,23") << brl("12.345.678.901,234") << brl("12.345.678.901,23");
    QTest::newRow("pasted huge number refused") << brl("1,00") << u"99999999999999999999999"_s << brl("1,00");
  }
  void formatEditUpdate() {
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, expected);
    const auto edit = CurrencyInputFormatter::formatEditUpdate(oldText, newText);
    QCOMPARE(edit.text, expected);
    QCOMPARE(edit.cursor, expected.size());
  }

  void centsReadsTheDigits() {
    QCOMPARE(CurrencyInputFormatter::cents(brl("1.234,56")), 123456);
    QCOMPARE(CurrencyInputFormatter::cents(QString()), 0);
    // Thirteen nines is the largest amount the digit limit lets through. It does not fit in 32
    // bits, so the round trip also fails if either direction narrows the number.
    QCOMPARE(CurrencyInputFormatter::cents(CurrencyInputFormatter::format(9999999999999)), 9999999999999);
  }

  // Typing 1..5 into an attached field shows the amounts a till would.
  void attachedFieldFormatsTyping() {
    QLineEdit edit;
    CurrencyInputFormatter::attach(&edit);
    const QStringList expected{brl("0,01"), brl("0,12"), brl("1,23"), brl("12,34"), brl("123,45")};
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(&edit, char('1' + i));
      QCOMPARE(edit.text(), expected[i]);
      QCOMPARE(edit.cursorPosition(), edit.text().size());
    }
    for (int i = 0; i < 5; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QString());
    // setText does not emit textEdited, yet the text must still be formatted. The bare digits
    // count cents, so 150000 is 1.500,00.
    edit.setText(u"150000"_s);
    QCOMPARE(edit.text(), brl("1.500,00"));
  }
};

BRIVANTA_TEST_MAIN(CurrencyInputFormatterTest)
#include "currency_input_formatter_test.moc"
