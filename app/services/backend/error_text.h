#pragma once

#include <QString>

#include <exception>

namespace brivanta {

// A failure in the user's words: Portuguese, without the backend's internal code. A screen puts
// its own "Erro ao …: " before it. Whatever was thrown is read as the AppError the services
// would have made of it, so a screen never needs the backend client's error type.
QString errorText(std::exception_ptr error);
QString errorText(const std::exception& error);

}  // namespace brivanta
