// Opening, keying and querying the client's encrypted SQLite databases (conf/global.db,
// Log/log_index.db). Results are values: 0 or -1, a bool, or SQLite's result code; nothing is
// logged. Every connection goes through the page-encryption VFS (support/codec_vfs.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

// Opens an existing database read-write in serialised mode, never creating it, and keys it with
// `key` (strlen bytes) unless `key` is null. 0 and the handle in `connection`, or -1 with no
// handle left open (also when the key cannot be applied).
int OpenDatabase(const std::string& path, const char* key, sqlite3*& connection);
// OpenDatabase keyed with the database passphrase setting (support/db_passphrase.h); -1 when the
// setting cannot be read.
int OpenDatabaseWithPassphrase(const std::string& path, sqlite3*& connection);
// Opens read-write, creating the file when missing, keyed with the database passphrase; -1 when
// the setting cannot be read (nothing is created then) or the open fails.
int OpenEncryptedDatabase(const std::string& path, sqlite3*& connection);
// sqlite3_close; always 0.
int CloseDatabase(sqlite3* connection);
// Runs the statement; 0 when it ran (the first cell of the first row, when there is one and it
// is not NULL, goes to `value` through atoi), -1 when it failed. `value` is written only then.
int QueryInteger(const std::string& statement, sqlite3* connection, int32_t& value);
// True when a schema object (table, index, view or trigger) has this name. The name is bound as
// a statement parameter. False when the query fails (a wrong key, for one).
bool TableExists(const std::string& name, sqlite3* connection);
// Runs the statement; on failure prints "exec sql error(sql: %s),because: %s\n" on standard
// output. Returns SQLite's result code.
int ExecuteSql(const std::string& statement, sqlite3* connection);

// Owners that close a connection or finalize a statement on every path.
struct DatabaseCloser {
  void operator()(sqlite3* connection) const { CloseDatabase(connection); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using UniqueDatabase = std::unique_ptr<sqlite3, DatabaseCloser>;
using UniqueStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// sqlite3_prepare_v2 into an owner; empty on failure.
UniqueStatement PrepareStatement(sqlite3* connection, const std::string& statement);
