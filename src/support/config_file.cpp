#include "support/config_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "support/paths.h"
#include "support/unique_handles.h"

namespace {

// Appended to the install directory, which already ends with '/'; the doubled slash is harmless.
constexpr char kLockFileSuffix[] = "/conf/.CONFIG_FILE_LOCK";
constexpr char kLockFileError[] = "create config process lock error.\n";

// Constant-initialised, so it is usable from any static constructor. Writers are preferred so
// that a steady stream of readers cannot hold a write off for ever.
pthread_rwlock_t g_config_rwlock = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;

// Holders of the flock in this process (see ConfigFileLock).
std::mutex g_flock_mutex;
int g_flock_holders = 0;

class ConfigRwLockGuard {
 public:
  explicit ConfigRwLockGuard(bool exclusive) {
    if (exclusive) {
      pthread_rwlock_wrlock(&g_config_rwlock);
    } else {
      pthread_rwlock_rdlock(&g_config_rwlock);
    }
  }
  ~ConfigRwLockGuard() { pthread_rwlock_unlock(&g_config_rwlock); }
  ConfigRwLockGuard(const ConfigRwLockGuard&) = delete;
  ConfigRwLockGuard& operator=(const ConfigRwLockGuard&) = delete;
};

// Byte-wise upper-casing of the classic locale, independent of any later setlocale().
std::string ToUpper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Only spaces and carriage returns: a leading tab is part of a key.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \r");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \r");
  return text.substr(first, last - first + 1);
}

bool ReadAll(const std::string& path, std::string& content) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof(buffer));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      // A partly read file must not pass for the whole one: a write would then drop the rest.
      return false;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

struct ConfigEntry {
  std::string section;
  std::string key;
  std::string value;
};

// The entries of `content` that count, in file order, with upper-cased sections and keys.
std::vector<ConfigEntry> ParseConfigText(const std::string& content) {
  std::vector<ConfigEntry> entries;
  std::string current;  // As written in the header; upper-cased when an entry counts.
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    const std::string line = Trim(content.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;

    // The header test comes first, and the same line may still be an entry below.
    if (line.find('[') != std::string::npos && line.find(']') != std::string::npos &&
        line.find("=[") == std::string::npos) {
      const size_t open = line.find('[');
      const size_t close = line.find(']', open + 1);
      current =
          close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
    }

    const size_t equals = line.find('=');
    if (equals == std::string::npos || equals + 1 == line.size()) continue;
    std::string key = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    if (current.empty() || key.empty() || value.empty()) continue;
    entries.push_back({ToUpper(current), ToUpper(std::move(key)), std::move(value)});
  }
  return entries;
}

std::string FormatConfigText(ConfigTable& table) {
  std::string text;
  for (const std::string& name : table.section_order) {
    const auto& keys = table.sections[name];
    text += '[';
    text += name;
    text += "]\n";
    for (const auto& [key, value] : keys) {
      text += key;
      text += '=';
      text += value;
      text += '\n';
    }
  }
  return text;
}

enum class ReplaceResult { kReplaced, kWriteFailed, kNotAttempted };

// Writes `text` to a new file beside the real target of `path` and renames it over the target,
// so that a reader that takes no lock, or a crash, never meets a half-written file. The link
// itself, the target's mode and owner are kept. kNotAttempted when the replacement cannot be
// prepared (say, the directory is not writable): the caller then writes in place.
ReplaceResult ReplaceFileContent(const std::string& path, const struct stat& target,
                                 const std::string& text) {
  char real_path[PATH_MAX];
  if (::realpath(path.c_str(), real_path) == nullptr) return ReplaceResult::kNotAttempted;
  const std::string real(real_path);
  const size_t slash = real.rfind('/');
  std::string temp_path = real.substr(0, slash + 1) + "." + real.substr(slash + 1) + ".XXXXXX";
  UniqueFd temp(::mkostemp(&temp_path[0], O_CLOEXEC));
  if (!temp) return ReplaceResult::kNotAttempted;

  struct stat created;
  bool prepared = ::fstat(temp.get(), &created) == 0;
  // Owner first: a change of owner clears set-id bits that the mode then restores.
  if (prepared && (created.st_uid != target.st_uid || created.st_gid != target.st_gid)) {
    prepared = ::fchown(temp.get(), target.st_uid, target.st_gid) == 0;
  }
  prepared = prepared && ::fchmod(temp.get(), target.st_mode & 07777) == 0;
  if (!prepared) {
    ::unlink(temp_path.c_str());
    return ReplaceResult::kNotAttempted;
  }

  const bool written =
      WriteAll(temp.get(), text) && ::fsync(temp.get()) == 0 && ::close(temp.release()) == 0;
  if (!written) {
    ::unlink(temp_path.c_str());
    return ReplaceResult::kWriteFailed;
  }
  if (::rename(temp_path.c_str(), real.c_str()) != 0) {
    // For example a file bind-mounted into place: it can only be rewritten where it is.
    ::unlink(temp_path.c_str());
    return ReplaceResult::kNotAttempted;
  }
  return ReplaceResult::kReplaced;
}

