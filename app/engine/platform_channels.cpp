#include "engine/platform_channels.h"

namespace brivanta::engine {

PlatformChannels& PlatformChannels::instance() {
  static PlatformChannels channels;
  return channels;
}

void PlatformChannels::setHandler(const QString& channel, Handler handler) {
  if (handler)
    m_handlers.insert(channel, std::move(handler));
  else
    m_handlers.remove(channel);
}

void PlatformChannels::removeHandler(const QString& channel) { m_handlers.remove(channel); }

bool PlatformChannels::has(const QString& channel) const { return m_handlers.contains(channel); }

void PlatformChannels::clear() { m_handlers.clear(); }

QJsonValue PlatformChannels::invoke(const QString& channel, const QString& method,
                                    const QJsonValue& args) const {
  const auto it = m_handlers.constFind(channel);
  if (it == m_handlers.constEnd())
    throw CallError{QStringLiteral("Nenhum serviço registrado para o canal %1").arg(channel)};
  return (*it)(method, args);
}

}  // namespace brivanta::engine
