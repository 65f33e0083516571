#pragma once

#include <QByteArray>

#include <optional>

namespace brivanta {

// The longest side a picked avatar or logo keeps.
inline constexpr int kUploadImageMaxSide = 1024;

// Decodes a picked file and gives a real PNG of at most kUploadImageMaxSide on its long side;
// nothing when the bytes are not an image Qt can read.
std::optional<QByteArray> toUploadPng(const QByteArray& bytes);

}  // namespace brivanta
