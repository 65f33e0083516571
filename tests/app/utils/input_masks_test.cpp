/*
 * Checks the masks for CPF, CNPJ and phone texts, first as plain functions and then bound to a
 * line edit. A mask keeps the characters that fit its places, drops the others and writes the
 * separators anew, so typed, pasted and stored texts go the same way. The CNPJ cases also follow
 * the cursor, which has to stay behind the same kept character while separators move around it.
 * The last case types through the binder and records what the field's signals carry.
 */
#include <QLineEdit>
#include <QTest>

#include "utils/input_masks.h"
#include "widgets/mask_binder.h"
#include "test_main.h"

using namespace brivanta;

class InputMasksTest : public QObject {
  Q_OBJECT
 private slots:
  void cpfCnpj_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four digits") << "1234"
                                 << "123.4";
    QTest::newRow("cpf") << "12345678901"
                         << "123.456.789-01";
    // Up to eleven digits are grouped 3.3.3-2. The twelfth no longer fits a CPF, so all of them
    // are regrouped as 2.3.3/4-2.
    QTest::newRow("twelfth digit switches") << "123456789012"
                                            << "12.345.678/9012";
    QTest::newRow("cnpj") << "12345678901234"
                          << "12.345.678/9012-34";
    QTest::newRow("fifteenth dropped") << "123456789012345"
                                       << "12.345.678/9012-34";
    // The text still has CNPJ separators but only eleven digits; the count decides the layout, not
    // the punctuation found.
    QTest::newRow("back to cpf") << "12.345.678/901"
                                 << "123.456.789-01";
    QTest::newRow("paste with punctuation") << " 123-456 789/01 "
                                            << "123.456.789-01";
    // A CPF has digits only, so one letter selects the CNPJ layout however short the text is.
    QTest::newRow("letter takes cnpj") << "12abc"
                                       << "12.ABC";
    QTest::newRow("alphanumeric cnpj") << "12abc345000198"
                                       << "12.ABC.345/0001-98";
    // The first twelve places take letters or digits, the last two only digits. X and Y are passed
    // over, and the 9 and 8 behind them fill the check digits.
    QTest::newRow("letters refused as check digits") << "12ABC3450001X9Y8"
                                                     << "12.ABC.345/0001-98";
    QTest::newRow("accented letters dropped") << "1é2"
                                              << "12";
    QTest::newRow("empty") << ""
                           << "";
  }
  void cpfCnpj() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const masks::Edit out = masks::formatCpfCnpj(typed);
    QCOMPARE(out.text, shown);
    QCOMPARE(out.cursor, shown.size());
  }

  void cnpj_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("shownCursor");
    QTest::newRow("lazy separators") << "12" << 2 << "12" << 2;
    // The cursor follows three kept characters; the new point before the third moves it from 3 to
    // 4.
    QTest::newRow("separator once the next place fills") << "123" << 3 << "12.3" << 4;
    QTest::newRow("stored numeric") << "11.222.333/0001-81" << 18 << "11.222.333/0001-81" << 18;
    QTest::newRow("lower case upper") << "ab.cde" << 6 << "AB.CDE" << 6;
    QTest::newRow("letters in the branch places") << "12.ABC.345/01DE-35" << 18 << "12.ABC.345/01DE-35" << 18;
    QTest::newRow("pasted without separators") << "12abc34501de35" << 14 << "12.ABC.345/01DE-35" << 18;
    QTest::newRow("letter in a check digit dropped") << "12ABC34501DE3X5" << 15 << "12.ABC.345/01DE-35" << 18;
    QTest::newRow("beyond the end refused") << "11.222.333/0001-819" << 19 << "11.222.333/0001-81" << 18;
    // Four kept characters, 1129, stand before the cursor. In the new text they end at position 5,
    // even though the digits after them have all been regrouped.
    QTest::newRow("insert in the middle keeps the cursor") << "11.2922.333/0001-8" << 5 << "11.292.233/3000-18" << 5;
    QTest::newRow("delete keeps the cursor") << "11.22.333/0001-81" << 4 << "11.223.330/0018-1" << 4;
  }
  void cnpj() {
    QFETCH(QString, typed);
    QFETCH(int, cursor);
    QFETCH(QString, shown);
    QFETCH(int, shownCursor);
    const masks::Edit out = masks::formatCnpj(typed, cursor);
    QCOMPARE(out.text, shown);
    QCOMPARE(out.cursor, shownCursor);
  }

  void phone_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("partial") << "113"
                             << "(11) 3";
    QTest::newRow("ten digits") << "1134567890"
                                << "(11) 3456-7890";
    // Ten digits put four before the hyphen and eleven put five, so the extra digit at the end
    // pulls the 7 across it.
    QTest::newRow("eleventh reformats") << "(11) 3456-78901"
                                        << "(11) 34567-8901";
    QTest::newRow("eleventh reformats from digits") << "11934567890"
                                                    << "(11) 93456-7890";
    QTest::newRow("twelfth dropped") << "(11) 93456-78901"
                                     << "(11) 93456-7890";
    QTest::newRow("back to ten") << "(11) 93456-789"
                                 << "(11) 9345-6789";
  }
  void phone() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QCOMPARE(masks::formatPhone(typed, typed.size()).text, shown);
  }

  // Every listener sees the masked text; stored texts show through the mask.
  void binder() {
    QLineEdit edit;
    widgets::bindMask(&edit, [](const QString& t, int c) { return masks::formatCnpj(t, c); });
    QStringList changed, edited;
    // The listeners are connected after the mask is bound and store each emission in order, so
    // last() is the text a listener is left with after a key.
    connect(&edit, &QLineEdit::textChanged, this, [&](const QString& t) { changed << t; });
    connect(&edit, &QLineEdit::textEdited, this, [&](const QString& t) { edited << t; });
    // Fifteen characters are typed for fourteen places, so the last 9 is dropped.
    QTest::keyClicks(&edit, "12abc3450001989");
    QCOMPARE(edit.text(), QStringLiteral("12.ABC.345/0001-98"));
    QCOMPARE(edit.cursorPosition(), edit.text().size());
    QCOMPARE(changed.last(), edit.text());
    QCOMPARE(edited.last(), edit.text());
    // The cursor stands between the 2 and the point, so Backspace removes the 2. The remaining
    // thirteen characters close up across the separators, and the cursor stays after the 1.
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("1A.BC3.450/0019-8"));
    QCOMPARE(edit.cursorPosition(), 1);
    QCOMPARE(changed.last(), edit.text());
    // A text set by code emits textChanged but not textEdited, and a stored value without
    // separators must still be shown masked.
    edit.setText(QStringLiteral("11222333000181"));
    QCOMPARE(edit.text(), QStringLiteral("11.222.333/0001-81"));
    edit.setText(QStringLiteral("11.222.333/0001-81"));
    QCOMPARE(edit.text(), QStringLiteral("11.222.333/0001-81"));
  }
};

BRIVANTA_TEST_MAIN(InputMasksTest)
#include "input_masks_test.moc"
