/*
 * Stores message templates per workspace and fills their {{...}} placeholders from a record. For
 * filling, loadIndexForInstance turns a record id into a FieldValueIndex, the caller places it in
 * a context, and resolve replaces each placeholder through resolveToken and formatFieldValue.
 * Resolving sends no requests, so whatever the text may quote has to be loaded beforehand. The
 * field list offered for placeholders is matched the same way as the lookup: by trimmed,
 * lower-cased name.
 */
#include "services/records/message_template_service.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <supabase/client.h>

#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "utils/money.h"
#include "utils/money_ops.h"

namespace brivanta {

namespace {

const QString kTable = QStringLiteral("message_templates");

const QRegularExpression& varPattern() {
  // The lazy group leaves trailing blanks to the \s* after it, so "{{ cliente.nome }}" captures
  // "cliente.nome". A name cannot contain "}", and "{{}}" does not match at all.
  static const QRegularExpression pattern(QStringLiteral("\\{\\{\\s*([^}]+?)\\s*\\}\\}"));
  return pattern;
}

const QRegularExpression& nonDigits() {
  static const QRegularExpression pattern(QStringLiteral("\\D"));
  return pattern;
}

bool isDocument(const FieldValueIndex& index) { return index.entity().isDocument(); }

// A client's name is by convention its first stored value. None is returned when that is empty,
// which leaves the placeholder visible in the message.
std::optional<QString> clientName(const FieldValueIndex& client) {
  const QStringList& values = client.instance().fieldValues;
  if (values.isEmpty() || values.first().isEmpty()) return std::nullopt;
  return values.first();
}

}  // namespace

MessageTemplateService::MessageTemplateService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<QList<MessageTemplateRow>> MessageTemplateService::getTemplates(QString workspaceId) {
  QList<MessageTemplateRow> out;
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kTable)
                     .select()
                     .eq(QStringLiteral("workspace_id"), workspaceId)
                     .order(QStringLiteral("name"), supabase::Descending, supabase::NullsLast);
  const QJsonValue rows = co_await backend::execute(std::move(request));
  backend::parse([&] {
    for (const QJsonValue& row : rows.toArray()) out.append(MessageTemplateRow::fromJson(row.toObject()));
  });
  co_return out;
}

// Gives an empty optional when the record is gone or came back without its type, since values
// cannot be placed without the type's fields.
QCoro::Task<std::optional<FieldValueIndex>> MessageTemplateService::loadIndexForInstance(qint64 recordId) {
  // The client outlives this service, which may go with its screen during the first read.
  const QPointer<supabase::Client> guardedClient = m_client;
  RecordsGateway records(requireClient(guardedClient));
  std::optional<EntityInstanceRow> instance = co_await records.recordWithTypeAndFields(recordId);
  if (!instance || !instance->customEntity) co_return std::nullopt;
  // The client is required again because it may have been destroyed while the record was being
  // read; a raw pointer taken before the await could dangle.
  supabase::Client* client = requireClient(guardedClient);
  // The type is copied out before the record that contains it is moved on the next line.
  CustomEntityRow entity = *instance->customEntity;
  auto record = std::move(*instance);
  co_return co_await FieldValueIndex::load(*client, std::move(entity), std::move(record));
}

// An id below 1 marks a template that has not been stored yet and leads to an insert; any other id
// updates that row. `createKey` matters only for the insert, where it ties retries to the same
// row. Both paths return the template as stored.
QCoro::Task<MessageTemplateRow> MessageTemplateService::saveTemplate(MessageTemplateRow tpl, QString createKey) {
  QJsonValue row;
  supabase::Client* client = requireClient(m_client);
  if (tpl.id < 1) {
    const QJsonObject values = tpl.toInsertJson();
    row = co_await backend::insertOneOnce(client, kTable, values, createKey, QStringLiteral("*"));
  } else {
    const QJsonObject values = tpl.toUpdateJson();
    auto request = client->from(kTable).update(values).eq(QStringLiteral("id"), tpl.id).select();
    row = co_await backend::single(std::move(request));
  }
  co_return backend::parse([&] { return MessageTemplateRow::fromJson(row.toObject()); });
}

