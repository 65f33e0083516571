#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <optional>

namespace supabase {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// Per-call settings every request of the client accepts.
struct CallOptions {
  // Negative: the client's default (ClientOptions::timeout); zero: no time-out.
  std::chrono::milliseconds timeout{-1};
  // When this object is destroyed while the request runs, the request is aborted and the
  // awaiting call throws BackendError::cancelled(). Typically the screen that asked.
  QObject* context = nullptr;
};

// How a request is authorised.
enum class AuthMode {
  Session,  // the signed-in user's access token (refreshed first when close to expiry), else the key
  ApiKey,   // the publishable key only (sign-in, sign-up, token refresh...)
  Explicit  // the token given in HttpRequest::bearer
};

// One HTTP exchange with the backend, before the client adds `apikey` and `Authorization`.
struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HeaderList headers;
  QByteArray body;
  AuthMode auth = AuthMode::Session;
  QString bearer;  // with AuthMode::Explicit

  QByteArray header(const QByteArray& name) const;
  void setHeader(const QByteArray& name, const QByteArray& value);
};

struct HttpResponse {
  int status = 0;
  HeaderList headers;
  QByteArray body;

  QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
  bool ok() const { return status >= 200 && status < 300; }
};

}  // namespace supabase
