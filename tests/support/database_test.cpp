/*
 * Tests the database open, query and close functions against fixtures written by the real codec
 * and against databases this code writes, covering several concerns. It checks rollback from a hot
 * journal, reading a peer WAL, VACUUM, crashes mid-transaction and the rules for the passphrase
 * file. Each test runs in a DatabaseTest fixture, which makes a temporary directory, writes the
 * fixture passphrase file there and points the database functions at it; TearDown points them back
 * at the default. Encrypted output is confirmed by a Python checker run through the shell and by
 * the plain sqlite3 tool. Databases are compared as text descriptions of schema and rows.
 */
#include "support/database.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "database_test_support.h"
#include "support/db_passphrase.h"

namespace {

using dbtest::kFixturePassphrase;

// Same length as the fixture passphrase, so it passes the file's exact-length check and differs
// only as a key.
constexpr char kOtherPassphrase[] = "AnotherPassphrase-23ch!";

// Uses lstat, so a dangling symbolic link still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Reads the first column of the first row as text. A failed prepare, an error or an empty result
// gives "error: " plus SQLite's message, and a NULL value gives "".
std::string QueryText(sqlite3* db, const std::string& sql) {
  UniqueStatement statement = PrepareStatement(db, sql);
  if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW) {
    return "error: " + std::string(sqlite3_errmsg(db));
  }
  const unsigned char* text = sqlite3_column_text(statement.get(), 0);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// A per-test directory holding the passphrase file, which the database functions are pointed at.
class DatabaseTest : public ::testing::Test {
 protected:
  // The owner check on the passphrase file, and the chown calls below, need root, so other users
  // skip every test. The default file carries a trailing newline, which the passphrase-file cases
  // show is accepted.
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the passphrase file must be owned by root";
    ASSERT_FALSE(dir_.path().empty());
    passphrase_path_ = dir_ / "db.passphrase";
    SetPassphrase(std::string(kFixturePassphrase) + "\n");
    SetDatabasePassphrasePath(passphrase_path_);
  }
  // An empty path restores the default, so no later test reads this test's deleted directory.
  void TearDown() override { SetDatabasePassphrasePath(""); }

  void SetPassphrase(const std::string& content) {
    ASSERT_TRUE(dbtest::WritePassphraseFile(passphrase_path_, content));
  }
  // Uses EXPECT rather than ASSERT, so a failed copy still returns the path and the test fails
  // later when opening or comparing it.
  std::string Copy(const std::string& fixture, const std::string& name) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(dbtest::CopyFixture(fixture, path)) << fixture;
    return path;
  }
  // Runs the fixture folder's independent checker; returns its exit status and output.
  int Checker(const std::string& arguments, std::string* output) {
    // stderr is merged into the output so a failure message shows why the checker exited non-zero.
    return dbtest::RunShell(
        dbtest::Python() + " " + dbtest::FixturePath("decrypt_page.py") + " " + arguments + " 2>&1",
        output);
  }

  TempDir dir_;
  std::string passphrase_path_;
};

// ---- fixtures made by the real codec ----

TEST_F(DatabaseTest, FixturesReadBackExactlyAsDumped) {
  // keyed picks OpenDatabaseWithPassphrase; unkeyed fixtures open through OpenDatabase with no
  // key.
  struct FixtureCase {
    const char* database;
    const char* contents;
    bool keyed;
  };
  const FixtureCase cases[] = {
      {"log_index_p1024.db", "log_index_p1024.contents.sql", true},
      {"log_index_p4096.db", "log_index_p4096.contents.sql", true},
      {"global_63.db", "global_63.contents.sql", true},
      {"plain_p1024.db", "plain_p1024.contents.sql", false},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.database);
    const std::string path = Copy(c.database, c.database);
    sqlite3* connection = nullptr;
    ASSERT_EQ(c.keyed ? OpenDatabaseWithPassphrase(path, connection)
                      : OpenDatabase(path, nullptr, connection),
              0);
    UniqueDatabase db(connection);
    const std::string expected =
        dbtest::DescribeDump(ReadFileText(dbtest::FixturePath(c.contents)));
    // rfind at position 0 is a prefix test: a dump that did not load must not be taken as the
    // expected value.
    ASSERT_EQ(expected.rfind("error", 0), std::string::npos) << expected;
    EXPECT_EQ(dbtest::DescribeDatabase(db.get()), expected);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    // Closes first, so the byte comparison also shows that opening and reading wrote nothing to
    // the copy. Comparing with == inside EXPECT_TRUE keeps a mismatch from printing two binary
    // files.
    db.reset();
    EXPECT_TRUE(ReadFileText(path) == ReadFileText(dbtest::FixturePath(c.database)));
  }
}

