// The database passphrase: a setting read from "conf/db.passphrase" under the install directory,
// never a value in the code. The file must be a regular file (not a symbolic link) owned by root
// with no group or other permissions, holding exactly the 23 characters (one trailing newline
// allowed). The value is never logged or printed; holders wipe it when they are destroyed.
#pragma once

#include <cstddef>
#include <string>

class DatabasePassphrase {
 public:
  static constexpr size_t kLength = 23;

  DatabasePassphrase() = default;
  ~DatabasePassphrase();
  DatabasePassphrase(const DatabasePassphrase&) = delete;
  DatabasePassphrase& operator=(const DatabasePassphrase&) = delete;

  // kLength bytes, no terminator.
  const char* data() const { return bytes_; }
  size_t size() const { return kLength; }

 private:
  friend bool LoadDatabasePassphrase(DatabasePassphrase& passphrase);
  char bytes_[kLength] = {};
};

// Reads and checks the passphrase file. False, with `passphrase` left as it was, when the file is
// missing or unsafe or does not hold exactly kLength printable ASCII characters.
bool LoadDatabasePassphrase(DatabasePassphrase& passphrase);

// Where the passphrase is read from: `conf/db.passphrase` under GetExecutableDirectory(), unless
// a test has pointed it elsewhere.
std::string GetDatabasePassphrasePath();
// For tests only: read the passphrase from `path` instead; an empty path restores the default.
void SetDatabasePassphrasePath(const std::string& path);