QCoro::Task<void> MessageTemplateService::deleteTemplate(qint64 templateId) {
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kTable).remove().eq(QStringLiteral("id"), templateId);
  co_await backend::execute(std::move(request));
}

QCoro::Task<QList<CustomFieldRow>> MessageTemplateService::getDocumentFields(QString workspaceId) {
  QList<CustomFieldRow> fields;
  RecordsGateway gateway(requireClient(m_client));
  const QList<CustomEntityRow> types = co_await gateway.documentTypesWithFields(std::move(workspaceId));
  for (const CustomEntityRow& type : types) fields << type.customFields;
  // Different document types often share field names, so the fields of all types are merged and
  // each name is offered once.
  co_return distinctUsableFields(fields);
}

bool MessageTemplateService::isUsableField(const CustomFieldRow& field) {
  if (field.name.trimmed().isEmpty()) return false;
  // Kinds with no text of their own to quote: images, stock and names this version does not know.
  if (field.type == FieldType::imagem || field.type == FieldType::estoque ||
      field.type == FieldType::desconhecido) return false;
  // A multiple relationship is left out because it has no single text to quote.
  if (field.type == FieldType::relacionamento && field.isMultiple()) return false;
  return true;
}

// Keeps the first usable field for each name and sorts the result by that lower-cased name. Of "
// Valor" and "valor", both usable, only the first survives, with its own spelling.
QList<CustomFieldRow> MessageTemplateService::distinctUsableFields(const QList<CustomFieldRow>& fields) {
  QSet<QString> taken;
  QList<QPair<QString, CustomFieldRow>> kept;
  for (const CustomFieldRow& f : fields) {
    const QString key = f.name.trimmed().toLower();
    if (key.isEmpty() || taken.contains(key) || !isUsableField(f)) continue;
    // The name is claimed only after the field has passed the usability check, so an image field
    // called "Foto" does not block a later text field called "foto".
    taken.insert(key);
    kept.append({key, f});
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QList<CustomFieldRow> out;
  for (const auto& [key, f] : kept) out.append(f);
  return out;
}

// The placeholders in these bodies are stored unresolved and must be names that resolveToken
// knows, or they will show up literally in messages.
QCoro::Task<void> MessageTemplateService::seedDefaultTemplates(QString workspaceId) {
  struct Seed {
    const char* name;
    const char* channel;
    const char* body;
  };
  static constexpr Seed kSeeds[] = {
      {"Lembrete de atendimento", "whatsapp",
       "Olá {{cliente.nome}}! Passando para lembrar do seu atendimento. Qualquer dúvida, é só chamar por aqui. "
       "\xF0\x9F\x98\x8A"},
      {"Envio de documento", "ambos",
       "Olá {{cliente.nome}}, segue o documento {{documento.numero}} no valor de {{documento.total}}. Qualquer "
       "dúvida, estou à disposição!"},
      {"Agradecimento", "whatsapp",
       "Olá {{cliente.nome}}, muito obrigado(a) pela confiança! Foi um prazer atender você. Até a próxima!"},
  };
  // All the rows go out in a single insert, so the defaults are created by one request.
  QJsonArray rows;
  for (const Seed& s : kSeeds)
    rows.append(QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                            {QStringLiteral("name"), QString::fromUtf8(s.name)},
                            {QStringLiteral("channel"), QString::fromUtf8(s.channel)},
                            {QStringLiteral("body"), QString::fromUtf8(s.body)}});
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(kTable).insert(rows);
  co_await backend::execute(std::move(request));
}

// --- resolution ----------------------------------------------------------------------------

QString MessageTemplateService::resolve(const QString& text, const MessageResolveContext& context) {
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  for (auto it = varPattern().globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out.append(QStringView(text).mid(last, m.capturedStart() - last));
    const std::optional<QString> value = resolveToken(m.captured(1).trimmed(), context);
    // An empty value and no value differ: a known field that is blank removes the placeholder,
    // while an unknown token is kept as written.
    if (value)
      out.append(*value);
    else
      out.append(m.capturedView());
    last = m.capturedEnd();
  }
  out.append(QStringView(text).mid(last));
  return out;
}

