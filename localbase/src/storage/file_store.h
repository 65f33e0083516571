#pragma once
// Object bytes on disk under <root>/<bucket>/<key>. Writes go to a temporary file in
// <root>/.tmp first and are renamed into place, so a reader or a crash never sees half an
// object. Callers validate bucket and key (object_key.h) before any call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lb::storage {

class FileStore {
 public:
  explicit FileStore(std::filesystem::path root);
  // Removes what uploads cut short by a crash left in <root>/.tmp. The folder belongs to one
  // server: call at its start, before any upload. Returns how many files went.
  std::size_t clearStaging() const;

  // A written, flushed temporary file; removed on destruction unless placed.
  class Staged {
   public:
    Staged() = default;
    explicit Staged(std::filesystem::path p) : m_path(std::move(p)) {}
    Staged(Staged&& o) noexcept : m_path(std::move(o.m_path)) { o.m_path.clear(); }
    Staged& operator=(Staged&& o) noexcept;
    Staged(const Staged&) = delete;
    ~Staged();
    const std::filesystem::path& path() const { return m_path; }
    void release() { m_path.clear(); }

   private:
    std::filesystem::path m_path;
  };

  std::filesystem::path pathOf(std::string_view bucket, std::string_view key) const;
  Staged stage(std::string_view data) const;                                        // throws on I/O failure
  void place(Staged& staged, std::string_view bucket, std::string_view key) const;  // atomic rename
  std::optional<std::string> read(std::string_view bucket, std::string_view key) const;
  void remove(std::string_view bucket, std::string_view key) const;  // missing is fine
  bool move(std::string_view fromBucket, std::string_view fromKey, std::string_view toBucket,
            std::string_view toKey) const;
  void removeBucket(std::string_view bucket) const;
  // True when `key` cannot be a file: it is a folder of other objects, or one of its
  // folders is an object.
  bool clashesWithFolder(std::string_view bucket, std::string_view key) const;

 private:
  void pruneEmptyParents(const std::filesystem::path& file, const std::filesystem::path& stop) const;
  std::filesystem::path m_root;
};

}  // namespace lb::storage
