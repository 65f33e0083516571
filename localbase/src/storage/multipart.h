#pragma once
// multipart/form-data bodies of uploads: the parts with their name, file name, content
// type and bytes (views into the request body).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lb::storage {

struct FormPart {
  std::string name;
  std::optional<std::string> filename;
  std::string contentType;
  std::string_view data;
};

// The boundary parameter of a multipart Content-Type, if it is one.
std::optional<std::string> multipartBoundary(std::string_view contentType);

// Splits `body`; nullopt when it is not a well-formed multipart body for `boundary`.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace lb::storage
