/*
 * Stores each object as a plain file and keeps unfinished uploads apart from finished ones. New
 * bytes go through a Writer, which hashes them as it writes; finish() flushes them and hands over
 * a Staged, and place() renames that to its final path. Until the rename succeeds, the Staged or
 * the Writer owns the temporary file and deletes it when destroyed, so errors need no cleanup by
 * the caller. Deleting and moving objects also prune the folders they leave empty.
 */
#include "file_store.h"

#include "util.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace lb::storage {

namespace fs = std::filesystem;

FileStore::FileStore(fs::path root) : m_root(std::move(root)) {}

std::size_t FileStore::clearStaging() const {
  std::error_code ec;
  std::size_t removed = 0;
  // A missing .tmp folder sets ec at once, so the loop is skipped and the count stays 0.
  for (fs::directory_iterator it(m_root / ".tmp", ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && fs::remove(it->path(), ec)) ++removed;
  return removed;
}

FileStore::Staged& FileStore::Staged::operator=(Staged&& o) noexcept {
  if (this != &o) {
    // The file held so far loses its owner here, so it is deleted before the new path is taken
    // over.
    if (!m_path.empty()) {
      std::error_code ec;
      fs::remove(m_path, ec);
    }
    m_path = std::move(o.m_path);
    // A moved-from path has no guaranteed value; clearing it keeps two objects from deleting the
    // same file.
    o.m_path.clear();
  }
  return *this;
}

FileStore::Staged::~Staged() {
  if (!m_path.empty()) {
    std::error_code ec;
    fs::remove(m_path, ec);
  }
}

fs::path FileStore::pathOf(std::string_view bucket, std::string_view key) const {
  // Slashes in the key become folders: bucket b and key x/y.txt give <root>/b/x/y.txt.
  return m_root / fs::path(std::string(bucket)) / fs::path(std::string(key));
}

FileStore::Writer::Writer(fs::path p) {
  // O_EXCL makes a name already in use an error instead of letting two uploads share one file.
  m_fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (m_fd < 0) throw std::runtime_error("cannot create " + p.string() + ": " + std::strerror(errno));
  // Taken over only once the file was created here: if a later step throws, the m_staged member
  // still removes it, while the descriptor must be closed by hand because ~Writer does not run.
  m_staged = Staged(std::move(p));
  EVP_MD_CTX* md5 = EVP_MD_CTX_new();
  if (!md5 || EVP_DigestInit_ex(md5, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(md5);
    ::close(m_fd);
    throw std::runtime_error("cannot start the object's hash");
  }
  m_md5 = md5;
}

FileStore::Writer::Writer(Writer&& o) noexcept
    : m_staged(std::move(o.m_staged)),
      m_fd(o.m_fd),
      m_md5(o.m_md5),
      m_size(o.m_size),
      m_writtenBack(o.m_writtenBack),
      m_error(std::move(o.m_error)),
      m_md5Hex(std::move(o.m_md5Hex)) {
  // The moved-from Writer must neither close the descriptor nor free the hash context; freeing a
  // null context does nothing.
  o.m_fd = -1;
  o.m_md5 = nullptr;
}

FileStore::Writer::~Writer() {
  if (m_fd >= 0) ::close(m_fd);
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_md5));
}

void FileStore::Writer::write(std::string_view data) {
  if (!m_error.empty() || m_fd < 0) return;
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_md5), data.data(), data.size());
  m_size += data.size();
  // write() may take only part of the data, so the loop goes on with the rest and repeats a call
  // that a signal interrupted.
  while (!data.empty()) {
    ssize_t n = ::write(m_fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_error = "cannot write " + m_staged.path().string() + ": " + std::strerror(errno);
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  // The disk starts on what came so far while the rest arrives: the flush at the end then
  // waits for the last piece only, not for the whole object.
  constexpr std::size_t kWriteBackBytes = 1024 * 1024;
  // With pieces of 256 KiB the fourth brings the gap to 1 MiB and starts write-back of bytes 0 to
  // 1 MiB; the eighth does the next MiB. This only starts the work early: fsync in finish() is
  // what makes the bytes durable.
  if (m_size - m_writtenBack >= kWriteBackBytes) {
    ::sync_file_range(m_fd, static_cast<off_t>(m_writtenBack), static_cast<off_t>(m_size - m_writtenBack),
                      SYNC_FILE_RANGE_WRITE);
    m_writtenBack = m_size;
  }
}

FileStore::Staged FileStore::Writer::finish() {
  if (m_fd < 0) throw std::runtime_error("the staged file is finished already");
  // The bytes reach the disk before the rename makes them the object.
  if (m_error.empty() && ::fsync(m_fd) != 0) m_error = "cannot flush " + m_staged.path().string();
  if (::close(m_fd) != 0 && m_error.empty()) m_error = "cannot close " + m_staged.path().string();
  // Marks the Writer as finished, so the destructor does not close the number again, which may by
  // then belong to another file.
  m_fd = -1;
  // On a throw m_staged still holds the path, so destroying the Writer deletes the partial file.
  if (!m_error.empty()) throw std::runtime_error(m_error);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_md5), digest, &len);
  static const char* hex = "0123456789abcdef";
  for (unsigned int i = 0; i < len; ++i) {
    // High four bits first: byte 0xa7 gives 'a' (10) and then '7', so the 16 bytes of an MD5
    // become 32 characters.
    m_md5Hex.push_back(hex[digest[i] >> 4]);
    m_md5Hex.push_back(hex[digest[i] & 15]);
  }
  return std::move(m_staged);
}

