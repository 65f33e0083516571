#include "multipart.h"

#include "util.h"

namespace lb::storage {

namespace {
// Value of `key` in a header parameter list such as `form-data; name="a"; filename="b"`.
std::optional<std::string> headerParam(std::string_view header, std::string_view key) {
  std::size_t pos = 0;
  while ((pos = header.find(';', pos)) != std::string_view::npos) {
    ++pos;
    while (pos < header.size() && header[pos] == ' ') ++pos;
    std::size_t eq = header.find('=', pos);
    if (eq == std::string_view::npos) return std::nullopt;
    if (toLower(trim(header.substr(pos, eq - pos))) != key) continue;
    std::size_t v = eq + 1;
    if (v < header.size() && header[v] == '"') {
      std::string out;
      for (std::size_t i = v + 1; i < header.size(); ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) {
          out.push_back(header[++i]);
        } else if (header[i] == '"') {
          return out;
        } else {
          out.push_back(header[i]);
        }
      }
      return std::nullopt;
    }
    std::size_t end = header.find(';', v);
    return trim(header.substr(v, end == std::string_view::npos ? std::string_view::npos : end - v));
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
  std::string lower = toLower(contentType);
  if (lower.rfind("multipart/form-data", 0) != 0) return std::nullopt;
  auto b = headerParam(contentType, "boundary");
  if (!b || b->empty() || b->size() > 200) return std::nullopt;
  return b;
}

std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  std::vector<FormPart> parts;
  std::size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  pos += delimiter.size();
  while (true) {
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    std::size_t headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string_view::npos) return std::nullopt;
    FormPart part;
    std::string_view headers = body.substr(pos, headersEnd - pos);
    std::size_t lineStart = 0;
    bool disposition = false;
    while (lineStart <= headers.size()) {
      std::size_t lineEnd = headers.find("\r\n", lineStart);
      if (lineEnd == std::string_view::npos) lineEnd = headers.size();
      std::string_view line = headers.substr(lineStart, lineEnd - lineStart);
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string name = toLower(trim(line.substr(0, colon)));
        std::string_view value = line.substr(colon + 1);
        if (name == "content-disposition") {
          disposition = true;
          part.name = headerParam(value, "name").value_or("");
          part.filename = headerParam(value, "filename");
        } else if (name == "content-type") {
          part.contentType = trim(value);
        }
      }
      lineStart = lineEnd + 2;
    }
    if (!disposition) return std::nullopt;
    std::size_t dataStart = headersEnd + 4;
    std::size_t next = body.find("\r\n" + delimiter, dataStart);
    if (next == std::string_view::npos) return std::nullopt;
    part.data = body.substr(dataStart, next - dataStart);
    parts.push_back(std::move(part));
    pos = next + 2 + delimiter.size();
  }
}

}  // namespace lb::storage
