#pragma once
// Object bytes on disk under <root>/<bucket>/<key>. Writes go to a temporary file in
// <root>/.tmp first and are renamed into place, so a reader or a crash never sees half an
// object. Callers validate bucket and key (object_key.h) before any call.
#include <cstdint>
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

  // A temporary file being written, piece by piece as an upload arrives, with the MD5 of
  // what it holds kept as it grows (no second pass over the bytes). A failed write is kept
  // and reported by finish(); later writes are dropped.
  class Writer {
   public:
    explicit Writer(std::filesystem::path p);  // throws when the file cannot be made
    Writer(Writer&& o) noexcept;
    Writer& operator=(Writer&&) = delete;
    Writer(const Writer&) = delete;
    ~Writer();
    void write(std::string_view data);
    // Flushes the bytes to disk (one fsync) and closes: the staged file, or throws.
    Staged finish();
    std::size_t size() const { return m_size; }
    const std::string& md5Hex() const { return m_md5Hex; }  // after finish()

   private:
    Staged m_staged;
    int m_fd = -1;
    void* m_md5 = nullptr;  // EVP_MD_CTX
    std::size_t m_size = 0;
    std::size_t m_writtenBack = 0;  // bytes the disk was asked to start writing
    std::string m_error;
    std::string m_md5Hex;
  };

  // An object opened for reading: its bytes as they were when opened, whatever replaces
  // it afterwards. Closes the file unless it was handed on (release()).
  class Reader {
   public:
    Reader(int fd, std::uint64_t size, std::int64_t mtime) : m_fd(fd), m_size(size), m_mtime(mtime) {}
    Reader(Reader&& o) noexcept : m_fd(o.m_fd), m_size(o.m_size), m_mtime(o.m_mtime) { o.m_fd = -1; }
    Reader& operator=(Reader&&) = delete;
    Reader(const Reader&) = delete;
    ~Reader();
    int fd() const { return m_fd; }
    std::uint64_t size() const { return m_size; }
    std::int64_t modified() const { return m_mtime; }  // seconds since the epoch
    int release() {
      int fd = m_fd;
      m_fd = -1;
      return fd;
    }
    // Writes the whole object into `to` in pieces; false when the file could not be read.
    bool copyTo(Writer& to) const;

   private:
    int m_fd;
    std::uint64_t m_size;
    std::int64_t m_mtime;
  };

  std::filesystem::path pathOf(std::string_view bucket, std::string_view key) const;
  std::optional<Reader> openObject(std::string_view bucket, std::string_view key) const;
  Writer open() const;                                                              // throws on I/O failure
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
