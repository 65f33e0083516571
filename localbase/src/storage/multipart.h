#pragma once
// multipart/form-data bodies of uploads, read piece by piece as they arrive: each part's
// headers (name, file name, content type), then its bytes in as many pieces as the body
// came in, so a file part can go to disk without the body ever being whole in memory.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lb::storage {

struct PartHeader {
  std::string name;
  std::optional<std::string> filename;
  std::string contentType;
};

struct FormPart : PartHeader {
  std::string data;
};

// The boundary parameter of a multipart Content-Type, if it is one.
std::optional<std::string> multipartBoundary(std::string_view contentType);

class MultipartReader {
 public:
  // `onPart` gets each part's headers before any of its bytes; `onData` then gets its bytes.
  MultipartReader(std::string_view boundary, std::function<void(const PartHeader&)> onPart,
                  std::function<void(std::string_view)> onData);
  // The next piece of the body, of any size; ignored once the body was found malformed.
  void feed(std::string_view piece);
  // After the last piece: true when the body was well formed and closed.
  bool finish() const { return m_state == State::Done; }

 private:
  enum class State { Preamble, AfterDelimiter, Headers, Data, Done, Bad };
  bool step();  // one move on the kept bytes; false when more bytes are needed
  std::string m_delimiter;  // "--" + boundary
  std::string m_partEnd;    // "\r\n--" + boundary
  std::function<void(const PartHeader&)> m_onPart;
  std::function<void(std::string_view)> m_onData;
  State m_state = State::Preamble;
  std::string m_kept;        // bytes not yet consumed
  std::size_t m_scanned = 0;  // of m_kept, bytes already searched for the headers' end
};

// A whole body at once: every part with its bytes; nullopt when it is not a well-formed
// multipart body for `boundary`.
std::optional<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary);

}  // namespace lb::storage
