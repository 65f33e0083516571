// Pure rules of the shell: the password policy and the update version comparison.
#include <QTest>

#include "password_rules.h"

using brivanta::passwordRuleError;

// Table-driven check of passwordRuleError: Qt Test runs passwordRules once per row of
// passwordRules_data, comparing the returned message with the expected one. A null expected string
// stands for an accepted password, and QCOMPARE treats null and empty QStrings as equal.
class ShellUnitsTest : public QObject {
  Q_OBJECT

 private slots:
  // The column names and types must match the QFETCH calls in passwordRules, or the fetch fails at
  // run time.
  void passwordRules_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    const QString ok;
    QTest::newRow("absent") << QString() << "Informe uma senha.";
    QTest::newRow("empty") << QString("") << "Informe uma senha.";
    QTest::newRow("seven of every kind") << "aB3$xY9"
                                         << "A senha deve ter no mínimo 8 caracteres.";
    // Digit and symbol are missing too, so this row also pins that only the first broken rule is
    // reported.
    QTest::newRow("eight lower-case: upper missing") << "abcdefgh"
                                                     << "Inclua ao menos uma letra maiúscula.";
    QTest::newRow("eight upper-case: lower first") << "ABCDEFGH"
                                                   << "Inclua ao menos uma letra minúscula.";
    QTest::newRow("no digit") << "Abcdefg!"
                              << "Inclua ao menos um número.";
    QTest::newRow("no symbol") << "Abcdefg1"
                               << "Inclua ao menos um símbolo (ex.: ! @ # $ %).";
    QTest::newRow("blank counts as symbol") << "Abc defg1" << ok;
    QTest::newRow("all rules kept") << "Senha#2026" << ok;
    // Eight UTF-16 units, so length passes; É does not count as upper-case, which leaves no
    // capital among A to Z.
    QTest::newRow("accented letter is a symbol") << "Éabcdef1"
                                                 << "Inclua ao menos uma letra maiúscula.";
    QTest::newRow("accented letters only, no ascii lower") << "ÉÇÃ1ABCD"
                                                           << "Inclua ao menos uma letra minúscula.";
    // The ç is the only character here outside ASCII letters and digits, so it alone meets the
    // symbol rule.
    QTest::newRow("accent satisfies symbol") << "Açucar12" << ok;
    // Length counts UTF-16 code units: one emoji is two.
    QTest::newRow("surrogate pair counts two") << QString::fromUtf8("Ab1\xF0\x9F\x98\x80xyz") << ok;
  }

  void passwordRules() {
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(passwordRuleError(password), expected);
  }
};

// Runs on a QCoreApplication, so no display is needed; a test using widgets could not run under
// it.
QTEST_GUILESS_MAIN(ShellUnitsTest)
#include "password_rules_test.moc"
