#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace brivanta {

// The longest side a picked avatar or logo keeps.
inline constexpr int kUploadImageMaxSide = 1024;

// Decodes image bytes as a viewer shows them: the EXIF orientation a camera wrote is applied
// to the pixels (QImage::loadFromData ignores it). Null when the bytes are no image Qt reads.
QImage readImageUpright(const QByteArray& bytes, const char* format = nullptr);

// Decodes a picked file and gives a real PNG of at most kUploadImageMaxSide on its long side;
// nothing when the bytes are not an image Qt can read.
std::optional<QByteArray> toUploadPng(const QByteArray& bytes);

}  // namespace brivanta
