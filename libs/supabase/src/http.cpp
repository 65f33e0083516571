/*
 * Header lookup and replacement for requests and responses, with names compared without regard to
 * case and a missing header read as empty.
 */
#include "supabase/http.h"

namespace supabase {

namespace {
QByteArray find(const HeaderList& headers, const QByteArray& name) {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}
}  // namespace

QByteArray HttpRequest::header(const QByteArray& name) const { return find(headers, name); }

// Overwrites the first match in place, so defaults set early can be overridden later without
// sending the header twice.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& [key, v] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) {
      v = value;
      return;
    }
  }
  headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray& name) const { return find(headers, name); }

}  // namespace supabase