// A crash image (spilled uncommitted pages plus a hot journal with encrypted page images)
// rolls back to the committed file, byte for byte. A connection whose key does not open the
// file must not replay the journal: it fails and leaves the journal for the right key.
TEST_F(DatabaseTest, HotJournalRollsBackOnlyWithTheRightKey) {
  // kNone opens without a key, so the journal is as unreadable as with the wrong key.
  enum class Key { kRight, kWrong, kNone };
  for (Key key : {Key::kWrong, Key::kNone, Key::kRight}) {
    SCOPED_TRACE(static_cast<int>(key));
    const std::string path = Copy("hotjournal_p1024.db", "hot.db");
    // The journal is copied under the database name plus "-journal", the name SQLite looks for
    // when deciding whether a rollback is pending.
    Copy("hotjournal_p1024.journal", "hot.db-journal");
    const std::string journal = ReadFileText(path + "-journal");
    SetPassphrase(key == Key::kWrong ? kOtherPassphrase : kFixturePassphrase);
    sqlite3* connection = nullptr;
    ASSERT_EQ(key == Key::kNone ? OpenDatabase(path, nullptr, connection)
                                : OpenDatabaseWithPassphrase(path, connection),
              0);
    UniqueDatabase db(connection);
    // -7 is a marker showing that a failed QueryInteger leaves the output untouched.
    int32_t rows = -7;
    const int rc = QueryInteger("select count(*) from scan_log_index", db.get(), rows);
    db.reset();
    if (key == Key::kRight) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(rows, 303);
      // After rollback the file must equal the committed fixture byte for byte, and the journal
      // must be deleted.
      EXPECT_TRUE(ReadFileText(path) == ReadFileText(dbtest::FixturePath("log_index_p1024.db")));
      EXPECT_FALSE(Exists(path + "-journal"));
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(rows, -7);
      EXPECT_TRUE(ReadFileText(path) == ReadFileText(dbtest::FixturePath("hotjournal_p1024.db")));
      EXPECT_TRUE(ReadFileText(path + "-journal") == journal);
    }
  }
}

