// Opens an encrypted database, rewrites most of table t in one transaction with a tiny page cache
// (so changed pages spill into the database file before any commit), prints "ready" and waits
// to be killed. Arguments: database path, passphrase file path.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/database.h"
#include "support/db_passphrase.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DATABASE PASSPHRASE_FILE\n", argv[0]);
    return 2;
  }
  SetDatabasePassphrasePath(argv[2]);
  sqlite3* connection = nullptr;
  if (OpenEncryptedDatabase(argv[1], connection) != 0) return 3;
  UniqueDatabase db(connection);
  const char* const steps[] = {
      "PRAGMA cache_size=8",
      "BEGIN",
      "UPDATE t SET v = upper(v) || 'changed'",
      "DELETE FROM t WHERE id % 3 = 0",
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "INSERT INTO t(v) SELECT printf('new row %d %.300c', i, 'z') FROM n",
  };
  for (const char* step : steps) {
    if (ExecuteSql(step, db.get()) != SQLITE_OK) return 4;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
