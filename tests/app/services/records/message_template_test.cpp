// Placeholder filling, field formatting, the click-to-chat number and the message links, on
// in-memory records.
#include <QtTest>

#include "services/records/field_value_index.h"
#include "services/records/message_links.h"
#include "services/records/message_template_service.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// Leaves selection and linked type unset, which is enough for these tests; the one that needs a
// selection sets it afterwards.
CustomFieldRow field(qint64 id, const QString& name, FieldType type) {
  CustomFieldRow f;
  f.id = id;
  f.name = name;
  f.type = type;
  return f;
}

// Slots follow ascending field ids, so values are listed by id.
FieldValueIndex index(qint64 typeId, const QString& typeName, std::optional<QString> templateType,
                      QList<CustomFieldRow> fields, QStringList values, std::optional<qint64> number = std::nullopt) {
  CustomEntityRow e;
  e.id = typeId;
  e.name = typeName;
  e.templateType = templateType;
  e.customFields = fields;
  EntityInstanceRow i;
  i.id = typeId * 10;
  i.templateId = typeId;
  i.fieldValues = values;
  i.documentNumber = number;
  // With no flags and no stockable entries in the record, no field is left out, so the values need
  // one entry per field. Both rows end with this call, so the index must not depend on them
  // afterwards.
  return FieldValueIndex::build(e, i, {});
}

// The blanks around the phone and the empty Apelido are deliberate: they show that a value is
// trimmed before it is filled in and that an empty field is replaced by nothing.
FieldValueIndex client() {
  return index(1, QStringLiteral("Clientes"), QStringLiteral("entidade"),
               {field(1, "Nome", FieldType::texto), field(2, "Telefone", FieldType::telefone),
                field(3, "Aniversário", FieldType::data), field(4, "Apelido", FieldType::texto)},
               {"Maria Souza", " (11) 98765-4321 ", "1990-04-02", ""});
}

// The two money fields add up to 1244.50, the figure expected for documento.total; Descrição holds
// plain text and adds nothing.
FieldValueIndex document() {
  return index(2, QStringLiteral("Orçamento"), QStringLiteral("documento"),
               {field(10, "Descrição", FieldType::texto), field(11, "Valor", FieldType::valor),
                field(12, "Frete", FieldType::valor)},
               {"Troca de tela", "1234.5", "10"}, 42);
}

}  // namespace

// Each test builds its index through the helpers above and checks a static function of
// MessageTemplateService or a link builder, so no test depends on another or on a backend.
class MessageTemplateTest : public QObject {
  Q_OBJECT