int OpenConfigLockFile() {
  const std::string lock_path = GetInstallDirectory() + kLockFileSuffix;
  // Opened for reading: flock needs no write access, and a write-only open of the existing
  // read-only file would fail for every later process that is not root. Never followed
  // through a link, and not inherited by the commands this process runs.
  const int fd = ::open(lock_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0400);
  if (fd < 0) {
    std::fputs(kLockFileError, stdout);
    std::fflush(stdout);
  }
  return fd;
}

}  // namespace

int* GetConfigLockDescriptor() {
  // Opened once under the guard of the static's initialisation; a failure is never retried.
  static int descriptor = OpenConfigLockFile();
  return &descriptor;
}

ConfigFileLock::ConfigFileLock(const int* descriptor)
    : fd_(descriptor != nullptr && *descriptor >= 0 ? *descriptor : -1) {
  if (fd_ < 0) return;
  // All threads share one open file description, on which a second LOCK_EX is a no-op and any
  // LOCK_UN ends the lock; so only the first holder locks. Blocking here with the mutex held is
  // safe: while nobody holds the flock, no holder can be waiting to release it.
  std::lock_guard<std::mutex> guard(g_flock_mutex);
  if (g_flock_holders++ == 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

ConfigFileLock::~ConfigFileLock() {
  if (fd_ < 0) return;
  std::lock_guard<std::mutex> guard(g_flock_mutex);
  if (--g_flock_holders == 0) ::flock(fd_, LOCK_UN);
}

int LoadConfigFile(ConfigTable& table, const std::string& path) {
  ConfigFileLock lock(GetConfigLockDescriptor());
  std::string content;
  if (!ReadAll(path, content)) return 0;

  std::map<std::string, std::map<std::string, std::string>> file_sections;
  for (ConfigEntry& entry : ParseConfigText(content)) {
    auto section = file_sections.find(entry.section);
    if (section == file_sections.end()) {
      // The first counting entry of this section in the file.
      bool listed = false;
      for (const std::string& name : table.section_order) listed = listed || name == entry.section;
      if (!listed) table.section_order.push_back(entry.section);
      section = file_sections.emplace(entry.section, std::map<std::string, std::string>()).first;
    }
    section->second.emplace(std::move(entry.key), std::move(entry.value));  // First value wins.
  }
  for (auto& section : file_sections)
    table.sections.emplace(section.first, std::move(section.second));
  return 1;
}

int SaveConfigFile(ConfigTable& table, const std::string& path) {
  ConfigFileLock lock(GetConfigLockDescriptor());
  // Opened without truncation: a file we may not write keeps its content, and the replacement
  // below never gets round a file that is not writable.
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd) return -1;
  const std::string text = FormatConfigText(table);

  struct stat target;
  if (::fstat(fd.get(), &target) != 0) return -1;
  const bool regular = S_ISREG(target.st_mode);
  // A file with several hard links is rewritten in place, so that every name sees the change.
  if (regular && target.st_nlink == 1) {
    switch (ReplaceFileContent(path, target, text)) {
      case ReplaceResult::kReplaced:
        return 1;
      case ReplaceResult::kWriteFailed:
        return -1;
      case ReplaceResult::kNotAttempted:
        break;
    }
  }
  if (regular && ::ftruncate(fd.get(), 0) != 0) return -1;
  if (!WriteAll(fd.get(), text)) return -1;
  return ::close(fd.release()) == 0 ? 1 : -1;
}

std::string GetConfigEntry(const ConfigTable& table, const std::string& section,
                           const std::string& key) {
  const std::string upper_section = ToUpper(section);
  const std::string upper_key = ToUpper(key);
  ConfigFileLock lock(GetConfigLockDescriptor());
  const auto keys = table.sections.find(upper_section);
  if (keys == table.sections.end()) return std::string();
  const auto value = keys->second.find(upper_key);
  return value == keys->second.end() ? std::string() : value->second;
}

void SetConfigEntry(ConfigTable& table, const std::string& section, const std::string& key,
                    const std::string& value) {
  const std::string upper_section = ToUpper(section);
  const std::string upper_key = ToUpper(key);
  ConfigFileLock lock(GetConfigLockDescriptor());
  const auto keys = table.sections.find(upper_section);
  if (keys == table.sections.end()) {
    table.sections[upper_section][upper_key] = value;
    table.section_order.push_back(upper_section);
  } else {
    keys->second[upper_key] = value;
  }
}

bool ReadConfigValue(const std::string& path, const std::string& section, const std::string& key,
                     std::string& value) {
  if (path.empty() || !IsRegularFile(path)) return false;
  ConfigRwLockGuard shared(false);
  ConfigTable table;
  if (LoadConfigFile(table, path) != 1) return false;
  value = GetConfigEntry(table, section, key);
  return !value.empty();
}

bool WriteConfigValue(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value) {
  if (path.empty() || !IsRegularFile(path)) return false;
  ConfigRwLockGuard exclusive(true);
  // One flock from load to save: another process cannot write between them and lose this update
  // or have its own lost.
  ConfigFileLock lock(GetConfigLockDescriptor());
  ConfigTable table;
  if (LoadConfigFile(table, path) != 1) return false;
  SetConfigEntry(table, section, key, value);
  return SaveConfigFile(table, path) == 1;
}
