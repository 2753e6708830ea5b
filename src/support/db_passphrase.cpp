/*
 * Finds and reads the database passphrase file, accepting it only when it is a root-owned regular
 * file with no group or other permissions that holds exactly kLength printable characters. The
 * path is a test override kept under a mutex, or conf/db.passphrase under the executable
 * directory. The bytes are copied into the passphrase only after every check passes.
 */
#include "support/db_passphrase.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "support/command_runner.h"
#include "support/unique_handles.h"

namespace {

constexpr char kPassphraseFile[] = "conf/db.passphrase";

std::mutex g_path_mutex;
std::string g_path_override;

}  // namespace

DatabasePassphrase::~DatabasePassphrase() { OPENSSL_cleanse(bytes_, sizeof(bytes_)); }

std::string GetDatabasePassphrasePath() {
  {
    std::lock_guard<std::mutex> lock(g_path_mutex);
    if (!g_path_override.empty()) return g_path_override;
  }
  std::string directory = GetExecutableDirectory();
  // A directory of "/opt/app" gives "/opt/app/conf/db.passphrase"; an empty one gives
  // "/conf/db.passphrase".
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + kPassphraseFile;
}

void SetDatabasePassphrasePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_path_mutex);
  g_path_override = path;
}

bool LoadDatabasePassphrase(DatabasePassphrase& passphrase) {
  const std::string path = GetDatabasePassphrasePath();
  // O_NONBLOCK: a FIFO put in its place must not hang the start-up; fstat rejects it below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return false;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return false;
  }
  // One byte more than a passphrase with its newline, to tell a longer file.
  char buffer[DatabasePassphrase::kLength + 2];
  size_t length = 0;
  // Reads until the 25-byte buffer is full or end of file is reached, since one read may return
  // fewer bytes.
  while (length < sizeof(buffer)) {
    const ssize_t n = ::read(fd.get(), buffer + length, sizeof(buffer) - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      OPENSSL_cleanse(buffer, sizeof(buffer));
      return false;
    }
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  // A 24-byte file ending in a newline counts as 23 characters. A 25-byte read, or 24 bytes with
  // no trailing newline, fails the length test below.
  if (length == DatabasePassphrase::kLength + 1 && buffer[length - 1] == '\n') --length;
  bool ok = length == DatabasePassphrase::kLength;
  for (size_t i = 0; ok && i < length; ++i) ok = buffer[i] >= 0x20 && buffer[i] <= 0x7e;
  if (ok) std::memcpy(passphrase.bytes_, buffer, DatabasePassphrase::kLength);
  // The stack copy is wiped whether or not the checks passed.
  OPENSSL_cleanse(buffer, sizeof(buffer));
  return ok;
}
