// Feeds arbitrary bytes to the decrypting side: as one page of any size and number (a page other
// than 1 must re-encrypt to the same bytes), as the head of an encrypted database file, and as
// the hot journal beside a sound one. Nothing may crash, and nothing may be read past its end.
#include "support/page_codec.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/database.h"

namespace {

constexpr char kFuzzKey[] = "fuzz-only-key-23-chars!";

struct Workspace {
  std::string dir;
  std::string db;
  std::vector<uint8_t> sound;  // an encrypted database of a few pages
};

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

const Workspace& GetWorkspace() {
  static Workspace* workspace = [] {
    auto* w = new Workspace;
    char pattern[] = "/tmp/raz_fuzz_page_codec_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    w->dir = pattern;
    w->db = w->dir + "/f.db";
    WriteFile(w->db, nullptr, 0);
    sqlite3* connection = nullptr;
    if (OpenDatabase(w->db, kFuzzKey, connection) != 0) std::abort();
    ExecuteSql(
        "PRAGMA page_size=512; CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40) "
        "INSERT INTO t(b) SELECT printf('%.100c', 'x') FROM n",
        connection);
    CloseDatabase(connection);
    FILE* f = std::fopen(w->db.c_str(), "rb");
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
      w->sound.insert(w->sound.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return w;
  }();
  return *workspace;
}

void FuzzPage(const uint8_t* data, size_t size) {
  static PageCodec* codec = [] {
    uint8_t key[PageCodec::kKeySize];
    PageCodec::DeriveFileKey(kFuzzKey, 23, key);
    return new PageCodec(key);
  }();
  const size_t page_size = PageCodec::kMinPageSize << (data[0] % 8);
  uint32_t page_number = 1;
  if (size >= 5) std::memcpy(&page_number, data + 1, 4);
  std::vector<uint8_t> page(page_size);
  std::memcpy(page.data(), data, std::min(size, page_size));
  std::vector<uint8_t> plain(page_size);
  std::vector<uint8_t> again(page_size);
  codec->Decrypt(1, page.data(), plain.data(), page_size);
  if (page_number > 1 && codec->Decrypt(page_number, page.data(), plain.data(), page_size)) {
    if (!codec->Encrypt(page_number, plain.data(), again.data(), page_size) || again != page) {
      std::abort();
    }
  }
}

void FuzzFiles(const uint8_t* data, size_t size) {
  const Workspace& w = GetWorkspace();
  std::vector<uint8_t> db = w.sound;
  const std::string journal = w.db + "-journal";
  if ((data[0] & 0x80) != 0) {
    // The bytes are the journal of the sound database.
    WriteFile(w.db, db.data(), db.size());
    WriteFile(journal, data + 1, size - 1);
  } else {
    // The bytes replace the head of the database file.
    std::memcpy(db.data(), data + 1, std::min(size - 1, db.size()));
    WriteFile(w.db, db.data(), db.size());
    ::unlink(journal.c_str());
  }
  sqlite3* connection = nullptr;
  if (OpenDatabase(w.db, kFuzzKey, connection) != 0) return;
  int32_t value = 0;
  QueryInteger("select count(*) from t", connection, value);
  QueryInteger("PRAGMA integrity_check", connection, value);
  CloseDatabase(connection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzPage(data, size);
  FuzzFiles(data, size);
  return 0;
}
