// What the user types, pastes or edits in the middle of a number field is the value a Brazilian
// reader means, stored and shown as such; what cannot be read is refused with a message and the
// value stays. Every kind of number runs through the input the record form builds for it (money,
// the rate's percentage, the stock quantity, a "Número" field) or, for whole numbers, the
// installment count's line edit with its rule.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "screens/record_editor/form_inputs.h"
#include "screens/record_editor/money_line_edit.h"
#include "screens/record_editor/record_form_model.h"
#include "test_main.h"
#include "widgets/number_field.h"

using namespace brivanta;
using namespace brivanta::record_editor;

namespace {

constexpr qint64 kValue = 1, kRate = 2, kNumber = 3;

CustomField field(qint64 id, FieldType type) {
  CustomField f;
  f.id = id;
  f.name = QStringLiteral("Campo %1").arg(id);
  f.type = type;
  return f;
}

RecordTypeInfo typeInfo() {
  RecordTypeInfo info;
  info.fields << field(kValue, FieldType::valor) << field(kRate, FieldType::taxa) << field(kNumber, FieldType::numerico);
  for (const CustomField& f : info.fields) info.type.fieldOrder << f.id;
  info.type.hasStock = true;
  info.derive();
  return info;
}

}  // namespace

class NumberInputsTest : public QObject {
  Q_OBJECT

  RecordTypeInfo m_info = typeInfo();

 private slots:
  void typedPastedEdited_data() {
    QTest::addColumn<QString>("kind");    // money, percent, quantity, whole, decimal
    QTest::addColumn<QString>("action");  // type, paste (over a selection), middle (type at a caret)
    QTest::addColumn<QString>("start");   // what the field holds first, as typed
    QTest::addColumn<int>("caret");       // for "middle": the caret in the field's editing text
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");  // what the save writes (whole numbers: the value read)
    QTest::addColumn<QString>("shown");   // the field once the user leaves it
    QTest::addColumn<bool>("refused");

    auto row = [](const char* name, const char* kind, const char* action, const char* start, int caret,
                  const char* input, const char* stored, const char* shown, bool refused) {
      QTest::newRow(name) << QString::fromUtf8(kind) << QString::fromUtf8(action) << QString::fromUtf8(start) << caret
                          << QString::fromUtf8(input) << QString::fromUtf8(stored) << QString::fromUtf8(shown)
                          << refused;
    };
    // Money: "R$" or not, thousands points, a decimal comma or point.
    row("money typed with a thousands point and a comma", "money", "type", "", 0, "1.234,5", "1234.5", "R$ 1.234,50", false);
    row("money pasted 1.234,56", "money", "paste", "", 0, "1.234,56", "1234.56", "R$ 1.234,56", false);
    row("money pasted with R$", "money", "paste", "", 0, "R$ 1.234,56", "1234.56", "R$ 1.234,56", false);
    row("money pasted without R$ or decimals", "money", "paste", "", 0, "1234", "1234.0", "R$ 1.234,00", false);
    row("money typed 2.500 is two thousand five hundred", "money", "type", "", 0, "2.500", "2500.0", "R$ 2.500,00", false);
    row("money pasted with a decimal point", "money", "paste", "", 0, "12.50", "12.5", "R$ 12,50", false);
    row("money typed in the middle", "money", "middle", "1.234,56", 1, "0", "10234.56", "R$ 10.234,56", false);
    row("money pasted garbage", "money", "paste", "7", 0, "12abc", "7.0", "R$ 7,00", true);
    row("money pasted in English form", "money", "paste", "7", 0, "1,234.56", "7.0", "R$ 7,00", true);
    row("money third decimal", "money", "type", "", 0, "1,234", "1.23", "R$ 1,23", true);
    // Percentages.
    row("percent typed with a comma", "percent", "type", "", 0, "3,5", "3,5", "3,5", false);
    row("percent typed with a point", "percent", "type", "", 0, "3.5", "3,5", "3,5", false);
    row("percent pasted with its sign", "percent", "paste", "", 0, "12,5%", "12,5", "12,5", false);
    row("percent pasted with thousands", "percent", "paste", "", 0, "1.000", "1000", "1.000", false);
    row("percent typed in the middle", "percent", "middle", "10,5", 1, "2", "120,5", "120,5", false);
    row("percent pasted money", "percent", "paste", "10", 0, "R$ 5", "10", "10", true);
    // Quantities, up to three decimals.
    row("quantity typed with three decimals", "quantity", "type", "", 0, "1,234", "1.234", "1,234", false);
    row("quantity pasted with a thousands point", "quantity", "paste", "", 0, "12.345", "12345", "12.345", false);
    row("quantity pasted with a decimal point", "quantity", "paste", "", 0, "0.333", "0.333", "0,333", false);
    row("quantity typed in the middle of thousands", "quantity", "middle", "1234", 1, "0", "10234", "10.234", false);
    row("quantity fourth decimal", "quantity", "type", "", 0, "1,2345", "1.234", "1,234", true);
    row("quantity pasted negative", "quantity", "paste", "2", 0, "-2", "2", "2", true);
    // Whole numbers.
    row("whole typed", "whole", "type", "", 0, "12", "12", "12", false);
    row("whole pasted with thousands", "whole", "paste", "", 0, "1.200", "1200", "1.200", false);
    row("whole typed in the middle", "whole", "middle", "12", 1, "0", "102", "102", false);
    row("whole pasted with decimals", "whole", "paste", "3", 0, "1,5", "3", "3", true);
    // A "Número" field keeps its decimals.
    row("number typed 42,5", "decimal", "type", "", 0, "42,5", "42,5", "42,5", false);
    row("number pasted negative with thousands", "decimal", "paste", "", 0, "-1.234,25", "-1234,25", "-1.234,25", false);
    row("number typed in the middle", "decimal", "middle", "42,5", 2, "1", "421,5", "421,5", false);
    row("number pasted garbage", "decimal", "paste", "8", 0, "12-3", "8", "8", true);
  }

