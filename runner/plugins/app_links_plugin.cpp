/*
 * Passes links of the application's own scheme on to the application. Deliver puts links from
 * later starts into a queue shared by the whole process, and Answer pairs the oldest one with a
 * waiting nextLink call. Either side may come first, so Deliver and HandleMethodCall both record
 * their half and then call Answer.
 */
#include "plugins/app_links_plugin.h"

#include <QUrl>

#include <utility>

#include "engine/native_channels.h"

namespace brivanta::host {

namespace {
// The plugin of the window, and the links handed over that it has not passed on yet.
AppLinksPlugin* g_current = nullptr;
std::deque<QString>& pendingLinks() {
  static std::deque<QString> links;
  return links;
}
}  // namespace

AppLinksPlugin::AppLinksPlugin(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {
  g_current = this;
}

// Clears the pointer only while it still names this plugin, so destroying an older plugin does not
// cut off a newer one.
AppLinksPlugin::~AppLinksPlugin() {
  if (g_current == this) g_current = nullptr;
}

void AppLinksPlugin::Deliver(const QString& link) {
  if (!InitialLink({link.toStdString()})) return;
  pendingLinks().push_back(link);
  if (g_current) g_current->Answer();
}

void AppLinksPlugin::Answer() {
  if (!m_waiting || pendingLinks().empty()) return;
  const QString link = pendingLinks().front();
  // The link and the waiting call are both taken out before the answer runs, so a nextLink made
  // from within it finds consistent state.
  pendingLinks().pop_front();
  std::exchange(m_waiting, std::nullopt)->Success(link);
}

QString AppLinksPlugin::Channel() const { return QString::fromLatin1(engine::channels::kAppLinks); }

std::optional<QString> AppLinksPlugin::InitialLink(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    const QString text = QString::fromStdString(argument);
    // Strict parsing rejects malformed text instead of repairing it.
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
  if (method == QLatin1String("nextLink")) {
    // One call waits at a time: an earlier one still waiting is answered with nothing.
    if (m_waiting) std::exchange(m_waiting, std::nullopt)->Success(QJsonValue());
    m_waiting = std::move(result);
    Answer();
    return;
  }
  UnknownMethod(method, result);
}

}  // namespace brivanta::host