 private slots:
  void resolve_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withDocument");
    QTest::addColumn<QString>("expected");
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    QTest::newRow("client name") << "Olá {{cliente.nome}}!" << false << "Olá Maria Souza!";
    // The token is matched without regard to case or inner blanks, and its date is written day
    // first.
    QTest::newRow("caps and inner spaces") << "{{ HOJE }}/{{Hoje}}" << false << today + "/" + today;
    QTest::newRow("empty braces stay") << "a {{}} b {{  }} c" << false << "a {{}} b {{  }} c";
    QTest::newRow("a closing brace inside is no placeholder") << "{{cli}ente.nome}}" << false << "{{cli}ente.nome}}";
    // A token that cannot be filled is put back exactly as typed, inner blanks included, and not
    // in a tidied form.
    QTest::newRow("unknown token stays as written") << "{{ nada }}" << false << "{{ nada }}";
    // The part after the colon is trimmed and matched in any case, and the stored phone loses its
    // outer blanks.
    QTest::newRow("client field, any case") << "{{cliente: TELEFONE }}" << false << "(11) 98765-4321";
    QTest::newRow("missing field stays") << "{{cliente:Fax}}" << false << "{{cliente:Fax}}";
    // A field that exists but is empty removes the placeholder, whereas a field the type lacks, as
    // in the row before, leaves it visible.
    QTest::newRow("empty field disappears") << "[{{cliente:Apelido}}]" << false << "[]";
    QTest::newRow("colon first is no prefix") << "{{:Nome}}" << false << "{{:Nome}}";
    QTest::newRow("unknown prefix") << "{{outro:Nome}}" << false << "{{outro:Nome}}";
    QTest::newRow("document tokens without document")
        << "{{documento.numero}} {{documento.total}} {{documento.nome}} {{documento:Valor}}" << false
        << "{{documento.numero}} {{documento.total}} {{documento.nome}} {{documento:Valor}}";
    // campo reads whichever record is the main one: the client here, the document in the row
    // further down that passes both.
    QTest::newRow("campo reads the client without document") << "{{campo:Nome}}" << false << "Maria Souza";
    QTest::newRow("document tokens") << "{{documento.nome}} {{documento.numero}} {{documento.total}}" << true
                                     << QStringLiteral("Orçamento 42 R$ 1.244,50");
    QTest::newRow("campo reads the document, cliente the client")
        << "{{campo:Descrição}} / {{cliente:Nome}} / {{cliente.nome}}" << true << "Troca de tela / Maria Souza / Maria Souza";
    // Money fields are filled in formatted, not as stored: the raw value is 10.
    QTest::newRow("document field as money") << "{{documento:Frete}}" << true << "R$ 10,00";
    QTest::newRow("text around kept, emoji too") << "😊 {{cliente.nome}} 😊" << false << "😊 Maria Souza 😊";
  }
  void resolve() {
    QFETCH(QString, text);
    QFETCH(bool, withDocument);
    QFETCH(QString, expected);
    // The context holds plain pointers to these two, so they must outlive the call to resolve.
    const FieldValueIndex c = client();
    const FieldValueIndex d = document();
    MessageResolveContext context;
    context.index = withDocument ? &d : &c;
    // Without a document the client is the main index and clientIndex stays null, so the cliente
    // tokens have to be answered from the main index.
    context.clientIndex = withDocument ? &c : nullptr;
    QCOMPARE(MessageTemplateService::resolve(text, context), expected);
  }

  void clientWithoutName() {
    const FieldValueIndex c = index(1, "Clientes", "entidade", {field(1, "Nome", FieldType::texto)}, {""});
    MessageResolveContext context{&c, nullptr};
    // cliente.nome stays in the text when the name is empty, unlike a cliente: field token, which
    // disappears when its field is empty.
    QCOMPARE(MessageTemplateService::resolve("Olá {{cliente.nome}}", context), QStringLiteral("Olá {{cliente.nome}}"));
  }

  void documentWithoutMoneyTotalsZero() {
    const FieldValueIndex d = index(2, "Recibo", "documento", {field(10, "Obs", FieldType::texto)}, {"x"});
    // A null clientIndex does not by itself make the main index a client: documento.total is
    // answered here, while the same token stays as text when client() is the main index.
    MessageResolveContext context{&d, nullptr};
    // A document with no money fields still has a total, zero, but a missing number has nothing to
    // show, so that token stays.
    QCOMPARE(MessageTemplateService::resolve("{{documento.total}}|{{documento.numero}}", context),
             QStringLiteral("R$ 0,00|{{documento.numero}}"));
  }

  void formatFieldValue_data() {
    // The field type travels as an int in the table and is cast back in the test.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, FieldType t, const QString& raw, const QString& out) {
      QTest::newRow(name) << int(t) << raw << out;
    };
    // Stored with a decimal point and shown in Brazilian form. The next row is already in that
    // form and must come out the same, not be misread through its thousands point.
    row("valor", FieldType::valor, "1234.5", QStringLiteral("R$ 1.234,50"));
    row("valor typed", FieldType::valor, "R$ 1.234,56", QStringLiteral("R$ 1.234,56"));
    // Text that is no number shows as zero, but a blank value, near the end of the table, shows as
    // nothing at all.
    row("valor unreadable", FieldType::valor, "abc", QStringLiteral("R$ 0,00"));
    row("desconto", FieldType::desconto, "15", QStringLiteral("R$ 15,00"));
    row("taxa whole", FieldType::taxa, "10", "10%");
    // The decimal comma is kept as typed; only the percent sign is added, and not a second time
    // when it is already there.
    row("taxa comma", FieldType::taxa, "12,5", "12,5%");
    row("taxa with sign", FieldType::taxa, "15%", "15%");
    row("data iso", FieldType::data, "2024-03-05", "05/03/2024");
    // The time part is dropped. A date that is not in ISO form, as in the next row, passes through
    // unchanged.
    row("data iso time", FieldType::data, "2024-03-05T10:00:00", "05/03/2024");
    row("data day first unchanged", FieldType::data, "05/03/2024", "05/03/2024");
    row("booleano", FieldType::booleano, "true", "true");
    // Choices and relationships come out as stored: the list is not unpacked, and a linked record
    // shows its id, not its name.
    row("selecao multiple", FieldType::selecao, "[\"A\",\"B\"]", "[\"A\",\"B\"]");
    row("relacionamento", FieldType::relacionamento, "77", "77");
    row("texto trimmed", FieldType::texto, "  olá  ", QStringLiteral("olá"));
    row("numero", FieldType::numero, "12", "12");
    row("numerico", FieldType::numerico, "3,5", "3,5");
    row("telefone", FieldType::telefone, "(11) 9999-0000", "(11) 9999-0000");
    row("email", FieldType::email, "a@b.com", "a@b.com");
    row("endereco", FieldType::endereco, "Rua A, 1", "Rua A, 1");
    row("cpfCnpj", FieldType::cpfCnpj, "123.456.789-09", "123.456.789-09");
    row("hora", FieldType::hora, "07:30", "07:30");
    row("url", FieldType::url, "https://x.y", "https://x.y");
    row("empty valor", FieldType::valor, "   ", "");
    row("empty data", FieldType::data, "", "");
  }
  void formatFieldValue() {
    QFETCH(int, type);
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    const CustomFieldRow f = field(1, "Campo", FieldType(type));
    const FieldValueIndex i = index(5, "T", "entidade", {f}, {raw});
    QCOMPARE(MessageTemplateService::formatFieldValue(i, f), expected);
  }

  void whatsappNumber_data() {
    QTest::addColumn<QStringList>("phones");
    QTest::addColumn<QString>("expected");  // empty: none
    // Only digits count. 10 or 11 of them are read as area code plus number and get 55 in front,
    // so these 11 become 13.
    QTest::newRow("area code and number gain 55") << QStringList{"(11) 98765-4321"} << "5511987654321";
    QTest::newRow("landline of 10 digits") << QStringList{"11 3333-4444"} << "551133334444";
    QTest::newRow("country code kept") << QStringList{"+55 (11) 98765-4321"} << "5511987654321";
    // 12 digits already include the country code; adding 55 again would spoil the number.
    QTest::newRow("12 digits kept") << QStringList{"+55 11 3333-4444"} << "551133334444";
    // Nine digits are too few to hold an area code, so nothing is added and the number goes out as
    // typed.
    QTest::newRow("no area code as typed") << QStringList{"98765-4321"} << "987654321";
    // A phone field without any digit is passed over and the next one is used.
    QTest::newRow("empty first phone skipped") << QStringList{" - ", "(21) 2222-3333"} << "552122223333";
    QTest::newRow("no digits anywhere") << QStringList{"", "sem"} << "";
  }
  void whatsappNumber() {
    QFETCH(QStringList, phones);
    QFETCH(QString, expected);
    QList<CustomFieldRow> fields{field(1, "Nome", FieldType::texto)};
    QStringList values{"Ana"};
    for (int i = 0; i < phones.size(); ++i) {
      // Ids rise from 2 along with the values appended below, so each phone lands in its own slot
      // after Nome.
      fields << field(2 + i, QStringLiteral("Tel %1").arg(i), FieldType::telefone);
      values << phones.at(i);
    }
    const auto number = MessageTemplateService::whatsappNumberOf(index(1, "C", "entidade", fields, values));
    QCOMPARE(number.value_or(QString()), expected);
  }

  // Nothing in a stored value may add a recipient, a header or another host.
  void mailtoOnHostileInput_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "ana@exemplo.com.br" << true;
    QTest::newRow("blanks around") << "  ana@exemplo.com  " << true;
    QTest::newRow("bcc smuggled") << "a@b.com?bcc=x@y.z" << false;
    QTest::newRow("second recipient") << "a@b.com,x@y.z" << false;
    QTest::newRow("semicolon") << "a@b.com;x@y.z" << false;
    // A percent sign in the address is refused as it stands, since decoding the link later would
    // turn %0A into a line break.
    QTest::newRow("encoded newline") << "a@b.com%0Abcc:x@y.z" << false;
    QTest::newRow("raw newline") << "a@b.com\nbcc: x@y.z" << false;
    QTest::newRow("ampersand") << "a@b.com&body=x" << false;
    // Only a bare address is accepted, not the form with a display name.
    QTest::newRow("angle brackets") << "Ana <a@b.com>" << false;
    QTest::newRow("quote") << "\"a\"@b.com" << false;
    QTest::newRow("inner blank") << "a @b.com" << false;
    QTest::newRow("no at") << "ana.exemplo.com" << false;
    QTest::newRow("two ats") << "a@b@c.com" << false;
  }
  void mailtoOnHostileInput() {
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    const auto url = message_links::mailtoUrl(address, "Assunto", "Corpo");
    QCOMPARE(url.has_value(), accepted);
    // The refused rows end here, because there is no link to look into.
    if (!url) return;
    QCOMPARE(url->scheme(), QStringLiteral("mailto"));
    // The path must be the whole trimmed address and nothing more, so blanks around it are dropped
    // rather than encoded.
    QCOMPARE(url->path(), address.trimmed());
  }

  void linksEncodeEveryPart() {
    const QString body = QStringLiteral("Olá, João!\nTotal: R$ 1.234,56 & 10% + taxa #1 ?x=y");
    const auto mail = message_links::mailtoUrl("ana@b.com", QStringLiteral("Orçamento & cia"), body);
    QVERIFY(mail);
    const QByteArray encoded = mail->toEncoded();
    // Blanks must appear as %20 and the subject's own & as %26; left bare, that & would start
    // another query key.
    QVERIFY2(encoded.startsWith("mailto:ana@b.com?subject=Or%C3%A7amento%20%26%20cia&body="), encoded.constData());
    // 6 is the length of "&body=", so this takes everything after the marker to the end of the
    // link.
    const QByteArray query = encoded.mid(encoded.indexOf("&body=") + 6);
    // Exactly two query keys; the body's own & + # ? = and the newline are all escaped.
    QCOMPARE(encoded.count('&'), 1);
    // A bare + matters as well as the separators, because some readers of a query turn it into a
    // blank.
    QVERIFY(!query.contains('+') && !query.contains('#') && !query.contains('?') && !query.contains('=') &&
            !query.contains('\n') && !query.contains(' '));
    // Decoding must give back the exact body, which shows that the characters were escaped and not
    // dropped.
    QCOMPARE(QUrl::fromPercentEncoding(query), body);

    // The number carries a path on purpose: only its digits may reach the link, so the slashes and
    // dots vanish.
    const auto chat = message_links::whatsappUrl("wa.me", "+55 (11) 98765-4321/../x", body);
    QVERIFY(chat);
    QCOMPARE(chat->scheme(), QStringLiteral("https"));
    QCOMPARE(chat->host(), QStringLiteral("wa.me"));
    QCOMPARE(chat->path(), QStringLiteral("/5511987654321"));
    const QByteArray chatEncoded = chat->toEncoded();
    const QByteArray text = chatEncoded.mid(chatEncoded.indexOf("?text=") + 6);
    QVERIFY(!text.contains('&') && !text.contains('+') && !text.contains('#'));
    // The line break and the two bytes of ã must be in the text in percent form.
    QVERIFY(text.contains("%0A") && text.contains("%C3%A3"));
    QCOMPARE(QUrl::fromPercentEncoding(text), body);
    // Without a single digit there is nobody to address, so no link is made.
    QVERIFY(!message_links::whatsappUrl("wa.me", "sem número", body));
  }

  void docFieldsOncePerName() {
    // Relationships differ only by selection here: the multiple one is left out of the result and
    // the single one stays.
    CustomFieldRow multi = field(5, "Itens", FieldType::relacionamento);
    multi.selectionType = QStringLiteral("multipla");
    CustomFieldRow single = field(6, "Técnico", FieldType::relacionamento);
    single.selectionType = QStringLiteral("unica");
    // Names are compared trimmed and in any case, so 2 repeats 1 and the first is kept. Image,
    // unknown and stock fields drop out by type, and 7 because its name is blank, leaving 1, 6 and
    // 8.
    const QList<CustomFieldRow> in{field(1, " Total ", FieldType::valor), field(2, "total", FieldType::texto),
                                  field(3, "Foto", FieldType::imagem), field(4, "X", FieldType::desconhecido),
                                  field(9, "Peças", FieldType::estoque), multi, single, field(7, "  ", FieldType::texto), field(8, "Área", FieldType::texto)};
    QStringList names;
    for (const CustomFieldRow& f : MessageTemplateService::distinctUsableFields(in)) names << QString::number(f.id);
    QCOMPARE(names, (QStringList{"1", "6", "8"}));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(MessageTemplateTest)
#include "message_template_test.moc"
