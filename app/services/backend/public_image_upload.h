#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace supabase {
class Client;
}

namespace brivanta {

// A picked file as the PNG the app stores (decoded, at most 1024 px on its long side);
// AppError InvalidInput when the bytes are not an image.
QByteArray requireUploadPng(const QByteArray& picked);

// Stores a PNG in a public bucket (upsert, cache 3600 s, image/png) and gives its public address.
QCoro::Task<QString> uploadPublicPng(supabase::Client* client, QString bucket, QString path, QByteArray png);

}  // namespace brivanta
