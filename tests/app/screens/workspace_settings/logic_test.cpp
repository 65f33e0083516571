// The workspace settings' pure rules: the hourly-rate figures and texts, the field reader, fee
// texts, the header phone mask, logo paths taken from stored addresses, the deletion's name check.
#include <QTest>

#include <cmath>
#include <limits>

#include "screens/workspace_settings/workspace_settings_state.h"
#include "services/workspace/workspace_deletion_service.h"
#include "utils/input_masks.h"

using namespace brivanta;
using namespace brivanta::screens;

// Checks pure functions with text and numbers in and out, with no window, backend or stored data.
// Where many inputs share one rule, a slot ending in _data fills a table and the slot of the same
// name runs once per row, fetching the columns by name. Column names and types must therefore
// agree between the two. Money moves through the figures as whole cents and becomes text only at
// the end, so the expected strings fix both the rounding and the Brazilian format. No state passes
// from one test to another, so they can run in any order.
class WorkspaceSettingsLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // The fields are in the order salary, hours per day, days per month, fixed costs, margin. Both
  // amounts are divided by hours times days, rounded to cents and added. The price is that cost
  // divided by (1 - margin / 100), and the profit is price minus cost.
  void hourlyRate_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("shown");  // salary/h, overhead/h, cost/h, profit/h, suggested/h
    const QStringList start{"3000", "8", "22", "1500", "20"};
    // The month has 8 x 22 = 176 hours: 3000 / 176 = 17,05 and 1500 / 176 = 8,52, together 25,57.
    // Then 25,57 / 0,8 = 31,96, which leaves 6,39 of profit.
    QTest::newRow("starting values") << start << QStringList{"R$ 17,05", "R$ 8,52", "R$ 25,57", "+R$ 6,39", "R$ 31,96"};
    QTest::newRow("loaded whole numbers") << QStringList{"3000.0", "8.0", "22.0", "1500.0", "20.0"}
                                          << QStringList{"R$ 17,05", "R$ 8,52", "R$ 25,57", "+R$ 6,39", "R$ 31,96"};
    // Zero hours and empty days would make the divisor 0. With one hour instead, the cost is 3000
    // + 1500 = 4500, and 4500 / 0,8 = 5625.
    QTest::newRow("no working hours: the month is one hour")
        << QStringList{"3000", "0", "", "1500", "20"}
        << QStringList{"R$ 3.000,00", "R$ 1.500,00", "R$ 4.500,00", "+R$ 1.125,00", "R$ 5.625,00"};
    // A margin of 100 would divide the cost by 0, so the price falls back to the cost and the
    // profit is a zero that still carries its plus sign.
    QTest::newRow("margin 100: price is the cost")
        << QStringList{"3000", "8", "22", "1500", "100"}
        << QStringList{"R$ 17,05", "R$ 8,52", "R$ 25,57", "+R$ 0,00", "R$ 25,57"};
    // Each figure from the cents shown before it: 25,57 / 1,1 = 23,245 -> 23,25.
    QTest::newRow("negative margin: a loss") << QStringList{"3000", "8", "22", "1500", "-10"}
                                             << QStringList{"R$ 17,05", "R$ 8,52", "R$ 25,57", "-R$ 2,32", "R$ 23,25"};
    QTest::newRow("thousands separators read as money")
        << QStringList{"3.000,00", "8", "22", "1.500,00", "20"}
        << QStringList{"R$ 17,05", "R$ 8,52", "R$ 25,57", "+R$ 6,39", "R$ 31,96"};
    // The cost is the two shares as shown (17,05 + 8,53), so the panel adds up.
    QTest::newRow("comma decimal") << QStringList{"3000", "8", "22", "1500,50", "20"}
                                   << QStringList{"R$ 17,05", "R$ 8,53", "R$ 25,58", "+R$ 6,40", "R$ 31,98"};
    // The calculation goes on with the fields that do read, so the panel stays filled while
    // someone types: 8,52 / 0,8 = 10,65. Saving is stricter and refuses such a text.
    QTest::newRow("unreadable counts as 0") << QStringList{"abc", "8", "22", "1500", "20"}
                                            << QStringList{"R$ 0,00", "R$ 8,52", "R$ 8,52", "+R$ 2,13", "R$ 10,65"};
  }
  void hourlyRate() {
    QFETCH(QStringList, fields);
    QFETCH(QStringList, shown);
    HourlyTexts texts;
    // Copies by position, so each row needs one string per field, in the order of the HourlyField
    // values.
    for (int i = 0; i < HourlyFieldCount; ++i) texts[i] = fields[i];
    const auto f = calcHourlyRate(texts);
    QCOMPARE(hourlyMoneyText(f.baseRate), shown[0]);
    QCOMPARE(hourlyMoneyText(f.overhead), shown[1]);
    QCOMPARE(hourlyMoneyText(f.costPerHour), shown[2]);
    QCOMPARE(hourlyProfitText(f.profitPerHour), shown[3]);
    QCOMPARE(hourlyMoneyText(f.suggestedPrice), shown[4]);
  }

  void fieldReader_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<double>("value");
    // Empty is a successful read of 0, distinct from a text that gives no value at all.
    QTest::newRow("empty is 0") << "" << true << 0.0;
    QTest::newRow("blanks around") << "  22 " << true << 22.0;
    QTest::newRow("comma decimal") << "1500,50" << true << 1500.5;
    QTest::newRow("point decimal") << "1500.5" << true << 1500.5;
    QTest::newRow("thousands and comma") << "1.500,00" << true << 1500.0;
    // A point is ambiguous: before three final digits it groups thousands, so this is 3000, while
    // in "1500.5" above it marks the decimals.
    QTest::newRow("lone thousands point") << "3.000" << true << 3000.0;
    QTest::newRow("pasted amount") << "R$ 5.000,00" << true << 5000.0;
    QTest::newRow("negative") << "-10" << true << -10.0;
    QTest::newRow("words") << "mil" << false << 0.0;
    QTest::newRow("two commas") << "1,2,3" << false << 0.0;
  }
  void fieldReader() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(double, value);
    const auto read = readHourlyField(Salary, text);
    // This comparison comes first because a failed QCOMPARE leaves the function, so the optional
    // is dereferenced below only when it holds a value.
    QCOMPARE(read.has_value(), reads);
    if (reads) QCOMPARE(*read, value);
  }

  // A field that does not read is named before anything is saved; empty ones save as 0.
  void saveProblemNamesTheField() {
    HourlyTexts texts = defaultHourlyTexts();
    QVERIFY(!hourlySaveProblem(texts));
    texts[FixedCosts] = "";
    QVERIFY(!hourlySaveProblem(texts));
    // The fixed costs are still empty here, so the message must pass over them and name the
    // margin.
    texts[Margin] = "vinte";
    const auto problem = hourlySaveProblem(texts);
    QVERIFY(problem);
    QVERIFY2(problem->contains("Margem de Lucro"), qPrintable(*problem));
  }

  void moneyTextEdges() {
    QCOMPARE(hourlyMoneyText(123450), QStringLiteral("R$ 1.234,50"));
    // Amounts are in cents: -5 is padded to 0,05, and the minus goes before the currency sign.
    QCOMPARE(hourlyMoneyText(-5), QStringLiteral("-R$ 0,05"));
    // A margin just short of 100 % grosses the cost up beyond any till: it saturates, never wraps.
    HourlyTexts texts = defaultHourlyTexts();
    // The divisor shrinks to about 1e-16, so a cost of 2557 cents becomes roughly 2e19, beyond the
    // signed 64-bit limit of about 9.2e18. A wrapped result could turn negative, which the check
    // for a positive price would catch.
    texts[Margin] = QStringLiteral("99,99999999999999");
    QVERIFY(calcHourlyRate(texts).suggestedPrice > 0);
  }

  void configTexts() {
    QCOMPARE(hourlyTextsFromConfig(std::nullopt), defaultHourlyTexts());
    // A missing key takes its default figure, but once a configuration exists the money fields are
    // written in full, so the fixed costs show as "1.500,00".
    const HourlyTexts partial = hourlyTextsFromConfig(QVariantMap{{"salary", 4500}});
    QCOMPARE(partial, (HourlyTexts{"4.500,00", "8", "22", "1.500,00", "20"}));
    // A stored 0 is a real value: the fixed costs come back as "0,00" and not as the default.
    const HourlyTexts full = hourlyTextsFromConfig(QVariantMap{
        {"salary", 3200.5}, {"hours_per_day", 6}, {"days_per_month", 20}, {"fixed_costs", 0}, {"margin", -5}});
    QCOMPARE(full, (HourlyTexts{"3.200,50", "6", "20", "0,00", "-5"}));
    // Fractions keep a comma.
    QCOMPARE(hourlyFieldText(HoursPerDay, 7.5), QStringLiteral("7,5"));
    QCOMPARE(hourlyFieldText(Margin, 12.25), QStringLiteral("12,25"));
    // Only the money fields group thousands and keep two decimals; a count of days stays plain.
    QCOMPARE(hourlyFieldText(DaysPerMonth, 1000), QStringLiteral("1000"));
    QCOMPARE(hourlyFieldText(Salary, 1234567.891), QStringLiteral("1.234.567,89"));
    // Each text reads back as the figure it shows.
    const QList<std::pair<HourlyField, double>> figures{
        {Salary, 4000.0}, {FixedCosts, 1500.5}, {HoursPerDay, 8.5}, {Margin, -5.0}, {DaysPerMonth, 1000.0}};
    // Guards loading followed by saving with no edits: the text must give back the same figure. It
    // holds for figures of at most two decimals in money fields, since 1234567.891 above is
    // already cut to ",89".
    for (const auto& [field, value] : figures)
      QCOMPARE(readHourlyField(field, hourlyFieldText(field, value)), std::optional<double>(value));
  }

  void feeTexts() {
    // The fee type decides which amount is shown: cents for a fixed fee, the percentage for the
    // other kind.
    WorkspaceFee fixed;
    fixed.fixedCents = 1000;
    fixed.feeType = FeeType::fixo;
    WorkspaceFee percent;
    percent.percent = 5.5;
    percent.feeType = FeeType::percentual;
    QCOMPARE(feeSubtitle(fixed), QStringLiteral("R$ 10,00 fixo"));
    QCOMPARE(feeSubtitle(percent), QStringLiteral("5,50% sobre o custo"));
    fixed.fixedCents = 123450;
    QCOMPARE(feeSubtitle(fixed), QStringLiteral("R$ 1.234,50 fixo"));
    QCOMPARE(feeValueText(12.5), QStringLiteral("12,50"));
    QCOMPARE(roleLabel("owner"), QStringLiteral("Dono"));
    QCOMPARE(roleLabel("admin"), QStringLiteral("Administrador"));
    // A role that is neither owner nor admin is labelled as an employee.
    QCOMPARE(roleLabel("gerente"), QStringLiteral("Funcionário"));
  }

  // The header's phone has one fixed form: a landline fills it as far as it goes.
  void headerPhoneMask_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("mobile") << "11934567890"
                            << "(11) 93456-7890";
    QTest::newRow("landline has no shorter form") << "1134567890"
                                                  << "(11) 34567-890";
    // The input holds 12 digits once the letter and punctuation are gone, and the mask has 11
    // places, so the last 1 is left out.
    QTest::newRow("letters dropped, overflow refused") << "(11) 9a3456-78901"
                                                       << "(11) 93456-7890";
    QTest::newRow("pasted with blanks") << " 11 93456 7890 "
                                        << "(11) 93456-7890";
  }
  void headerPhoneMask() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QCOMPARE(masks::applyDigitMask(u"(##) #####-####", typed, int(typed.size())).text, shown);
  }

  void storagePath_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("path");  // empty: nothing
    // Scheme, host and port match the backend address passed by the test below; the rows for other
    // hosts and ports differ from it in just that part.
    const QString base = "http://127.0.0.1:54321/storage/v1/object/public/company-logos/";
    QTest::newRow("workspace logo") << base + "u1/logos/ws_1.png"
                                    << "u1/logos/ws_1.png";
    QTest::newRow("query dropped") << base + "u1/header-logos/2.png?v=3"
                                   << "u1/header-logos/2.png";
    // The result is the decoded object name, as storage knows it, and not the form used in the
    // address.
    QTest::newRow("percent-decoded") << base + "u1/logos/minha%20logo.png"
                                     << "u1/logos/minha logo.png";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("not an address") << "::::"
                                    << "";
    QTest::newRow("relative") << "/storage/v1/object/public/company-logos/u1/a.png"
                              << "";
    QTest::newRow("another bucket") << "http://127.0.0.1:54321/storage/v1/object/public/avatars/u1/a.png"
                                    << "";
    QTest::newRow("another host") << "https://evil.example/storage/v1/object/public/company-logos/u1/a.png"
                                  << "";
    QTest::newRow("another port") << "http://127.0.0.1:9/storage/v1/object/public/company-logos/u1/a.png"
                                  << "";
    QTest::newRow("nothing after the bucket") << base << "";
    // Resolved, this would name a file in the folder of u2 instead of u1. The path is used to
    // delete files, so it is refused and not tidied up.
    QTest::newRow("dot-dot") << base + "u1/../u2/logo.png"
                             << "";
    // Decoding turns %2e%2e into "..", so the segments have to be checked after decoding, not only
    // as written.
    QTest::newRow("encoded dot-dot") << base + "u1/%2e%2e/u2/logo.png"
                                     << "";
    // %2F decodes to a slash, so what looks like one segment becomes u1/../u2.
    QTest::newRow("encoded slash") << base + "u1%2F..%2Fu2/logo.png"
                                   << "";
    // One round of decoding leaves %2e%2e, which a second round would turn into "..", so a name
    // that still holds an escape is refused.
    QTest::newRow("double-encoded") << base + "u1/%252e%252e/logo.png"
                                    << "";
    QTest::newRow("backslash") << base + "u1/..%5Cu2/logo.png"
                               << "";
    QTest::newRow("control character") << base + "u1/a%0Ab.png"
                                       << "";
    QTest::newRow("empty segment") << base + "u1//logo.png"
                                   << "";
    // The bucket marker counts only in the path part of the address; here the path is just /x.
    QTest::newRow("marker only in the query") << "http://127.0.0.1:54321/x?/object/public/company-logos/u1/a.png"
                                              << "";
  }
  void storagePath() {
    QFETCH(QString, address);
    QFETCH(QString, path);
    const QUrl backend("http://127.0.0.1:54321");
    const auto got = WorkspaceDeletionService::extractStoragePath(address, backend);
    // No result is turned into an empty string, which is how the table writes a refusal.
    QCOMPARE(got.value_or(QString()), path);
    QVERIFY(!WorkspaceDeletionService::extractStoragePath(std::nullopt, backend));
  }

  void deletionName_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("exact") << "Padaria São João"
                           << "Padaria São João" << true;
    // Blanks at the ends are ignored on both sides, the stored name included, so a name saved with
    // a stray blank can still be confirmed.
    QTest::newRow("blanks around either") << "  Padaria São João "
                                          << " Padaria São João" << true;
    QTest::newRow("letter case counts") << "padaria são joão"
                                        << "Padaria São João" << false;
    QTest::newRow("accents count") << "Padaria Sao Joao"
                                   << "Padaria São João" << false;
    // An empty box never confirms a workspace that has a name.
    QTest::newRow("empty") << ""
                           << "Padaria" << false;
  }
  void deletionName() {
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(WorkspaceDeletion::confirmationMatches(typed, name), matches);
  }
};

// Starts only a core application, without a GUI, so a test that creates a widget does not belong
// in this class.
QTEST_GUILESS_MAIN(WorkspaceSettingsLogicTest)
#include "logic_test.moc"
