/*
 * Tests the page codec alone. Key and IV derivation must reproduce known values, and every page of
 * the encrypted fixtures must decrypt and re-encrypt to identical bytes into sound plain
 * databases. Page 1 must reject a wrong key or a damaged clear header. Encryption must round-trip
 * every supported page size both in place and into a separate buffer. A file key is derived from
 * the fixture passphrase first and then given to a PageCodec, which encrypts and decrypts numbered
 * pages.
 */
#include "support/page_codec.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "database_test_support.h"

namespace {

using dbtest::kFixturePassphrase;

// Lowercase hex, two digits per byte with the high nibble first, so keys compare as readable
// strings.
std::string Hex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

std::vector<uint8_t> FixtureFileKey() {
  std::vector<uint8_t> key(PageCodec::kKeySize);
  // 23 is the length of the fixture passphrase, passed explicitly because the key is taken as
  // bytes and length.
  EXPECT_TRUE(PageCodec::DeriveFileKey(kFixturePassphrase, 23, key.data()));
  return key;
}

TEST(PageCodecTest, KeyDerivationMatchesTheCodecLibrary) {
  const std::vector<uint8_t> file_key = FixtureFileKey();
  // Expected values are those the codec library produced for the fixture passphrase; only the
  // first 16 bytes of the file key are compared.
  EXPECT_EQ(Hex(file_key.data(), 16), "d827bee8ba08775cf08d19ef06170431");

  struct PageCase {
    uint32_t page;
    const char* key;
    const char* iv;
  };
  const PageCase cases[] = {
      {1, "6dcf02a4274fa6d9783ce91faf6a4526", "20d7420f9c37a35dca6fe92a1c6999a9"},
      {2, "efc3158d4f83693faa52261f4be241d7", "b2547aac5270eef583e1d267a725d988"},
      {3, "cf7959a943d154f855e4f7f8a4746b93", "a58ce66f7d76cb8ce976ddb2557499de"},
  };
  for (const PageCase& c : cases) {
    uint8_t key[16];
    uint8_t iv[16];
    ASSERT_TRUE(PageCodec::DerivePageKey(file_key.data(), c.page, key));
    ASSERT_TRUE(PageCodec::DerivePageIv(c.page, iv));
    EXPECT_EQ(Hex(key, 16), c.key) << "page " << c.page;
    EXPECT_EQ(Hex(iv, 16), c.iv) << "page " << c.page;
  }
}

// The 40-byte passphrase and the one that differs only after byte 32 derive the same key; one
// changed character within 23 bytes changes it.
TEST(PageCodecTest, OnlyTheFirst32PassphraseBytesCountAndEmptyMeansNoKey) {
  uint8_t a[16];
  uint8_t b[16];
  const std::string long_one(40, 'x');
  const std::string other_tail = std::string(32, 'x') + "different";
  ASSERT_TRUE(PageCodec::DeriveFileKey(long_one.data(), long_one.size(), a));
  ASSERT_TRUE(PageCodec::DeriveFileKey(other_tail.data(), other_tail.size(), b));
  EXPECT_EQ(Hex(a, 16), Hex(b, 16));
  ASSERT_TRUE(PageCodec::DeriveFileKey("TestPassphrase-23chars?", 23, b));
  EXPECT_NE(Hex(b, 16), Hex(FixtureFileKey().data(), 16));
  EXPECT_FALSE(PageCodec::DeriveFileKey("", 0, a));
}

// Every page of every encrypted fixture decrypts, re-encrypts to the same bytes, and the
// decrypted file is a sound plain SQLite database (byte-identical to the control where there is
// one).
TEST(PageCodecTest, FixturePagesDecryptAndReencryptByteForByte) {
  struct FixtureCase {
    const char* name;
    size_t page_size;
    const char* plain_control;
  };
  const FixtureCase cases[] = {
      {"log_index_p1024.db", 1024, "plain_p1024.db"},
      {"log_index_p4096.db", 4096, nullptr},
      {"global_63.db", 1024, nullptr},
  };
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::vector<uint8_t> file_key = FixtureFileKey();
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = dir / c.name;
    ASSERT_TRUE(dbtest::CopyFixture(c.name, copy));
    const std::string disk = ReadFileText(copy);
    ASSERT_EQ(disk.size() % c.page_size, 0u);
    // Every encrypted fixture starts with the same 8 bytes, unlike SQLite's plain magic.
    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(disk.data()), 8), "ccf44b68c58573d7");

    PageCodec codec(file_key.data());
    std::string plain(disk.size(), '\0');
    std::vector<uint8_t> again(c.page_size);
    for (size_t n = 0; n < disk.size() / c.page_size; ++n) {
      const auto* raw = reinterpret_cast<const uint8_t*>(disk.data()) + n * c.page_size;
      auto* out = reinterpret_cast<uint8_t*>(plain.data()) + n * c.page_size;
      // Pages are numbered from 1, as in SQLite, and the number enters both key and IV.
      const auto page = static_cast<uint32_t>(n + 1);
      ASSERT_TRUE(codec.Decrypt(page, raw, out, c.page_size)) << "page " << page;
      ASSERT_TRUE(codec.Encrypt(page, out, again.data(), c.page_size));
      ASSERT_EQ(std::string(again.begin(), again.end()),
                std::string(reinterpret_cast<const char*>(raw), c.page_size))
          << "page " << page;
    }
    if (c.plain_control != nullptr) {
      ASSERT_TRUE(dbtest::CopyFixture(c.plain_control, dir / c.plain_control));
      // Only log_index_p1024 has a plain copy; its decryption must equal that copy byte for byte.
      EXPECT_TRUE(plain == ReadFileText(dir / c.plain_control));
    }
    const std::string plain_path = dir / (std::string("plain_") + c.name);
    ASSERT_TRUE(WriteFileText(plain_path, plain));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(plain_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    ASSERT_EQ(sqlite3_get_table(db, "PRAGMA integrity_check", &table, &rows, &columns, nullptr),
              SQLITE_OK);
    ASSERT_EQ(rows, 1);
    // sqlite3_get_table puts the column name in table[0], so table[1] is the first value.
    EXPECT_STREQ(table[1], "ok");
    sqlite3_free_table(table);
    sqlite3_close(db);
  }
}

