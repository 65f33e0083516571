#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

namespace brivanta {

// One item of the news of this release.
struct WhatsNewEntry {
  char32_t icon;
  QString title;
  QString description;
};

// The news of the installed release, in the order they are shown.
const QList<WhatsNewEntry>& whatsNewEntries();

// Decides whether the installed version is new to this computer, so the news are shown once
// per release. The version seen last lives in local preferences.
class NoveltyProvider : public QObject {
  Q_OBJECT
 public:
  static constexpr auto kLastVersionKey = "whats_new_last_version_seen";
  using VersionSource = std::function<QString()>;

  // Where the last version seen is kept; both calls throw std::exception on failure.
  class Store {
   public:
    virtual ~Store() = default;
    virtual std::optional<QString> read() = 0;
    virtual void write(const QString& version) = 0;
  };
  // The preference under kLastVersionKey in an INI file (empty: the application's store).
  static std::shared_ptr<Store> preferenceStore(const QString& settingsFile = QString());

  // `store` empty: the application's preference store. `version` empty: the installed
  // version text ("1.0.21+21").
  explicit NoveltyProvider(QObject* parent = nullptr, std::shared_ptr<Store> store = {}, VersionSource version = {});

  // Completes when the decision is made; reads the preference once per run. Never throws.
  QCoro::Task<void> load();
  // Stores the installed version as seen, when there were news. Never throws.
  QCoro::Task<void> markWhatsNewShown();
  // The installed version text, read anew on every call.
  QString currentVersion() const;

  bool loaded() const { return m_loaded; }
  bool hasNews() const { return m_hasNews; }

 signals:
  void changed();

 private:
  std::shared_ptr<Store> m_store;
  VersionSource m_version;
  bool m_loaded = false;
  bool m_hasNews = false;
};

}  // namespace brivanta
