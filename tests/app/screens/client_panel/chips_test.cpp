// The template editor's chip input: what is stored is exactly what was shown, chips never come
// from typed or pasted text, and one backspace removes a chip.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

#include "screens/client_panel/chip_text_edit.h"
#include "screens/client_panel/message_template_editor.h"

using namespace brivanta;

namespace {
// Labels a token against the built-in groups alone. With no custom fields passed in, a client
// field such as {{cliente:Telefone}} gets its label from the token's own text.
QString label(const QString& token) { return chipLabelFor(token, variableGroups({}, {})); }
}  // namespace

// Drives ChipTextEdit through its two forms: rawText(), the string that is stored, and the
// document with chips that the user edits. Chips come in through setRawText() and insertToken();
// typing and pasting go through the ordinary key and clipboard paths. The label cases test
// chipLabelFor() and variableGroups() without an editor.
class ChipsTest : public QObject {
  Q_OBJECT

 private slots:
  void roundTrip_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("chips");
    QTest::newRow("placeholders") << "Olá {{cliente.nome}}, total {{documento.total}}." << 2;
    // The emoji takes two UTF-16 units, so a conversion that steps or cuts by one unit would
    // damage it at the end of the text.
    QTest::newRow("emoji last") << QStringLiteral("Até logo! 😊") << 0;
    QTest::newRow("emoji beside a chip") << QStringLiteral("😊{{hoje}}😊") << 1;
    // Private-use characters are ordinary text: only chips are placeholders.
    QTest::newRow("private use text") << QStringLiteral("a\uE000b\uE001 {{hoje}} \uF8FF") << 1;
    // U+FFFC is the character a QTextDocument puts where an inline object stands. A typed one must
    // not count as a chip nor get lost.
    QTest::newRow("object character typed") << QStringLiteral("x\uFFFCy {{hoje}}") << 1;
    QTest::newRow("empty braces are a chip") << "{{}} e {{ }}" << 2;
    // {{ a } }} has a brace inside its pairs and {{b} closes with a single one, so neither becomes
    // a chip.
    QTest::newRow("unmatched braces stay") << "{ {{ a } }} {{b}" << 0;
    QTest::newRow("lines and blanks") << "linha 1\n\n  {{cliente:Telefone}}  \nfim " << 1;
    QTest::newRow("spaces inside kept") << "{{ cliente : Nome }}" << 1;
  }
  void roundTrip() {
    QFETCH(QString, raw);
    QFETCH(int, chips);
    ChipTextEdit edit(label, false);
    edit.setRawText(raw);
    QCOMPARE(edit.chipCount(), chips);
    QCOMPARE(edit.rawText(), raw);
  }

  void typedPlaceholderStaysText() {
    ChipTextEdit edit(label, false);
    edit.show();
    QTest::keyClicks(&edit, "oi {{hoje}}");
    QCOMPARE(edit.chipCount(), 0);
    QCOMPARE(edit.rawText(), QStringLiteral("oi {{hoje}}"));
  }

  void insertBackspaceAndPaste() {
    ChipTextEdit edit(label, false);
    edit.show();
    edit.setRawText("Olá !");
    QTextCursor c = edit.textCursor();
    // Position 4 lies after the blank in "Olá !", just before the exclamation mark.
    c.setPosition(4);
    edit.setTextCursor(c);
    edit.insertToken("{{cliente.nome}}");
    // A chip takes one cursor position however long its placeholder is: 16 characters go in and
    // the cursor moves from 4 to 5.
    QCOMPARE(edit.textCursor().position(), 5);
    QTest::keyClicks(&edit, "x");
    QCOMPARE(edit.rawText(), QStringLiteral("Olá {{cliente.nome}}x!"));
    // Typed after a chip, the letter is plain text: the chip count is unchanged.
    QCOMPARE(edit.chipCount(), 1);
    // The first backspace takes the x, the second the whole chip.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.rawText(), QStringLiteral("Olá !"));
    QCOMPARE(edit.chipCount(), 0);

    // The same variable twice: two chips, both stored as the placeholder.
    edit.insertToken("{{hoje}}");
    edit.insertToken("{{hoje}}");
    QCOMPARE(edit.rawText(), QStringLiteral("Olá {{hoje}}{{hoje}}!"));

    // A selection is replaced by the chip.
    c.setPosition(0);
    // Selects "Olá" and leaves the blank after it, which is why a space follows the new chip in
    // the expected text.
    c.setPosition(3, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    edit.insertToken("{{cliente:Telefone}}");
    QCOMPARE(edit.rawText(), QStringLiteral("{{cliente:Telefone}} {{hoje}}{{hoje}}!"));

    // Copy writes the placeholders' text; paste brings text, never chips.
    edit.selectAll();
    edit.copy();
    QCOMPARE(QApplication::clipboard()->text(), edit.rawText());
    edit.moveCursor(QTextCursor::End);
    // Three chips stand here. After the paste the raw text holds six placeholders, but the count
    // stays at three because the pasted ones are plain text.
    const int before = edit.chipCount();
    edit.paste();
    QCOMPARE(edit.chipCount(), before);
    QCOMPARE(edit.rawText(), QStringLiteral("{{cliente:Telefone}} {{hoje}}{{hoje}}!{{cliente:Telefone}} {{hoje}}{{hoje}}!"));
  }

  void singleLineRefusesBreaks() {
    ChipTextEdit subject(label, true);
    subject.show();
    QTest::keyClicks(&subject, "a");
    QTest::keyClick(&subject, Qt::Key_Return);
    QTest::keyClicks(&subject, "b");
    // The clipboard takes ownership of the data in setMimeData(), so it is not deleted here.
    auto* data = new QMimeData;
    data->setText("c\nd");
    QApplication::clipboard()->setMimeData(data);
    subject.paste();
    // Return added nothing between a and b, and the pasted line break turned into a space.
    QCOMPARE(subject.rawText(), QStringLiteral("abc d"));
  }

  void labels_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("expected");
    QTest::newRow("known system option") << "{{hoje}}" << "Data de hoje";
    QTest::newRow("known document option") << "{{documento.total}}" << "Total do documento";
    QTest::newRow("client field") << "{{cliente:Telefone}}" << "Telefone";
    QTest::newRow("spaces inside") << "{{ cliente : Nome }}" << "Nome";
    // The label is the part after the point with its blanks trimmed.
    QTest::newRow("point form") << "{{ documento.numero }}" << "numero";
    QTest::newRow("empty braces") << "{{}}" << "{{}}";
    // Nothing is left after the colon once blanks are trimmed, so the whole token is shown instead
    // of an empty chip.
    QTest::newRow("only a colon") << "{{ : }}" << "{{ : }}";
  }
  void labels() {
    QFETCH(QString, token);
    QFETCH(QString, expected);
    QCOMPARE(label(token), expected);
  }

  void groupsLeaveOutEmptyAndUnusable() {
    CustomFieldRow phone;
    phone.id = 1;
    phone.name = "Telefone";
    phone.type = FieldType::telefone;
    CustomFieldRow photo;
    photo.id = 2;
    photo.name = "Foto";
    photo.type = FieldType::imagem;
    const QList<VariableGroup> groups = variableGroups({phone, photo}, {});
    QStringList labels;
    for (const auto& g : groups) labels << g.label;
    QCOMPARE(labels, (QStringList{"Campos do cliente", "Sistema", "Documento (nome, nº e total)"}));
    // The image field is left out, so the telephone field is the group's only option.
    QCOMPARE(groups.first().options.size(), 1);
    QCOMPARE(groups.first().options.first().token, QStringLiteral("{{cliente:Telefone}}"));
    QCOMPARE(chipLabelFor("{{cliente:Telefone}}", groups), QStringLiteral("Telefone"));
  }
};

QTEST_MAIN(ChipsTest)
#include "chips_test.moc"
