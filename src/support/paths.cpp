#include "support/paths.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "support/unique_handles.h"

const char* const kTimeStampFormat = "%Y-%m-%d %H:%M:%S";

namespace {

namespace fs = boost::filesystem;

constexpr char kDefaultInstallDirectory[] = "/opt/vuvuvavud/";
constexpr size_t kCopyChunkSize = 64 * 1024;

// Closes an iconv descriptor on every return after a successful iconv_open.
class UniqueIconv {
 public:
  explicit UniqueIconv(iconv_t cd) : cd_(cd) {}
  UniqueIconv(const UniqueIconv&) = delete;
  UniqueIconv& operator=(const UniqueIconv&) = delete;
  ~UniqueIconv() {
    if (valid()) iconv_close(cd_);
  }
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

SharedBuffer AdoptMalloced(void* block) {
  return SharedBuffer(static_cast<unsigned char*>(block), [](unsigned char* p) { std::free(p); });
}

bool LinkStatus(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Makes `destination`'s parent a directory before a move or copy into it.
bool PrepareDestinationParent(const std::string& destination) {
  const std::string parent = GetParentDirectory(destination);
  if (parent.empty() || IsDirectory(parent)) return true;
  return CreateDirectories(parent, 0755);
}

}  // namespace

std::string GetInstallDirectory() {
  // Filled once on the first success; a failed resolution leaves it empty so the next call
  // tries again.
  static std::mutex cache_mutex;
  static std::string cache;
  std::lock_guard<std::mutex> lock(cache_mutex);
  if (cache.empty()) {
    std::string resolved;
    if (ResolvePath("/proc/self/exe", resolved)) {
      const std::string::size_type slash = resolved.rfind('/');
      if (slash != std::string::npos) cache = resolved.substr(0, slash + 1);
    }
  }
  return cache.empty() ? std::string(kDefaultInstallDirectory) : cache;
}

bool ResolvePath(const std::string& path, std::string& resolved) {
  std::unique_ptr<char, decltype(&std::free)> result(::realpath(path.c_str(), nullptr), &std::free);
  if (!result) return false;
  resolved = result.get();
  return true;
}

std::string PathJoin(const std::string& base, const std::string& tail) {
  const std::string::size_type base_end = base.find_last_not_of('/');
  const std::string::size_type tail_begin = tail.find_first_not_of('/');
  std::string joined = base_end == std::string::npos ? std::string() : base.substr(0, base_end + 1);
  joined += '/';
  if (tail_begin != std::string::npos) joined.append(tail, tail_begin, std::string::npos);
  return joined;
}

std::string GetFileName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return std::string();
  return path.substr(slash + 1);
}

std::string GetParentDirectory(const std::string& path) {
  if (path.empty()) return std::string();
  const std::string::size_type last = path.find_last_not_of('/');
  if (last == std::string::npos) return "/";
  const std::string::size_type slash = path.rfind('/', last);
  if (slash == std::string::npos) return std::string();
  std::string::size_type end = slash;
  while (end > 0 && IsWhiteSpace(path[end - 1])) --end;
  return path.substr(0, end);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return LinkStatus(path, st);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return LinkStatus(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return LinkStatus(path, st) && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
}

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool RemoveFile(const std::string& path) {
  struct stat st;
  if (!LinkStatus(path, st)) return true;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
  try {
    fs::remove(fs::path(path));
  } catch (const fs::filesystem_error&) {
    return false;
  }
  return true;
}

bool RemoveDirectoryTree(const std::string& path) {
  struct stat st;
  if (!LinkStatus(path, st)) return true;
  if (!S_ISDIR(st.st_mode)) return false;
  try {
    fs::remove_all(fs::path(path));
  } catch (const fs::filesystem_error&) {
    return false;
  }
  return true;
}

bool CreateDirectories(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  // Each parent is strictly shorter than its child, and "/" always exists, so this ends.
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    const std::string& current = pending.back();
    if (PathExists(current)) {
      pending.pop_back();
      continue;
    }
    std::string parent = GetParentDirectory(current);
    if (parent.empty() || PathExists(parent)) {
      if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST) return false;
      pending.pop_back();
    } else {
      pending.push_back(std::move(parent));
    }
  }
  return true;
}

