#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

namespace brivanta {

// A failure of the credential store; the text never holds a stored value.
class SecureStoreError : public std::runtime_error {
 public:
  explicit SecureStoreError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
  const QString& message() const { return m_message; }

 private:
  QString m_message;
};

// The operating system's credential store, one text per key.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  // Absent when nothing is stored under the key; throws SecureStoreError when the store fails.
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, QString value) = 0;
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// The system's credential store as the host offers it on its secure-storage channel (the
// host's plugin is the one place that talks to the store).
class HostSecureStore : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;
};

// Keeps every stored piece within the smallest platform limit (Windows caps one credential
// at 2560 bytes): a longer text is written as numbered parts plus a small header naming
// them, the header last, so a reader sees either the old or the new text whole.
class ChunkedSecureStore : public SecureStore {
 public:
  static constexpr int kMaxPieceBytes = 2000;

  explicit ChunkedSecureStore(std::shared_ptr<SecureStore> inner, int maxPieceBytes = kMaxPieceBytes);
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  // Splits UTF-8 text into pieces of at most `maxBytes`, never inside a character.
  static QStringList split(const QString& text, int maxBytes);

 private:
  struct Header {
    QString generation;
    int parts = 0;
  };
  static std::optional<Header> parseHeader(const QString& text);
  static QCoro::Task<void> removeParts(std::shared_ptr<SecureStore> inner, QString key, Header header);

  std::shared_ptr<SecureStore> m_inner;
  int m_max;
};

// The application's credential store: the host's behind the piece-size guard.
std::shared_ptr<SecureStore> defaultSecureStore();

// Whether the signed-in session could be kept for the next start. The credential store may
// refuse it (locked, absent, denied); the session goes on working, but the next start would be
// signed out without a word: the user is told once per run, with the store's reason.
class SessionKeeping : public QObject {
  Q_OBJECT
 public:
  static SessionKeeping& instance();

  // The store refused to keep the session: notKept() fires unless the user was told already.
  void reportNotKept(const QString& reason);
  // The message of a refusal not yet told (none once told): for a window that opens after it.
  QString untold() const { return m_told ? QString() : m_message; }
  // The listener showed the message.
  void markTold() { m_told = true; }

 signals:
  void notKept(const QString& message);

 private:
  QString m_message;
  bool m_told = false;
};

}  // namespace brivanta