// Fixed names are tried first, then the "prefix:field name" form. Both ignore case. No value means
// that the token is unknown or does not apply to this record, for example a documento token on a
// record whose type is not a document.
std::optional<QString> MessageTemplateService::resolveToken(const QString& token, const MessageResolveContext& context) {
  if (!context.index) return std::nullopt;
  const FieldValueIndex& index = *context.index;
  // Without a separate client index, the record itself answers the cliente tokens.
  const FieldValueIndex& client = context.clientIndex ? *context.clientIndex : index;
  const QString lower = token.toLower();
  if (lower == u"hoje") return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  if (lower == u"cliente.nome") return clientName(client);
  if (lower == u"documento.nome") {
    if (!isDocument(index)) return std::nullopt;
    return index.entity().name;
  }
  if (lower == u"documento.numero") {
    if (!isDocument(index) || !index.instance().documentNumber) return std::nullopt;
    return QString::number(*index.instance().documentNumber);
  }
  if (lower == u"documento.total") {
    if (!isDocument(index)) return std::nullopt;
    return money::formatMoney(index.documentTotalCents());
  }
  // Only the first colon separates, so a field name may contain others: "campo:Prazo: dias" looks
  // up "Prazo: dias". A missing colon gives -1 and a leading one 0, and both are refused.
  const qsizetype colon = token.indexOf(u':');
  if (colon < 1) return std::nullopt;
  const QString prefix = token.left(colon).trimmed().toLower();
  const QString name = token.mid(colon + 1).trimmed();
  // The pointer stays null for an unknown prefix, and for "documento" on a record that is not a
  // document.
  const FieldValueIndex* record = nullptr;
  if (prefix == u"campo")
    record = &index;
  else if (prefix == u"cliente")
    record = &client;
  else if (prefix == u"documento" && isDocument(index))
    record = &index;
  if (!record) return std::nullopt;
  const std::optional<CustomFieldRow> field = record->fieldByName(name);
  if (!field) return std::nullopt;
  return formatFieldValue(*record, *field);
}

// Turns the stored text into what a reader should see, according to the format of the field's
// kind. Blank values give an empty string, and formats without a branch here return the trimmed
// text unchanged.
QString MessageTemplateService::formatFieldValue(const FieldValueIndex& index, const CustomFieldRow& field) {
  const QString raw = index.rawValue(field).trimmed();
  if (raw.isEmpty()) return QString();
  const ValueFormat format = fieldKind(field.type).format;
  if (format == ValueFormat::money) return money::formatMoney(money::readStoredCents(raw));
  if (format == ValueFormat::discount || format == ValueFormat::surcharge) {
    // An adjustment is stored either as a percentage or as an amount, and the parsed result says
    // which, so one field kind can print in two ways.
    const money::Adjustment a =
        format == ValueFormat::surcharge ? money::readSurchargeText(raw) : money::readDiscountText(raw);
    return a.isPercent ? money::formatPercent(a.percent, 4) : a.amount.format();
  }
  if (format == ValueFormat::date) {
    // "2024-03-05" comes out as "05/03/2024". Text that reads neither as a date nor as a timestamp
    // is shown as stored instead of being dropped.
    QDate date = QDate::fromString(raw, Qt::ISODate);
    if (!date.isValid()) {
      const QDateTime stamp = QDateTime::fromString(raw, Qt::ISODateWithMs);
      if (stamp.isValid()) date = stamp.date();
    }
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : raw;
  }
  return raw;
}

// Uses the first phone field, in the type's field order, that contains a digit; blank ones are
// passed over.
std::optional<QString> MessageTemplateService::whatsappNumberOf(const FieldValueIndex& client) {
  for (const CustomFieldRow& field : client.entity().customFields) {
    if (field.type != FieldType::telefone) continue;
    QString digits = client.rawValue(field);
    digits.remove(nonDigits());
    if (digits.isEmpty()) continue;
    // Numbers of 10 or 11 digits get "55" in front: "(11) 98765-4321" has 11 digits and becomes
    // "5511987654321". Any other length is returned as it is, so a number already stored with 13
    // digits is not prefixed twice.
    if (digits.size() == 10 || digits.size() == 11) return QStringLiteral("55") + digits;
    return digits;
  }
  return std::nullopt;
}

}  // namespace brivanta