FileStore::Writer FileStore::open() const {
  fs::path dir = m_root / ".tmp";
  fs::create_directories(dir);
  return Writer(dir / ("upload-" + randomHex(12)));
}

FileStore::Staged FileStore::stage(std::string_view data) const {
  Writer w = open();
  w.write(data);
  return w.finish();
}

void FileStore::place(Staged& staged, std::string_view bucket, std::string_view key) const {
  fs::path target = pathOf(bucket, key);
  fs::create_directories(target.parent_path());
  // Staging lies under the same root, so this is normally a rename within one filesystem, which
  // replaces an existing object in one step. If it throws, release() is not reached and the staged
  // file is still cleaned up.
  fs::rename(staged.path(), target);
  staged.release();
}

FileStore::Reader::~Reader() {
  if (m_fd >= 0) ::close(m_fd);
}

bool FileStore::Reader::copyTo(Writer& to) const {
  constexpr std::size_t kPiece = 256 * 1024;
  std::unique_ptr<char[]> buffer(new char[kPiece]);
  std::uint64_t done = 0;
  while (done < m_size) {
    // pread takes its own offset and leaves the descriptor's position alone. An object of 600 KiB
    // is read as 256, 256 and 88 KiB.
    const ssize_t n = ::pread(m_fd, buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, m_size - done)),
                              static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes before m_size is reached means the file became shorter than when it was opened.
    // Write errors do not show here; the target's finish() reports them.
    if (n <= 0) return false;
    to.write({buffer.get(), static_cast<std::size_t>(n)});
    done += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::optional<FileStore::Reader> FileStore::openObject(std::string_view bucket, std::string_view key) const {
  const int fd = ::open(pathOf(bucket, key).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Asks the open descriptor, not the path, so size and time belong to the very file that will be
  // read even if another is renamed over it. A folder can be opened read-only too, hence the check
  // for a regular file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return Reader(fd, static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime));
}

std::optional<std::string> FileStore::read(std::string_view bucket, std::string_view key) const {
  std::ifstream in(pathOf(bucket, key), std::ios::binary);
  if (!in) return std::nullopt;
  std::string data;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0) return std::nullopt;
  data.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(data.data(), size);
  // A read that comes up short sets the fail bit, so a partial object is not returned.
  if (!in) return std::nullopt;
  return data;
}

void FileStore::pruneEmptyParents(const fs::path& file, const fs::path& stop) const {
  std::error_code ec;
  // For key x/y/z.txt this tries x/y, then x, and ends at the bucket folder, which stays. The
  // length check ends the walk should it ever miss stop.
  for (fs::path dir = file.parent_path(); dir != stop && dir.string().size() > stop.string().size();
       dir = dir.parent_path()) {
    if (!fs::remove(dir, ec))  // fails (and stops) on a non-empty folder
      break;
  }
}

void FileStore::remove(std::string_view bucket, std::string_view key) const {
  fs::path p = pathOf(bucket, key);
  std::error_code ec;
  fs::remove(p, ec);
  pruneEmptyParents(p, m_root / fs::path(std::string(bucket)));
}

bool FileStore::move(std::string_view fromBucket, std::string_view fromKey, std::string_view toBucket,
                     std::string_view toKey) const {
  fs::path from = pathOf(fromBucket, fromKey);
  fs::path to = pathOf(toBucket, toKey);
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  // An object already at the target is replaced; a missing source gives false.
  fs::rename(from, to, ec);
  if (ec) return false;
  pruneEmptyParents(from, m_root / fs::path(std::string(fromBucket)));
  return true;
}

bool FileStore::clashesWithFolder(std::string_view bucket, std::string_view key) const {
  const fs::path base = m_root / fs::path(std::string(bucket));
  const fs::path target = pathOf(bucket, key);
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(target, ec))) return true;
  // For key x/y/z the folders x/y and x are checked, the bucket folder is not. Levels that do not
  // exist yet are no clash, since they can still be created.
  for (fs::path dir = target.parent_path(); dir.string().size() > base.string().size(); dir = dir.parent_path()) {
    const fs::file_status st = fs::symlink_status(dir, ec);
    if (fs::exists(st) && !fs::is_directory(st)) return true;
  }
  return false;
}

void FileStore::removeBucket(std::string_view bucket) const {
  std::error_code ec;
  fs::remove_all(m_root / fs::path(std::string(bucket)), ec);
}

}  // namespace lb::storage
