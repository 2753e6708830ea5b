// Sectioned key-value configuration files: "[SECTION]" header lines followed by "KEY=value"
// lines. Section names and keys are stored and compared upper case; values keep their case.
// Threads of this process are ordered by one reader-writer lock, other processes by an
// exclusive flock on "conf/.CONFIG_FILE_LOCK" under the install directory. Nothing here logs.
#pragma once

#include <map>
#include <string>
#include <vector>

// The whole content of one configuration file.
struct ConfigTable {
  // Upper-case section name -> upper-case key -> value; keys in ascending byte order.
  std::map<std::string, std::map<std::string, std::string>> sections;
  // The order in which sections are written: as first met when loading, then added ones.
  std::vector<std::string> section_order;
};

// Reads one value. False (and `value` untouched) when `path` is empty, is neither a regular
// file nor a symbolic link, or cannot be read; otherwise `value` is set to the stored value,
// and the result is false when that is empty (section or key missing).
bool ReadConfigValue(const std::string& path, const std::string& section, const std::string& key,
                     std::string& value);

// Sets one value in an existing (possibly empty) file and rewrites the whole file. A missing
// file is never created. True only when the new content is completely in place.
bool WriteConfigValue(const std::string& path, const std::string& section, const std::string& key,
                      const std::string& value);

// Merges the entries of the file into `table` (sections already in the table win). 1 when the
// file was read, 0 when it cannot be opened or read.
int LoadConfigFile(ConfigTable& table, const std::string& path);

// Replaces the content of the file with `table`. 1 on success, -1 when the file cannot be opened
// for writing (it keeps its previous content) or the new content cannot be written. A name in
// the section order without a section is written as a bare header, and gets an empty section.
int SaveConfigFile(ConfigTable& table, const std::string& path);

// The value stored under `section` and `key` (any case), or an empty string.
std::string GetConfigEntry(const ConfigTable& table, const std::string& section,
                           const std::string& key);

// Sets or adds the value; a new section is appended to the section order, so it is written last.
void SetConfigEntry(ConfigTable& table, const std::string& section, const std::string& key,
                    const std::string& value);

// The process-wide holder of the lock file's descriptor, opened on first use; the descriptor is
// -1 for the life of the process when the file cannot be opened (reported once on stdout).
int* GetConfigLockDescriptor();

// Holds the exclusive flock on the lock file for its scope; does nothing without a descriptor.
// Holders nest and may overlap across threads: the flock is taken by the first holder of the
// process and released by the last, so an inner or parallel scope never drops it early.
class ConfigFileLock {
 public:
  explicit ConfigFileLock(const int* descriptor);
  ~ConfigFileLock();
  ConfigFileLock(const ConfigFileLock&) = delete;
  ConfigFileLock& operator=(const ConfigFileLock&) = delete;

 private:
  int fd_;
};
