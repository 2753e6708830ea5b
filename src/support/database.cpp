/*
 * Opens SQLite connections through the page-encryption VFS, keys them, and offers small query
 * helpers over an open handle. Every open path goes through OpenKeyed, which either leaves a keyed
 * handle in `connection` or closes what it opened and returns -1. The passphrase-based opens hold
 * the key in a DatabasePassphrase that is wiped when the function returns, after the key has been
 * applied.
 */
#include "support/database.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/codec_vfs.h"
#include "support/db_passphrase.h"

namespace {

// Opens through the codec VFS and keys the connection before anything reads from it. The key
// result is checked: a connection left unkeyed would write plaintext pages.
int OpenKeyed(const std::string& path, int flags, const void* key, int key_length,
              sqlite3*& connection) {
  // Without the codec VFS there is no fallback to the default VFS, so the open fails before any
  // file is touched.
  const char* vfs = CodecVfsName();
  if (vfs == nullptr) return -1;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(path.c_str(), &handle, flags, vfs) != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here; closing a
    // null handle does nothing.
    sqlite3_close(handle);
    return -1;
  }
  if (key != nullptr && ApplyDatabaseKey(handle, key, key_length) != SQLITE_OK) {
    sqlite3_close(handle);
    return -1;
  }
  connection = handle;
  return 0;
}

// Only the create variant may bring a missing file into existence; only the existing variant asks
// for serialised (full mutex) mode.
constexpr int kOpenExisting = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
constexpr int kOpenOrCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

}  // namespace

int OpenDatabase(const std::string& path, const char* key, sqlite3*& connection) {
  return OpenKeyed(path, kOpenExisting, key,
                   key != nullptr ? static_cast<int>(std::strlen(key)) : 0, connection);
}

int OpenDatabaseWithPassphrase(const std::string& path, sqlite3*& connection) {
  DatabasePassphrase passphrase;
  if (!LoadDatabasePassphrase(passphrase)) return -1;
  return OpenKeyed(path, kOpenExisting, passphrase.data(), static_cast<int>(passphrase.size()),
                   connection);
}

int OpenEncryptedDatabase(const std::string& path, sqlite3*& connection) {
  DatabasePassphrase passphrase;
  if (!LoadDatabasePassphrase(passphrase)) return -1;
  return OpenKeyed(path, kOpenOrCreate, passphrase.data(), static_cast<int>(passphrase.size()),
                   connection);
}

int CloseDatabase(sqlite3* connection) {
  sqlite3_close(connection);
  return 0;
}

int QueryInteger(const std::string& statement, sqlite3* connection, int32_t& value) {
  char** table = nullptr;
  int rows = 0;
  int columns = 0;
  char* error = nullptr;
  if (sqlite3_get_table(connection, statement.c_str(), &table, &rows, &columns, &error) !=
      SQLITE_OK) {
    sqlite3_free(error);
    return -1;
  }
  // Row 0 of the table holds the column names.
  if (rows > 0 && columns > 0 && table[columns] != nullptr) value = std::atoi(table[columns]);
  sqlite3_free_table(table);
  return 0;
}

bool TableExists(const std::string& name, sqlite3* connection) {
  UniqueStatement statement =
      PrepareStatement(connection, "select count(name) from sqlite_master where name = ?");
  if (!statement ||
      sqlite3_bind_text(statement.get(), 1, name.data(), static_cast<int>(name.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    return false;
  }
  // Only the first row is read, which is enough because a count() without grouping yields exactly
  // one row.
  return sqlite3_step(statement.get()) == SQLITE_ROW && sqlite3_column_int(statement.get(), 0) > 0;
}

int ExecuteSql(const std::string& statement, sqlite3* connection) {
  char* error = nullptr;
  const int rc = sqlite3_exec(connection, statement.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::printf("exec sql error(sql: %s),because: %s\n", statement.c_str(),
                error != nullptr ? error : sqlite3_errstr(rc));
    std::fflush(stdout);
    sqlite3_free(error);
  }
  return rc;
}

UniqueStatement PrepareStatement(sqlite3* connection, const std::string& statement) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(connection, statement.c_str(), static_cast<int>(statement.size()),
                         &prepared, nullptr) != SQLITE_OK) {
    // On failure prepare_v2 leaves the pointer null, so this finalize does nothing.
    sqlite3_finalize(prepared);
    return UniqueStatement();
  }
  // An empty or comment-only statement prepares successfully with a null pointer, which also gives
  // an empty owner.
  return UniqueStatement(prepared);
}