// A peer's WAL with committed frames: read through it, refuse to append frames (their checksums
// could not match the codec's), and on close checkpoint it into the encrypted database file.
TEST_F(DatabaseTest, PeerWalIsReadAndCheckpointedButNotAppended) {
  const std::string path = Copy("wal_p1024.db", "w.db");
  Copy("wal_p1024.wal", "w.db-wal");
  const std::string expected =
      dbtest::DescribeDump(ReadFileText(dbtest::FixturePath("wal_p1024.contents.sql")));
  {
    // A wrong key must see no tables and, after closing, leave both the WAL and the database
    // exactly as copied.
    SetPassphrase(kOtherPassphrase);
    sqlite3* connection = nullptr;
    ASSERT_EQ(OpenDatabaseWithPassphrase(path, connection), 0);
    UniqueDatabase db(connection);
    EXPECT_FALSE(TableExists("scan_log_index", db.get()));
    db.reset();
    EXPECT_TRUE(ReadFileText(path + "-wal") == ReadFileText(dbtest::FixturePath("wal_p1024.wal")));
    EXPECT_TRUE(ReadFileText(path) == ReadFileText(dbtest::FixturePath("wal_p1024.db")));
  }
  SetPassphrase(kFixturePassphrase);
  sqlite3* connection = nullptr;
  ASSERT_EQ(OpenDatabaseWithPassphrase(path, connection), 0);
  UniqueDatabase db(connection);
  EXPECT_EQ(dbtest::DescribeDatabase(db.get()), expected);
  // ExecuteSql prints its error to stdout, so that output is captured and shown only if the result
  // code is unexpected.
  testing::internal::CaptureStdout();
  const int append = ExecuteSql("INSERT INTO rt_log_index(detail_log_path) VALUES('x')", db.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(append, SQLITE_READONLY) << printed;
  EXPECT_EQ(dbtest::DescribeDatabase(db.get()), expected);
  db.reset();

  // Closing with the right key checkpoints the WAL into the database and removes the file. The
  // reopen then reads the same rows from the database alone.
  EXPECT_FALSE(Exists(path + "-wal"));
  ASSERT_EQ(OpenDatabaseWithPassphrase(path, connection), 0);
  db.reset(connection);
  EXPECT_EQ(dbtest::DescribeDatabase(db.get()), expected);
  EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
}

// ---- databases written here ----

// Rows over many pages, at the smallest, the default and the largest page size, decrypt with
// the independent checker into a file that Debian's plain sqlite3 reads with the same rows.
TEST_F(DatabaseTest, WrittenDatabaseDecryptsWithTheIndependentChecker) {
  // The loop covers the smallest, the default and the largest page size SQLite allows.
  for (int page_size : {512, 4096, 65536}) {
    SCOPED_TRACE(page_size);
    const std::string path = dir_ / ("written_" + std::to_string(page_size) + ".db");
    sqlite3* connection = nullptr;
    ASSERT_EQ(OpenEncryptedDatabase(path, connection), 0);
    UniqueDatabase db(connection);
    // page_size has to be set before the first table is created; after that SQLite keeps the size
    // already chosen.
    ASSERT_EQ(ExecuteSql("PRAGMA page_size=" + std::to_string(page_size), db.get()), SQLITE_OK);
    ASSERT_EQ(ExecuteSql("CREATE TABLE scan_log_index(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "path TEXT, size INTEGER, digest BLOB);"
                         "CREATE INDEX by_size ON scan_log_index(size)",
                         db.get()),
              SQLITE_OK);
    ASSERT_EQ(ExecuteSql("BEGIN", db.get()), SQLITE_OK);
    UniqueStatement insert = PrepareStatement(
        db.get(), "INSERT INTO scan_log_index(path, size, digest) VALUES(?, ?, randomblob(16))");
    ASSERT_TRUE(insert);
    for (int i = 0; i < 300; ++i) {
      // The length varies as i*37%400 (for example 37 'p' for i=1 and 270 for i=10) and the text
      // holds multibyte UTF-8, so rows spread over many pages and some overflow at 512 bytes.
      const std::string text =
          "/var/log/扫描/" + std::to_string(i) + std::string(i * 37 % 400, 'p');
      sqlite3_bind_text(insert.get(), 1, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert.get(), 2, i * 7919 % 1000);
      ASSERT_EQ(sqlite3_step(insert.get()), SQLITE_DONE);
      sqlite3_reset(insert.get());
    }
    insert.reset();
    ASSERT_EQ(ExecuteSql("COMMIT", db.get()), SQLITE_OK);
    const std::string ours = dbtest::DescribeDatabase(db.get());
    db.reset();

    const std::string disk = ReadFileText(path);
    // Page 1 keeps header bytes 16..23 in clear, so the page size can be read from the encrypted
    // file. Those two bytes are big-endian, and SQLite stores 65536 as 1.
    ASSERT_GT(disk.size(), 3u * page_size);
    EXPECT_EQ(((static_cast<uint8_t>(disk[16]) << 8) | static_cast<uint8_t>(disk[17])),
              page_size == 65536 ? 1 : page_size);
    EXPECT_EQ(disk[20], 0) << "no reserved bytes";
    std::string output;
    // The plain tool must reject the encrypted file, which shows page 1 is not written in SQLite's
    // own format.
    EXPECT_NE(
        dbtest::RunShell("sqlite3 " + path + " 'SELECT count(*) FROM sqlite_master' 2>&1", &output),
        0);
    EXPECT_NE(output.find("file is not a database"), std::string::npos) << output;

    const std::string plain = path + ".plain";
    // The checker decrypts into plain with the fixture passphrase; integrity and a .dump from the
    // plain sqlite3 tool must then match the rows seen through the codec.
    ASSERT_EQ(
        Checker(path + " " + kFixturePassphrase + " --reencrypt-check --out " + plain, &output), 0)
        << output;
    ASSERT_EQ(dbtest::RunShell("sqlite3 " + plain + " 'PRAGMA integrity_check'", &output), 0);
    EXPECT_EQ(output, "ok\n");
    ASSERT_EQ(dbtest::RunShell("sqlite3 " + plain + " .dump", &output), 0);
    EXPECT_EQ(dbtest::DescribeDump(output), ours);
  }
}

