#include "plugins/app_links_plugin.h"

#include <QUrl>

#include "engine/native_channels.h"

namespace brivanta::host {

AppLinksPlugin::AppLinksPlugin(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}

QString AppLinksPlugin::Channel() const { return QString::fromLatin1(engine::channels::kAppLinks); }

std::optional<QString> AppLinksPlugin::InitialLink(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    const QString text = QString::fromStdString(argument);
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() &&
        url.scheme().compare(QLatin1String(engine::channels::kAppLinkScheme), Qt::CaseInsensitive) == 0)
      return text;
  }
  return std::nullopt;
}

void AppLinksPlugin::HandleMethodCall(const QString& method, const QJsonValue&, MethodResult result) {
  if (method == QLatin1String("getInitialLink")) {
    const auto link = InitialLink(m_arguments);
    result.Success(link ? QJsonValue(*link) : QJsonValue());
    return;
  }
  UnknownMethod(method, result);
}

}  // namespace brivanta::host
