// The page format of the wxSQLite3 "AES-128 CBC" codec: a 16-byte file key derived from the
// passphrase (MD5/RC4, as in PDF encryption), a per-page AES key and IV, and the page-1 rule that
// keeps header bytes 16..23 readable. Pages keep their size: no reserved bytes, no check value.
#pragma once

#include <cstddef>
#include <cstdint>

struct evp_cipher_ctx_st;
struct evp_md_ctx_st;

class PageCodec {
 public:
  static constexpr size_t kKeySize = 16;
  static constexpr size_t kMinPageSize = 512;
  static constexpr size_t kMaxPageSize = 65536;

  // File key of a passphrase. False for an empty passphrase (that means "not encrypted") or when
  // libcrypto fails.
  static bool DeriveFileKey(const void* passphrase, size_t length, uint8_t key[kKeySize]);
  static bool DerivePageKey(const uint8_t file_key[kKeySize], uint32_t page_number,
                            uint8_t key[kKeySize]);
  // The IV depends only on the page number.
  static bool DerivePageIv(uint32_t page_number, uint8_t iv[kKeySize]);
  // True for a power of two from 512 to 65536.
  static bool IsValidPageSize(size_t size);
  // True when the 8 bytes look like SQLite header bytes 16..23 (page size, versions, reserve,
  // payload fractions 64/32/32): the form page 1 keeps in clear.
  static bool ClearHeaderLooksValid(const uint8_t* header_16_to_23);

  // Takes a copy of the file key; the caller wipes its own.
  explicit PageCodec(const uint8_t file_key[kKeySize]);
  ~PageCodec();
  PageCodec(const PageCodec&) = delete;
  PageCodec& operator=(const PageCodec&) = delete;

  // `input` and `output` may be the same buffer; any other overlap is not allowed. `page_size`
  // must pass IsValidPageSize. False only when libcrypto fails (output is then unspecified).
  bool Encrypt(uint32_t page_number, const uint8_t* input, uint8_t* output, size_t page_size);
  // False also when page 1 fails the wrong-key check (decrypted bytes 16..23 differ from the
  // clear ones, or the clear ones are not a header).
  bool Decrypt(uint32_t page_number, const uint8_t* input, uint8_t* output, size_t page_size);

 private:
  bool PageKeyAndIv(uint32_t page_number, uint8_t key[kKeySize], uint8_t iv[kKeySize]);
  bool Cbc(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
           uint8_t* output, size_t length);

  uint8_t file_key_[kKeySize];
  evp_cipher_ctx_st* cipher_ = nullptr;
  evp_md_ctx_st* digest_ = nullptr;
};
