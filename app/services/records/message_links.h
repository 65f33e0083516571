#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The links a filled message leaves the application by. Every part is percent-encoded as
// UTF-8, so nothing in a stored value can add a recipient, a header or a path.
namespace brivanta::message_links {

// The stored e-mail value when it is one plain address ("name@host"), trimmed; none when it
// holds blanks, control characters or any of ?&,;<>%" (which would add recipients or
// headers to a mailto link), or lacks the "@".
std::optional<QString> plainEmailAddress(const QString& stored);

// "https://<host>/<digits>?text=<encoded text>"; none when the number has no digit.
std::optional<QUrl> whatsappUrl(const QString& host, const QString& number, const QString& text);
// "mailto:<address>?subject=<encoded>&body=<encoded>"; none when the address is not plain.
std::optional<QUrl> mailtoUrl(const QString& address, const QString& subject, const QString& body);

}  // namespace brivanta::message_links