// VACUUM rewrites every page through the VFS: the result is still in the codec's format. A page
// size change cannot be encrypted page by page (the pager writes old-size pages holding new-size
// ones), so it is refused and rolled back, leaving the file sound.
TEST_F(DatabaseTest, VacuumStaysEncryptedAndPageSizeChangeIsRefused) {
  const std::string path = dir_ / "vacuum.db";
  sqlite3* connection = nullptr;
  ASSERT_EQ(OpenEncryptedDatabase(path, connection), 0);
  UniqueDatabase db(connection);
  // 500 rows of about 300 bytes, with every even id then deleted, leave free space that VACUUM can
  // give back, so the file must shrink.
  ASSERT_EQ(ExecuteSql("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 500) INSERT INTO t(v) SELECT printf('%d %.300c', i, 'v') FROM n;"
                       "DELETE FROM t WHERE id % 2 = 0",
                       db.get()),
            SQLITE_OK);
  const std::string rows = dbtest::DescribeDatabase(db.get());
  const size_t before = ReadFileText(path).size();
  ASSERT_EQ(ExecuteSql("VACUUM", db.get()), SQLITE_OK);
  EXPECT_LT(ReadFileText(path).size(), before);

  testing::internal::CaptureStdout();
  // The output is captured only to keep the expected error message out of the test log.
  const int rc = ExecuteSql("PRAGMA page_size=1024; VACUUM", db.get());
  testing::internal::GetCapturedStdout();
  EXPECT_NE(rc, SQLITE_OK);
  // 4096 is the size the database was created with; the refused change must leave it and every row
  // as they were.
  EXPECT_EQ(QueryText(db.get(), "PRAGMA page_size"), "4096");
  EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(dbtest::DescribeDatabase(db.get()), rows);
  db.reset();

  std::string output;
  EXPECT_EQ(Checker(path + " " + kFixturePassphrase + " --reencrypt-check", &output), 0) << output;
}

// While a large transaction is open (pages spilled to the file, old images in the journal), a
// text inserted into the database is on disk in neither file. The unkeyed control shows that
// the search would find it.
TEST_F(DatabaseTest, MarkerTextNeverReachesTheDiskMidTransaction) {
  const std::string marker = "MARKER-q7Zx-never-in-clear";
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyed" : "unkeyed control");
    const std::string path = dir_ / (keyed ? "keyed.db" : "plain.db");
    sqlite3* connection = nullptr;
    if (keyed) {
      ASSERT_EQ(OpenEncryptedDatabase(path, connection), 0);
    } else {
      // OpenDatabase never creates a file, so the plain control first creates an empty one with
      // sqlite3_open.
      ASSERT_EQ(sqlite3_open(path.c_str(), &connection), SQLITE_OK);
      sqlite3_close(connection);
      ASSERT_EQ(OpenDatabase(path, nullptr, connection), 0);
    }
    UniqueDatabase db(connection);
    const std::string rows =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO t(v) SELECT '" +
        marker + "' || printf('%.400c', 'a') FROM n";
    ASSERT_EQ(ExecuteSql("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)", db.get()), SQLITE_OK);
    ASSERT_EQ(ExecuteSql(rows, db.get()), SQLITE_OK);
    // A 10-page cache, with an open transaction rewriting every row, forces changed pages into the
    // file and old images into the journal before any commit.
    ASSERT_EQ(ExecuteSql("PRAGMA cache_size=10; BEGIN; UPDATE t SET v = v || 'changed';", db.get()),
              SQLITE_OK);
    ASSERT_EQ(ExecuteSql(rows, db.get()), SQLITE_OK);

    const std::string file = ReadFileText(path);
    const std::string journal = ReadFileText(path + "-journal");
    // The pages are the default 4096 bytes, so more than 20 pages of old images must be in the
    // journal for the search to mean anything.
    ASSERT_GT(journal.size(), 20u * 4096) << "the journal holds the old pages";
    // The marker must be absent from both files when keyed, and present in both for the unkeyed
    // control.
    EXPECT_EQ(file.find(marker) != std::string::npos, !keyed);
    EXPECT_EQ(journal.find(marker) != std::string::npos, !keyed);
    if (keyed) {
      // The same journal format as the codec library: images encrypted, checksums over plaintext.
      ASSERT_TRUE(WriteFileText(dir_ / "copy.db", file));
      ASSERT_TRUE(WriteFileText(dir_ / "copy.db-journal", journal));
      std::string output;
      EXPECT_EQ(Checker(dir_ / "copy.db" + " " + kFixturePassphrase + " --journal " +
                            dir_ / "copy.db-journal",
                        &output),
                0)
          << output;
    }
    // Rolling back leaves the connection without an open transaction before it is closed.
    ASSERT_EQ(ExecuteSql("ROLLBACK", db.get()), SQLITE_OK);
  }
}

