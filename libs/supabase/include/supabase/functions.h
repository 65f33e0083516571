#pragma once

#include "supabase/http.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QString>

namespace supabase {

class Client;

struct FunctionResponse {
  int status = 0;
  HeaderList headers;
  QByteArray body;
  // The body decoded by Content-Type: JSON as its value, anything else as text.
  QJsonValue data() const;
};

// Server functions: `client.functions().invoke("support-desk", body)`.
class Functions {
 public:
  explicit Functions(Client* client) : m_client(client) {}

  // POSTs the body (an object/array as JSON, a string as text/plain, undefined/null as no
  // body) with the user's access token. A non-2xx answer throws BackendError with the
  // function's {code|error, message} when it sent one.
  QCoro::Task<QJsonValue> invoke(const QString& name, const QJsonValue& body = QJsonValue(),
                                 const QHash<QByteArray, QByteArray>& headers = {}, CallOptions call = {}) const;
  // The same, giving the raw answer; method defaults to POST.
  QCoro::Task<FunctionResponse> invokeRaw(const QString& name, const QJsonValue& body = QJsonValue(),
                                          const QHash<QByteArray, QByteArray>& headers = {}, CallOptions call = {},
                                          const QByteArray& method = "POST") const;

 private:
  Client* m_client;
};

}  // namespace supabase