bool MoveFile(const std::string& source, const std::string& destination) {
  if (!PrepareDestinationParent(destination)) return false;
  try {
    fs::rename(fs::path(source), fs::path(destination));
  } catch (const fs::filesystem_error&) {
    return false;
  }
  return true;
}

bool CopyFile(const std::string& source, const std::string& destination) {
  if (!PrepareDestinationParent(destination)) return false;
  // Copied here rather than with Boost's copy_file: Boost 1.74 re-applies the source's mode
  // to an existing destination (and ignores the umask) whenever the source lacks owner-write,
  // while a replaced destination must keep its own bits.
  // O_NONBLOCK: a FIFO named as the source opens at once and is refused below.
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in) return false;
  struct stat in_st;
  if (::fstat(in.get(), &in_st) != 0 || !S_ISREG(in_st.st_mode)) return false;
  // Not truncated on open: the destination may turn out to be the source itself. O_NONBLOCK
  // keeps a FIFO in the destination's place from blocking; it means nothing to a regular file.
  UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK,
                      in_st.st_mode & 0777));
  if (!out) return false;
  struct stat out_st;
  if (::fstat(out.get(), &out_st) != 0 || !S_ISREG(out_st.st_mode)) return false;
  if (out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) return false;
  if (::ftruncate(out.get(), 0) != 0) return false;
  std::vector<char> chunk(kCopyChunkSize);
  for (;;) {
    const ssize_t got = ::read(in.get(), chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.get(), chunk.data() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
  // A delayed write error (NFS, full disk quota) may only show up at close.
  return ::close(out.release()) == 0;
}

SharedBuffer ReadWholeFile(const std::string& path, size_t& count) {
  count = 0;
  struct stat st;
  if (!LinkStatus(path, st) || !S_ISREG(st.st_mode)) return SharedBuffer();
  // O_NONBLOCK changes nothing for a regular file, but keeps a path swapped for a FIFO after
  // the lstat from blocking the caller forever.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return SharedBuffer();
  const size_t size = static_cast<size_t>(st.st_size);
  // malloc(0) may return null; an empty file still gets a holder.
  SharedBuffer buffer = AdoptMalloced(std::malloc(size == 0 ? 1 : size));
  if (!buffer) return SharedBuffer();
  const ssize_t got = ::read(fd.get(), buffer.get(), size);
  if (got < 0 || static_cast<size_t>(got) != size) return SharedBuffer();
  count = size;
  return buffer;
}

SharedBuffer ConvertEncoding(const void* input, size_t length, const char* from, const char* to,
                             size_t& count) {
  count = 0;
  UniqueIconv cd(::iconv_open(to, from));
  if (!cd.valid()) return SharedBuffer();
  // Six bytes per input byte covers every output of the encodings in use. A length whose worst
  // case does not fit in size_t is refused rather than wrapped into a small buffer.
  if (length > SIZE_MAX / 6) return SharedBuffer();
  const size_t capacity = length * 6;
  SharedBuffer buffer = AdoptMalloced(std::calloc(capacity == 0 ? 1 : capacity, 1));
  if (!buffer) return SharedBuffer();
  // iconv's input pointer is not const-qualified but the input is never written.
  char* in = static_cast<char*>(const_cast<void*>(input));
  size_t in_left = length;
  char* out = reinterpret_cast<char*>(buffer.get());
  size_t out_left = capacity;
  if (::iconv(cd.get(), &in, &in_left, &out, &out_left) == static_cast<size_t>(-1)) {
    return SharedBuffer();
  }
  count = capacity - out_left;
  return buffer;
}
