/*
 * Builds WhatsApp and mailto links from stored contact values and message text. Each builder
 * checks its target, assembles an already encoded URL and lets QUrl parse it strictly, giving an
 * empty optional when any step fails.
 */
#include "services/records/message_links.h"

#include <QRegularExpression>

namespace brivanta::message_links {

namespace {
QByteArray encode(const QString& text) { return QUrl::toPercentEncoding(text); }
}  // namespace

std::optional<QString> plainEmailAddress(const QString& stored) {
  const QString address = stored.trimmed();
  if (address.isEmpty()) return std::nullopt;
  static const QString kForbidden = QStringLiteral("?&,;<>%\"");
  // Checking the format category also rejects invisible characters such as a zero-width space.
  for (const QChar c : address) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        kForbidden.contains(c))
      return std::nullopt;
  }
  // The "@" must be single, with text on both sides: "@b" has it at 0, "a@" at the last position,
  // "a@b@c" at two places, and all three are refused.
  const qsizetype at = address.indexOf(u'@');
  if (at < 1 || at != address.lastIndexOf(u'@') || at == address.size() - 1) return std::nullopt;
  return address;
}

std::optional<QUrl> whatsappUrl(const QString& host, const QString& number, const QString& text) {
  QString digits;
  for (const QChar c : number)
    if (c >= u'0' && c <= u'9') digits.append(c);
  if (digits.isEmpty() || host.isEmpty()) return std::nullopt;
  const QByteArray encoded = "https://" + QUrl::toAce(host) + '/' + digits.toLatin1() + "?text=" + encode(text);
  const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != u"https") return std::nullopt;
  return url;
}

std::optional<QUrl> mailtoUrl(const QString& address, const QString& subject, const QString& body) {
  const std::optional<QString> plain = plainEmailAddress(address);
  if (!plain) return std::nullopt;
  const QByteArray encoded =
      "mailto:" + QUrl::toPercentEncoding(*plain, "@") + "?subject=" + encode(subject) + "&body=" + encode(body);
  const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

}  // namespace brivanta::message_links
