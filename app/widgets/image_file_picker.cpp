/*
 * Asks the host's file chooser for one image, offering a single group of six extensions, and hands
 * its optional path on unchanged. The group matches by extension and says nothing about a file's
 * content.
 */
#include "widgets/image_file_picker.h"

#include "engine/native_services.h"

namespace brivanta::widgets {

QCoro::Task<std::optional<QString>> pickImageFile() {
  engine::channels::FileTypeGroup images;
  images.label = QStringLiteral("Imagens");
  images.extensions = QStringList{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")};
  QList<engine::channels::FileTypeGroup> groups{images};
  co_return co_await engine::FileSelector::openFile(groups, QStringLiteral("Escolha uma imagem"));
}

}  // namespace brivanta::widgets