  void typedPastedEdited() {
    QFETCH(QString, kind);
    QFETCH(QString, action);
    QFETCH(QString, start);
    QFETCH(int, caret);
    QFETCH(QString, input);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(bool, refused);

    RecordFormModel form;
    form.reset(m_info, true);
    QWidget window;
    auto* other = new QLineEdit(&window);  // where the focus goes when the user leaves the field
    QLineEdit* edit = nullptr;
    std::function<QString()> read;
    if (kind == "money") {
      edit = boundMoneyInput(&form, kValue, &window);
      read = [&] { return form.fieldValueText(m_info, *m_info.field(kValue), 0); };
    } else if (kind == "percent") {
      edit = boundNumberInput(&form, kRate, &window, numbers::Kind::Percent);
      read = [&] { return form.fieldValueText(m_info, *m_info.field(kRate), 0); };
    } else if (kind == "quantity") {
      edit = boundNumberInput(&form, kQuantityKey, &window, numbers::Kind::Quantity);
      read = [&] { return QString::number(form.stockFigures().info.quantityAvailable.value_or(0.0)); };
    } else if (kind == "decimal") {
      edit = boundNumberInput(&form, kNumber, &window, numbers::Kind::Decimal);
      read = [&] { return form.fieldValueText(m_info, *m_info.field(kNumber), 0); };
    } else {
      edit = new QLineEdit(&window);
      widgets::NumberField::attach(edit, numbers::Kind::Whole);
      read = [edit] {
        const auto units = widgets::NumberField::of(edit)->units();
        return units ? QString::number(*units) : QString();
      };
    }
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // What the field holds first goes in as the user would type it.
    auto typeInto = [edit](const QString& text) {
      for (const QChar ch : text) QTest::keyClick(edit, ch.toLatin1());
    };
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    typeInto(start);
    other->setFocus();
    QTRY_VERIFY(!edit->hasFocus());

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    if (action == "type") {
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
      typeInto(input);
    } else if (action == "paste") {
      QApplication::clipboard()->setText(input);
      edit->selectAll();
      QTest::keySequence(edit, QKeySequence::Paste);
    } else {
      edit->deselect();
      edit->setCursorPosition(caret + (kind == "money" ? 3 : 0));  // after "R$ " for money
      typeInto(input);
    }
    QCOMPARE(widgets::NumberField::of(edit)->error().isEmpty(), !refused);
    // A refusal is said in a line under the field, not in a tool tip nobody sees.
    if (refused) {
      const QLabel* line = widgets::NumberField::of(edit)->refusalLabel();
      QVERIFY(line);
      QCOMPARE(line->text(), widgets::NumberField::of(edit)->error());
    }
    other->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(read(), stored);
    QCOMPARE(edit->text(), shown);
  }
};

BRIVANTA_TEST_MAIN(NumberInputsTest)
#include "number_inputs_test.moc"