// A writer killed by SIGKILL in the middle of a large transaction (pages already spilled into the
// file): the next open rolls back to the old content and the file is sound.
TEST_F(DatabaseTest, KilledWriterIsRolledBackOnNextOpen) {
  const std::string path = dir_ / "crash.db";
  std::string before;
  {
    sqlite3* connection = nullptr;
    ASSERT_EQ(OpenEncryptedDatabase(path, connection), 0);
    UniqueDatabase db(connection);
    ASSERT_EQ(ExecuteSql("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                         "WHERE i < 400) INSERT INTO t(v) SELECT printf('old %d %.200c', i, 'o') "
                         "FROM n",
                         db.get()),
              SQLITE_OK);
    before = dbtest::DescribeDatabase(db.get());
  }
  // Read after the first connection has closed, so this holds the committed state the crash must
  // return to.
  const std::string committed_file = ReadFileText(path);

  // The child's stdout goes into the pipe. The parent blocks reading until the writer reports that
  // its transaction has changed the file, or until EOF if exec fails and the child exits with 127.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(RAZ_DB_CRASH_WRITER, RAZ_DB_CRASH_WRITER, path.c_str(), passphrase_path_.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Zeroed, with one byte held back from the read, so the buffer stays a terminated string for
  // ASSERT_STREQ.
  char ready[16] = {};
  const ssize_t n = ::read(out[0], ready, sizeof(ready) - 1);
  ::close(out[0]);
  // Checked while the writer is still alive, so it records the state it had mid-transaction.
  const bool hot = Exists(path + "-journal") && ReadFileText(path) != committed_file;
  ::kill(child, SIGKILL);
  // The child is killed and reaped before any ASSERT can return, so a failing check never leaves
  // the writer running.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_GT(n, 0) << "the writer did not reach its transaction";
  ASSERT_STREQ(ready, "ready\n");
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(hot) << "the killed transaction had changed the file and left a journal";

  // The next open, with the same passphrase file, must roll back the hot journal and delete it.
  sqlite3* connection = nullptr;
  ASSERT_EQ(OpenEncryptedDatabase(path, connection), 0);
  UniqueDatabase db(connection);
  EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(dbtest::DescribeDatabase(db.get()), before);
  EXPECT_FALSE(Exists(path + "-journal"));
}

// ---- keys and the passphrase setting ----

TEST_F(DatabaseTest, WrongPassphraseOpensAndFailsOnFirstRead) {
  // Every case below opens successfully and fails only on its first read; -5 marks an output that
  // must not be written.
  const std::string path = Copy("log_index_p1024.db", "li.db");
  struct KeyCase {
    const char* description;
    bool use_setting;
    const char* key;  // OpenDatabase's key when the setting is not used
    bool readable;
  };
  const KeyCase cases[] = {
      {"wrong passphrase setting", true, nullptr, false},
      {"no key", false, nullptr, false},
      {"wrong explicit key", false, kOtherPassphrase, false},
      {"right explicit key", false, kFixturePassphrase, true},
  };
  // The setting holds the wrong passphrase, so only the explicit right key can read (rt_log_index
  // holds 2 rows).
  SetPassphrase(kOtherPassphrase);
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.description);
    sqlite3* connection = nullptr;
    ASSERT_EQ(c.use_setting ? OpenEncryptedDatabase(path, connection)
                            : OpenDatabase(path, c.key, connection),
              0);
    UniqueDatabase db(connection);
    int32_t count = -5;
    EXPECT_EQ(QueryInteger("select count(*) from rt_log_index", db.get(), count),
              c.readable ? 0 : -1);
    EXPECT_EQ(count, c.readable ? 2 : -5);
    EXPECT_EQ(TableExists("scan_log_index", db.get()), c.readable);
  }
  // No case, even the failing ones, may change the copy.
  EXPECT_TRUE(ReadFileText(path) == ReadFileText(dbtest::FixturePath("log_index_p1024.db")));
}

