// Helpers shared by the database and page codec tests: a per-test directory, fixture copies,
// passphrase files and a comparable text form of a database's schema and rows.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_files.h"

namespace dbtest {

namespace stdfs = std::filesystem;

// The reference files made by the real codec; read-only, never opened in place.
inline std::string FixturePath(const std::string& name) {
  return std::string(RAZ_SOURCE_DIR "/../shared/fixtures/wxaes128/") + name;
}

constexpr char kFixturePassphrase[] = "TestPassphrase-23chars!";

// Copies a fixture to `destination` with write permission (the fixtures have none).
inline bool CopyFixture(const std::string& name, const std::string& destination) {
  const std::string bytes = ReadFileText(FixturePath(name));
  return !bytes.empty() && WriteFileText(destination, bytes) &&
         ::chmod(destination.c_str(), 0600) == 0;
}

inline bool WritePassphraseFile(const std::string& path, const std::string& content,
                                mode_t mode = 0600) {
  return WriteFileText(path, content) && ::chmod(path.c_str(), mode) == 0;
}

// Schema and all rows of every table, ordered by table name and rowid, each value with its type.
inline std::string DescribeDatabase(sqlite3* db) {
  std::ostringstream out;
  std::vector<std::string> tables;
  sqlite3_stmt* list = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name", -1,
                         &list, nullptr) != SQLITE_OK) {
    sqlite3_finalize(list);
    return "error: " + std::string(sqlite3_errmsg(db));
  }
  int rc;
  while ((rc = sqlite3_step(list)) == SQLITE_ROW) {
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
    const unsigned char* sql = sqlite3_column_text(list, 2);
    out << type << " " << name << ": " << (sql ? reinterpret_cast<const char*>(sql) : "") << "\n";
    if (type == "table") tables.push_back(name);
  }
  sqlite3_finalize(list);
  if (rc != SQLITE_DONE) return "error: " + std::string(sqlite3_errmsg(db));
  for (const std::string& table : tables) {
    sqlite3_stmt* rows = nullptr;
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) {
      sqlite3_finalize(rows);
      return "error: " + std::string(sqlite3_errmsg(db));
    }
    out << "rows of " << table << "\n";
    while ((rc = sqlite3_step(rows)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(rows); ++i) {
        const int kind = sqlite3_column_type(rows, i);
        out << kind << ":";
        if (kind != SQLITE_NULL) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(rows, i));
          out << std::string(text ? text : "", sqlite3_column_bytes(rows, i));
        }
        out << "|";
      }
      out << "\n";
    }
    sqlite3_finalize(rows);
    if (rc != SQLITE_DONE) return "error: " + std::string(sqlite3_errmsg(db));
  }
  return out.str();
}

// The same description of a plain in-memory database built from `.dump` text.
inline std::string DescribeDump(const std::string& dump) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) return "error: open";
  char* error = nullptr;
  std::string result;
  if (sqlite3_exec(db, dump.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    result = "error: " + std::string(error ? error : "?");
  } else {
    result = DescribeDatabase(db);
  }
  sqlite3_free(error);
  sqlite3_close(db);
  return result;
}

// Runs a command line through the shell; returns its exit status and standard output.
inline int RunShell(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Python() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

}  // namespace dbtest
