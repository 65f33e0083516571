/*
 * Inserts a fixed set of starter message templates for a workspace as one array of rows. Nothing
 * here looks for existing rows, so each call sends the whole set again.
 */
#include "services/message_template_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/service_errors.h"

namespace brivanta {

MessageTemplateService::MessageTemplateService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<void> MessageTemplateService::seedDefaultTemplates(QString workspaceId) {
  struct Seed {
    const char* name;
    const char* channel;
    const char* body;
  };
  // The {{...}} placeholders are stored as written; this code fills none of them in.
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
  QJsonArray rows;
  // The literals are UTF-8 bytes, accents included, so fromUtf8 is needed: read as Latin-1, "Olá"
  // would come out garbled.
  for (const Seed& s : kSeeds)
    rows.append(QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                            {QStringLiteral("name"), QString::fromUtf8(s.name)},
                            {QStringLiteral("channel"), QString::fromUtf8(s.channel)},
                            {QStringLiteral("body"), QString::fromUtf8(s.body)}});
  // requireClient sits inside the try so that its exception passes through toAppError like one
  // from the insert.
  try {
    supabase::Client* client = requireClient(m_client);
    co_await client->from(QStringLiteral("message_templates")).insert(rows).execute();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

}  // namespace brivanta
