/*
 * Keeps texts in the system's credential store through stacked layers. The host layer forwards to
 * the engine's channel and turns its CallError into SecureStoreError; the chunking layer above it
 * spreads long texts over several entries; the session adapter serves the backend client and logs
 * store failures instead of throwing them. A refused session write also goes to SessionKeeping,
 * which holds the message until a listener marks it told.
 */
#include "services/account/secure_store.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QStringList>

#include "engine/native_services.h"
#include "engine/platform_channels.h"
#include "services/account/secure_session_storage.h"

#include "supabase/backend_error.h"

namespace brivanta {

namespace {

// Marks an entry as a header instead of plain text. A short value that happens to start with it is
// stored in parts too, so read can't take it for a header.
constexpr auto kChunkPrefix = "\x01chunked:";

// Part 0 of key "session" in generation "k3f" is stored under "session#k3f.0".
QString partKey(const QString& key, const QString& generation, int index) {
  return QStringLiteral("%1#%2.%3").arg(key, generation).arg(index);
}

}  // namespace

QCoro::Task<std::optional<QString>> HostSecureStore::read(QString key) {
  try {
    co_return co_await engine::SecureStorage::read(key);
  } catch (const engine::PlatformChannels::CallError& e) {
    throw SecureStoreError(e.message());
  }
}

QCoro::Task<void> HostSecureStore::write(QString key, QString value) {
  try {
    co_await engine::SecureStorage::write(key, value);
  } catch (const engine::PlatformChannels::CallError& e) {
    throw SecureStoreError(e.message());
  }
}

QCoro::Task<void> HostSecureStore::remove(QString key) {
  try {
    co_await engine::SecureStorage::remove(key);
  } catch (const engine::PlatformChannels::CallError& e) {
    throw SecureStoreError(e.message());
  }
}

// Limits under 64 bytes are raised to 64, so a single character, at most 4 bytes in UTF-8, fits in
// a piece.
ChunkedSecureStore::ChunkedSecureStore(std::shared_ptr<SecureStore> inner, int maxPieceBytes)
    : m_inner(std::move(inner)), m_max(qMax(64, maxPieceBytes)) {}

// Sizes are counted in UTF-8 bytes, not QString units. With a limit of 4, "aéb€" gives "aéb" (1 +
// 2 + 1 bytes) and "€" (3 bytes).
QStringList ChunkedSecureStore::split(const QString& text, int maxBytes) {
  QStringList pieces;
  QString current;
  int bytes = 0;
  for (int i = 0; i < text.size();) {
    // One character: a surrogate pair stays together.
    const int len = (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
    const QString ch = text.mid(i, len);
    const int chBytes = int(ch.toUtf8().size());
    // The check on `current` avoids an empty piece when a single character is larger than the
    // limit; that character then gets a piece of its own.
    if (bytes + chBytes > maxBytes && !current.isEmpty()) {
      pieces << current;
      current.clear();
      bytes = 0;
    }
    current += ch;
    bytes += chBytes;
    i += len;
  }
  // An empty text gives one empty piece, so the list always has at least one entry, the minimum
  // parseHeader accepts.
  if (!current.isEmpty() || pieces.isEmpty()) pieces << current;
  return pieces;
}

// After the prefix comes "<generation>:<count>", so "k3f:3" means three parts of generation k3f.
// Anything else is no header, and read returns it as an ordinary value.
std::optional<ChunkedSecureStore::Header> ChunkedSecureStore::parseHeader(const QString& text) {
  if (!text.startsWith(QLatin1String(kChunkPrefix))) return std::nullopt;
  const QStringList parts = text.mid(int(qstrlen(kChunkPrefix))).split(QLatin1Char(':'));
  if (parts.size() != 2) return std::nullopt;
  bool ok = false;
  const int n = parts[1].toInt(&ok);
  if (!ok || n < 1 || parts[0].isEmpty()) return std::nullopt;
  return Header{parts[0], n};
}

// The store is shared and may go while a call runs: each call keeps the inner store alive and
// reads nothing of this object after its first await, so a started write still completes.
QCoro::Task<std::optional<QString>> ChunkedSecureStore::read(QString key) {
  const std::shared_ptr<SecureStore> inner = m_inner;
  const auto head = co_await inner->read(key);
  if (!head) co_return std::nullopt;
  const auto header = parseHeader(*head);
  if (!header) co_return head;
  QString text;
  for (int i = 0; i < header->parts; ++i) {
    const auto partName = partKey(key, header->generation, i);
    const auto part = co_await inner->read(partName);
    // A missing part fails the whole read, so a shortened text is never passed off as the stored
    // one.
    if (!part) throw SecureStoreError(QStringLiteral("Registro incompleto no cofre de credenciais."));
    text += *part;
  }
  co_return text;
}

QCoro::Task<void> ChunkedSecureStore::write(QString key, QString value) {
  const std::shared_ptr<SecureStore> inner = m_inner;
  const int maxBytes = m_max;
  // Read before anything is overwritten: the old header is the only record of the old parts'
  // names. If this read fails, nothing has been written yet.
  const auto oldHead = co_await inner->read(key);
  const auto oldHeader = oldHead ? parseHeader(*oldHead) : std::nullopt;
  if (value.toUtf8().size() <= maxBytes && !value.startsWith(QLatin1String(kChunkPrefix))) {
    co_await inner->write(key, value);
  } else {
    const QStringList pieces = split(value, maxBytes);
    // A new generation gives the parts new names, so the ones the current header points to stay
    // untouched and a failure midway leaves the old text readable. With a limit of 2000, 4500
    // ASCII characters become pieces of 2000, 2000 and 500.
    const QString generation = QString::number(QRandomGenerator::system()->generate64(), 36);
    for (int i = 0; i < pieces.size(); ++i) {
      const auto partName = partKey(key, generation, i);
      co_await inner->write(partName, pieces[i]);
    }
    const auto latin1String =
        QLatin1String(kChunkPrefix) + generation + QLatin1Char(':') + QString::number(pieces.size());
    // This single write switches readers to the new text, so it must follow the last part.
    co_await inner->write(key, latin1String);
  }
  if (oldHeader) {
    // The new text is already in place here, so a failed cleanup is logged and doesn't make the
    // write count as failed.
    try {
      co_await removeParts(inner, key, *oldHeader);
    } catch (const SecureStoreError& e) {
      qWarning().noquote() << "[SecureStore] old parts left behind:" << e.message();
    }
  }
}

// Static, with its arguments by value, so it can finish after the store object is gone. The first
// failed removal ends the loop and reaches the caller.
QCoro::Task<void> ChunkedSecureStore::removeParts(std::shared_ptr<SecureStore> inner, QString key, Header header) {
  for (int i = 0; i < header.parts; ++i) {
    const auto partName = partKey(key, header.generation, i);
    co_await inner->remove(partName);
  }
}

QCoro::Task<void> ChunkedSecureStore::remove(QString key) {
  const std::shared_ptr<SecureStore> inner = m_inner;
  const auto head = co_await inner->read(key);
  // The main entry goes first: from then on the key reads as absent, even if removing a part fails
  // and the caller gets that error.
  co_await inner->remove(key);
  const auto header = head ? parseHeader(*head) : std::nullopt;
  if (header) co_await removeParts(inner, key, *header);
}

QCoro::Task<std::optional<QString>> SecureSessionStorage::getItem(const QString& key) {
  try {
    co_return co_await m_store->read(key);
  } catch (const SecureStoreError& e) {
    // An unreachable store reads as signed out; the user signs in again.
    qWarning().noquote() << "[SecureSessionStorage] read failed:" << e.message();
    co_return std::nullopt;
  }
}

// A failed write or removal costs only the next start's restored session: the session itself
// keeps working, so the failure is not dressed up as a backend error; a refused write is told
// to the user (SessionKeeping).
QCoro::Task<void> SecureSessionStorage::setItem(const QString& key, const QString& value) {
  try {
    co_await m_store->write(key, value);
  } catch (const SecureStoreError& e) {
    qWarning().noquote() << "[SecureSessionStorage] session not kept for the next start:" << e.message();
    SessionKeeping::instance().reportNotKept(e.message());
  }
}

QCoro::Task<void> SecureSessionStorage::removeItem(const QString& key) {
  try {
    co_await m_store->remove(key);
  } catch (const SecureStoreError& e) {
    qWarning().noquote() << "[SecureSessionStorage] stored session not removed:" << e.message();
  }
}

// Built on first use, and as a QObject it belongs to the thread that makes that first call.
SessionKeeping& SessionKeeping::instance() {
  static SessionKeeping keeping;
  return keeping;
}

void SessionKeeping::reportNotKept(const QString& reason) {
  // Set by markTold, not here: if nobody hears the signal, the message stays available through
  // untold(). Until then each further refusal replaces the message and emits again.
  if (m_told) return;
  m_message = QStringLiteral(
                  "Sua sessão não será lembrada no próximo início: o armazenamento seguro de credenciais "
                  "recusou guardá-la (%1). Você continua conectado até fechar o aplicativo.")
                  .arg(reason);
  emit notKept(m_message);
}

// All callers share this one stack, and the static pointer keeps it alive until exit.
std::shared_ptr<SecureStore> defaultSecureStore() {
  static std::shared_ptr<SecureStore> store = std::make_shared<ChunkedSecureStore>(std::make_shared<HostSecureStore>());
  return store;
}

}  // namespace brivanta
