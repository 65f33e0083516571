/*
 * Splits a multipart/form-data body into parts while it arrives, without needing it whole. feed()
 * appends each piece to m_kept and runs step() until that returns false; a step either consumes
 * bytes and moves to the next state or waits for more. The states go from Preamble through
 * AfterDelimiter, Headers and Data, then back to AfterDelimiter for each further part, and end in
 * Done or Bad. A part's headers reach onPart before its bytes reach onData. finish() has a meaning
 * only after the last feed(); parseMultipart() wraps the whole sequence for a body already in
 * memory.
 */
#include "multipart.h"

#include "util.h"

namespace lb::storage {

namespace {
// A part's header block bigger than this is not a form a client sends.
constexpr std::size_t kMaxPartHeaderBytes = 16 * 1024;

// Value of `key` in a header parameter list such as `form-data; name="a"; filename="b"`.
std::optional<std::string> headerParam(std::string_view header, std::string_view key) {
  std::size_t pos = 0;
  while ((pos = header.find(';', pos)) != std::string_view::npos) {
    ++pos;
    while (pos < header.size() && header[pos] == ' ') ++pos;
    std::size_t eq = header.find('=', pos);
    if (eq == std::string_view::npos) return std::nullopt;
    // On another key, pos still points at this parameter's start, so the next search for ';' goes
    // on to the one after it.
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

// A part's header lines; nullopt without a Content-Disposition.
std::optional<PartHeader> partHeader(std::string_view headers) {
  PartHeader part;
  bool disposition = false;
  std::size_t lineStart = 0;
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
    // After the last line this lands at size + 2, past the loop's bound, so the loop ends even
    // though no line break closes the block.
    lineStart = lineEnd + 2;
  }
  if (!disposition) return std::nullopt;
  return part;
}
}  // namespace

std::optional<std::string> multipartBoundary(std::string_view contentType) {
  std::string lower = toLower(contentType);
  if (lower.rfind("multipart/form-data", 0) != 0) return std::nullopt;
  // Read from the original text, not the lowered copy, because the boundary must match the body
  // byte for byte.
  auto b = headerParam(contentType, "boundary");
  if (!b || b->empty() || b->size() > 200) return std::nullopt;
  return b;
}

// m_partEnd is built from m_delimiter, so m_delimiter has to stay declared first in the class:
// members are initialised in declaration order.
MultipartReader::MultipartReader(std::string_view boundary, std::function<void(const PartHeader&)> onPart,
                                 std::function<void(std::string_view)> onData)
    : m_delimiter("--" + std::string(boundary)),
      m_partEnd("\r\n" + m_delimiter),
      m_onPart(std::move(onPart)),
      m_onData(std::move(onData)) {}

void MultipartReader::feed(std::string_view piece) {
  if (m_state == State::Done || m_state == State::Bad) return;
  m_kept.append(piece);
  while (step()) {
  }
}

bool MultipartReader::step() {
  switch (m_state) {
    case State::Preamble: {
      // Anything before the first delimiter is skipped.
      const std::size_t at = m_kept.find(m_delimiter);
      if (at == std::string::npos) {
        // A delimiter may be split across two pieces, so its longest possible start is kept. For
        // boundary "X" the delimiter is "--X" and the last 2 bytes stay.
        if (m_kept.size() >= m_delimiter.size()) m_kept.erase(0, m_kept.size() - (m_delimiter.size() - 1));
        return false;
      }
      m_kept.erase(0, at + m_delimiter.size());
      m_state = State::AfterDelimiter;
      return true;
    }
    case State::AfterDelimiter: {
      if (m_kept.size() < 2) return false;
      if (m_kept.compare(0, 2, "--") == 0) {
        m_state = State::Done;  // the closing delimiter: what follows is not read
        m_kept.clear();
        return false;
      }
      if (m_kept.compare(0, 2, "\r\n") != 0) {
        m_state = State::Bad;
        return false;
      }
      m_kept.erase(0, 2);
      m_scanned = 0;
      m_state = State::Headers;
      return true;
    }
    case State::Headers: {
      const std::size_t end = m_kept.find("\r\n\r\n", m_scanned);
      if (end == std::string::npos) {
        if (m_kept.size() > kMaxPartHeaderBytes) m_state = State::Bad;
        // The last 3 bytes may be the start of the closing "\r\n\r\n", so they are searched again:
        // with 1000 bytes kept, the next search starts at 997.
        m_scanned = m_kept.size() < 3 ? 0 : m_kept.size() - 3;
        return false;
      }
      auto header = partHeader(std::string_view(m_kept).substr(0, end));
      if (!header) {
        m_state = State::Bad;
        return false;
      }
      m_kept.erase(0, end + 4);
      m_onPart(*header);
      m_state = State::Data;
      return true;
    }
    case State::Data: {
      const std::size_t at = m_kept.find(m_partEnd);
      if (at == std::string::npos) {
        // All but what could be the start of the part's end goes out now.
        if (m_kept.size() >= m_partEnd.size()) {
          // With "\r\n--X" as the part's end, 5 bytes, and 12 bytes kept, 8 go out and 4 stay
          // until the next piece settles what they are.
          const std::size_t out = m_kept.size() - (m_partEnd.size() - 1);
          m_onData(std::string_view(m_kept).substr(0, out));
          m_kept.erase(0, out);
        }
        return false;
      }
      if (at > 0) m_onData(std::string_view(m_kept).substr(0, at));
      m_kept.erase(0, at + m_partEnd.size());
      m_state = State::AfterDelimiter;
      return true;
    }
    case State::Done:
    case State::Bad:
      return false;
  }
  return false;
}

std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary) {
  std::vector<FormPart> parts;
  // parts.back() is valid in the second callback because a part's headers come first and push its
  // entry.
  MultipartReader reader(
      boundary, [&](const PartHeader& h) { parts.push_back({h, {}}); },
      [&](std::string_view bytes) { parts.back().data.append(bytes); });
  reader.feed(body);
  if (!reader.finish()) return std::nullopt;
  return parts;
}

}  // namespace lb::storage
