#pragma once

#include <QString>

#include <stdexcept>

namespace brivanta {

// A stored value that does not have the shape a model expects (a text where a number
// belongs, a required key missing). Thrown by the fromJson readers; callers decide whether a
// bad row fails the whole read.
class ModelError : public std::runtime_error {
 public:
  explicit ModelError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

 private:
  QString m_message;
};

}  // namespace brivanta