TEST(PageCodecTest, WrongKeyOrDamagedClearHeaderFailsPageOne) {
  TempDir dir;
  ASSERT_TRUE(dbtest::CopyFixture("global_63.db", dir / "g.db"));
  std::string disk = ReadFileText(dir / "g.db");
  ASSERT_GE(disk.size(), 2048u);
  auto* raw = reinterpret_cast<uint8_t*>(disk.data());
  std::vector<uint8_t> out(1024);

  uint8_t wrong_key[16];
  ASSERT_TRUE(PageCodec::DeriveFileKey("TestPassphrase-23chars?", 23, wrong_key));
  PageCodec wrong(wrong_key);
  // Only page 1 has a check value; that is why the wrong key fails there and page 2 still
  // "decrypts".
  EXPECT_FALSE(wrong.Decrypt(1, raw, out.data(), 1024));
  // Other pages carry no check value: a wrong key gives noise, not an error.
  EXPECT_TRUE(wrong.Decrypt(2, raw + 1024, out.data(), 1024));

  PageCodec right(FixtureFileKey().data());
  ASSERT_TRUE(right.Decrypt(1, raw, out.data(), 1024));
  raw[23] ^= 0x01;  // a payload fraction byte: no longer a clear header
  EXPECT_FALSE(right.Decrypt(1, raw, out.data(), 1024));
  // Restored before the next change, so each failure comes from a single damaged byte.
  raw[23] ^= 0x01;
  raw[8] ^= 0x01;  // the stored ciphertext of header bytes 16..23: the check catches it
  EXPECT_FALSE(right.Decrypt(1, raw, out.data(), 1024));
}

TEST(PageCodecTest, RoundTripsEveryPageSizeInPlaceAndOutOfPlace) {
  // A fixed seed makes the random pages the same on every run.
  std::mt19937 random(7);
  PageCodec codec(FixtureFileKey().data());
  for (size_t size = PageCodec::kMinPageSize; size <= PageCodec::kMaxPageSize; size *= 2) {
    // 1000003 tests a page number far beyond the small ones.
    for (uint32_t page : {1u, 2u, 1000003u}) {
      SCOPED_TRACE("page size " + std::to_string(size) + ", page " + std::to_string(page));
      std::vector<uint8_t> plain(size);
      for (auto& b : plain) b = static_cast<uint8_t>(random());
      if (page == 1) {
        const std::string magic("SQLite format 3\0", 16);
        std::copy(magic.begin(), magic.end(), plain.begin());
        // For page 1, builds a valid header: page size big-endian, versions 1 and 1, no reserved
        // bytes, then payload fractions 64, 32 and 32. A 65536 size is stored as 1.
        const uint8_t header[8] = {
            static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), 1, 1, 0, 0x40, 0x20, 0x20};
        std::copy(header, header + 8, plain.begin() + 16);
        if (size == 65536) plain[16] = 0, plain[17] = 1;
      }
      std::vector<uint8_t> cipher(size);
      ASSERT_TRUE(codec.Encrypt(page, plain.data(), cipher.data(), size));
      std::vector<uint8_t> in_place = plain;
      ASSERT_TRUE(codec.Encrypt(page, in_place.data(), in_place.data(), size));
      EXPECT_EQ(in_place, cipher);
      // Bytes from 32 on must have changed; for page 1, header bytes 16..23 must still be in
      // clear.
      EXPECT_NE(std::vector<uint8_t>(cipher.begin() + 32, cipher.end()),
                std::vector<uint8_t>(plain.begin() + 32, plain.end()));
      if (page == 1) {
        EXPECT_TRUE(std::equal(plain.begin() + 16, plain.begin() + 24, cipher.begin() + 16));
      }
      std::vector<uint8_t> back(size);
      ASSERT_TRUE(codec.Decrypt(page, cipher.data(), back.data(), size));
      EXPECT_EQ(back, plain);
      ASSERT_TRUE(codec.Decrypt(page, in_place.data(), in_place.data(), size));
      EXPECT_EQ(in_place, plain);
    }
  }
  std::vector<uint8_t> buffer(1000);
  // 1000 is not one of the sizes looped above, and page 0 does not exist, so both calls must fail.
  EXPECT_FALSE(codec.Encrypt(2, buffer.data(), buffer.data(), 1000));
  EXPECT_FALSE(codec.Decrypt(0, buffer.data(), buffer.data(), 512));
}

}  // namespace
