/*
 * Converts a picked file to PNG and stores PNG bytes under a public address. The upload labels its
 * bytes image/png without checking them, so a picked file goes through requireUploadPng first.
 */
#include "services/backend/public_image_upload.h"

#include <supabase/client.h>
#include <supabase/storage.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"
#include "utils/image_upload.h"

namespace brivanta {

QByteArray requireUploadPng(const QByteArray& picked) {
  auto png = toUploadPng(picked);
  if (!png) throw AppError(AppError::Kind::InvalidInput, QStringLiteral("O arquivo escolhido não é uma imagem."));
  return *png;
}

QCoro::Task<QString> uploadPublicPng(supabase::Client* client, QString bucket, QString path, QByteArray png) {
  supabase::UploadOptions options;
  options.contentType = QStringLiteral("image/png");
  options.cacheControl = QStringLiteral("3600");
  // Storing at the same path replaces the picture under an unchanged address.
  options.upsert = true;
  const supabase::StorageBucket store = client->storage().from(bucket);
  auto upload = store.upload(path, png, options);
  co_await backend::call(std::move(upload));
  co_return store.getPublicUrl(path);
}

}  // namespace brivanta