// A key applied to a file that is not encrypted must not read it as plain text (and then write
// encrypted pages into it): the open works, every statement fails, the file stays as it was.
TEST_F(DatabaseTest, KeyedConnectionLeavesAPlainDatabaseAlone) {
  // A key is applied to an unencrypted fixture; writes must fail with SQLITE_NOTADB instead of
  // storing encrypted pages in it.
  const std::string path = Copy("plain_p1024.db", "plain.db");
  sqlite3* connection = nullptr;
  ASSERT_EQ(OpenDatabaseWithPassphrase(path, connection), 0);
  UniqueDatabase db(connection);
  EXPECT_FALSE(TableExists("scan_log_index", db.get()));
  testing::internal::CaptureStdout();
  const int rc = ExecuteSql("CREATE TABLE added(a); DELETE FROM rt_log_index", db.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, SQLITE_NOTADB) << printed;
  db.reset();
  EXPECT_TRUE(ReadFileText(path) == ReadFileText(dbtest::FixturePath("plain_p1024.db")));
}

// Only a regular root-owned file without group or other permission is accepted, holding exactly 23
// characters with at most one trailing newline.
TEST_F(DatabaseTest, PassphraseFileMustBeSafeAndExact) {
  const std::string good(kFixturePassphrase);
  struct FileCase {
    const char* description;
    std::string content;  // empty: no file at all
    mode_t mode;
    uid_t owner;
    bool opens;
  };
  // An empty content means no file is written, so "missing" differs from every other case only by
  // having no file.
  const FileCase cases[] = {
      {"missing", "", 0600, 0, false},
      {"23 characters", good, 0600, 0, true},
      {"23 characters and a newline", good + "\n", 0600, 0, true},
      {"read-only for root", good + "\n", 0400, 0, true},
      {"22 characters", good.substr(0, 22), 0600, 0, false},
      {"22 characters and a newline", good.substr(0, 22) + "\n", 0600, 0, false},
      {"24 characters", good + "x", 0600, 0, false},
      {"two newlines", good + "\n\n", 0600, 0, false},
      {"CR LF", good + "\r\n", 0600, 0, false},
      {"group-readable", good, 0640, 0, false},
      {"other-readable", good, 0604, 0, false},
      {"group-writable", good, 0620, 0, false},
      {"owned by another user", good, 0600, 4242, false},
  };
  // Each case tries both creating a new database and opening an existing encrypted one with the
  // same setting.
  const std::string fixture = Copy("global_63.db", "g.db");
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string file = dir_ / "case.passphrase";
    ::unlink(file.c_str());
    if (!c.content.empty()) {
      ASSERT_TRUE(dbtest::WritePassphraseFile(file, c.content, c.mode));
      // The group is always root, so only the owner varies between cases.
      ASSERT_EQ(::chown(file.c_str(), c.owner, 0), 0);
    }
    SetDatabasePassphrasePath(file);
    // Removed before each case so that a refused setting can be shown to create no file.
    const std::string created = dir_ / "created.db";
    ::unlink(created.c_str());
    sqlite3* connection = nullptr;
    ASSERT_EQ(OpenEncryptedDatabase(created, connection), c.opens ? 0 : -1);
    // On failure the output may be unset, so nullptr is closed instead; CloseDatabase(nullptr)
    // returns 0, as the test below checks.
    CloseDatabase(c.opens ? connection : nullptr);
    EXPECT_EQ(Exists(created), c.opens);
    connection = nullptr;
    ASSERT_EQ(OpenDatabaseWithPassphrase(fixture, connection), c.opens ? 0 : -1);
    UniqueDatabase db(c.opens ? connection : nullptr);
    if (c.opens) {
      EXPECT_TRUE(TableExists("trust_folder", db.get()));
    }
  }
  // A symbolic link to a good file, and a directory, are refused.
  ASSERT_TRUE(dbtest::WritePassphraseFile(dir_ / "target", good));
  // The link points to a good root-owned 0600 file, so only its being a link can cause the
  // refusal.
  ASSERT_EQ(::symlink((dir_ / "target").c_str(), (dir_ / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir_ / "directory").c_str(), 0700), 0);
  for (const std::string& name : {std::string("link"), std::string("directory")}) {
    SetDatabasePassphrasePath(dir_ / name);
    sqlite3* connection = nullptr;
    EXPECT_EQ(OpenDatabaseWithPassphrase(fixture, connection), -1) << name;
  }
}

TEST_F(DatabaseTest, DefaultPassphrasePathIsUnderTheInstallDirectory) {
  // An empty setting selects the default path, which must end in "/conf/db.passphrase" with no
  // doubled slash where parts were joined.
  SetDatabasePassphrasePath("");
  const std::string path = GetDatabasePassphrasePath();
  const std::string tail = "/conf/db.passphrase";
  ASSERT_GT(path.size(), tail.size());
  EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
  EXPECT_EQ(path.find("//"), std::string::npos);
}

// ---- the functions' own edge cases ----

TEST_F(DatabaseTest, OpenDatabaseNeverCreatesButOpenEncryptedDatabaseDoes) {
  const std::string path = dir_ / "new.db";
  // A non-null marker shows that a failed open leaves the output pointer untouched.
  sqlite3* connection = reinterpret_cast<sqlite3*>(0x1);
  EXPECT_EQ(OpenDatabase(path, kFixturePassphrase, connection), -1);
  EXPECT_EQ(connection, reinterpret_cast<sqlite3*>(0x1));
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(OpenDatabase(path, nullptr, connection), -1);
  EXPECT_FALSE(Exists(path));
  connection = nullptr;
  ASSERT_EQ(OpenEncryptedDatabase(path, connection), 0);
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(CloseDatabase(connection), 0);
  EXPECT_TRUE(Exists(path));
  // Closing a null connection is accepted and returns 0.
  EXPECT_EQ(CloseDatabase(nullptr), 0);
}

TEST_F(DatabaseTest, QueryIntegerWritesTheValueOnlyWhenThereIsOne) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(OpenEncryptedDatabase(dir_ / "q.db", connection), 0);
  UniqueDatabase db(connection);
  struct QueryCase {
    const char* statement;
    int result;
    int32_t value;  // after starting from 77
  };
  // The value is written only when a row exists and its first column is not NULL. Text is
  // converted as SQLite converts it: "abc" gives 0, "12abc" gives 12, and extra columns are
  // ignored.
  const QueryCase cases[] = {
      {"select 42", 0, 42},
      {"select 5 where 0", 0, 77},
      {"select NULL", 0, 77},
      {"select 'abc'", 0, 0},
      {"select '12abc', 9", 0, 12},
      {"select -2147483648", 0, INT32_MIN},
      {"select * from no_such_table", -1, 77},
      {"selec 1", -1, 77},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.statement);
    int32_t value = 77;
    EXPECT_EQ(QueryInteger(c.statement, db.get(), value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(DatabaseTest, TableExistsBindsTheNameInsteadOfFormattingIt) {
  const std::string path = Copy("global_63.db", "g.db");
  sqlite3* connection = nullptr;
  ASSERT_EQ(OpenDatabaseWithPassphrase(path, connection), 0);
  UniqueDatabase db(connection);
  struct NameCase {
    const char* name;
    bool exists;
  };
  // Names with quotes must be compared as values; formatted into the query text they would match
  // every table.
  const NameCase cases[] = {
      {"trust_folder", true},  {"whiteList", true},
      {"scanSetting", true},   {"scan_log_index", false},
      {"whitelist", false},  // = compares case-sensitively
      {"x' or '1'='1", false}, {"x' union select 1 --", false},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(TableExists(c.name, db.get()), c.exists) << c.name;
  }
}

TEST_F(DatabaseTest, ExecuteSqlPrintsTheStatementAndSqliteMessage) {
  sqlite3* connection = nullptr;
  ASSERT_EQ(OpenEncryptedDatabase(dir_ / "e.db", connection), 0);
  UniqueDatabase db(connection);
  testing::internal::CaptureStdout();
  const int bad = ExecuteSql("SELEC 1", db.get());
  const int good = ExecuteSql("CREATE TABLE t(a)", db.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bad, SQLITE_ERROR);
  EXPECT_EQ(good, SQLITE_OK);
  // The expected text is exact, including the missing space after the comma.
  EXPECT_EQ(printed, "exec sql error(sql: SELEC 1),because: near \"SELEC\": syntax error\n");
}

}  // namespace
