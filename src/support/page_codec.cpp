/*
 * Encrypts and decrypts SQLite pages. A passphrase becomes a 16-byte file key through MD5 and RC4
 * rounds. Each page then gets an MD5 key made from that file key, its page number and a salt, plus
 * an IV generated from its number alone, and is run through AES-128-CBC without padding. A
 * PageCodec keeps its own copy of the file key and one cipher context and one digest context
 * reused by every call, so calls on one instance must not run concurrently. Page 1 is split into
 * two chains so that header bytes 16..23 stay readable and act as a wrong-key check.
 */
#include "support/page_codec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <utility>

namespace {

// The 32-byte password padding string of PDF encryption.
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr uint8_t kPageKeySalt[4] = {'s', 'A', 'l', 'T'};
// Decrypt writes this over bytes 0..15 of page 1, whose ciphertext is only half kept on disk.
constexpr uint8_t kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                      'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr size_t kMd5Size = 16;

// Fetched once: implicit fetching on every page would cost a provider look-up each time.
const EVP_MD* Md5() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return md;
}

const EVP_CIPHER* Aes128Cbc() {
  static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
  return cipher;
}

bool Md5Once(const uint8_t* data, size_t length, uint8_t out[kMd5Size]) {
  const EVP_MD* md = Md5();
  return md != nullptr && EVP_Digest(data, length, out, nullptr, md, nullptr) == 1;
}

// Plain RC4 (full key schedule, no dropped bytes). OpenSSL 3 keeps RC4 in its legacy provider,
// which is not loaded by default, and the key derivation needs only 20 runs over 32 bytes.
void Rc4(const uint8_t* key, size_t key_length, uint8_t* data, size_t length) {
  // key_length must be nonzero for the modulo below; the one caller passes 16-byte round keys.
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + key[i % key_length]);
    std::swap(s[i], s[j]);
  }
  uint8_t a = 0;
  uint8_t b = 0;
  for (size_t n = 0; n < length; ++n) {
    a = static_cast<uint8_t>(a + 1);
    b = static_cast<uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    data[n] ^= s[static_cast<uint8_t>(s[a] + s[b])];
  }
  OPENSSL_cleanse(s, sizeof(s));
}

void PutLittleEndian32(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value >> 16);
  out[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

bool PageCodec::DeriveFileKey(const void* passphrase, size_t length, uint8_t key[kKeySize]) {
  if (passphrase == nullptr || length == 0) return false;
  // A 23-byte passphrase fills user_pad with its 23 bytes followed by the first 9 padding bytes;
  // bytes past the 32nd are ignored.
  if (length > sizeof(kPadding)) length = sizeof(kPadding);
  uint8_t user_pad[32];
  std::memcpy(user_pad, passphrase, length);
  std::memcpy(user_pad + length, kPadding, sizeof(user_pad) - length);

  // The owner password is empty, so this digest is the same for every passphrase.
  uint8_t owner_digest[kMd5Size];
  bool ok = Md5Once(kPadding, sizeof(kPadding), owner_digest);
  for (int i = 0; ok && i < 50; ++i) ok = Md5Once(owner_digest, kMd5Size, owner_digest);

  // userPad || ownerKey, hashed together below.
  uint8_t both[64];
  std::memcpy(both, user_pad, 32);
  std::memcpy(both + 32, user_pad, 32);
  // Twenty RC4 passes run over the second half only, each keyed with the owner digest XORed with
  // the round index 0..19; the first half stays user_pad.
  for (int i = 0; ok && i < 20; ++i) {
    uint8_t round_key[kMd5Size];
    for (size_t n = 0; n < kMd5Size; ++n) round_key[n] = owner_digest[n] ^ static_cast<uint8_t>(i);
    Rc4(round_key, sizeof(round_key), both + 32, 32);
    OPENSSL_cleanse(round_key, sizeof(round_key));
  }
  uint8_t digest[kMd5Size];
  ok = ok && Md5Once(both, sizeof(both), digest);
  for (int i = 0; ok && i < 50; ++i) ok = Md5Once(digest, kMd5Size, digest);
  // kKeySize and kMd5Size are both 16, so the whole final digest becomes the key; on failure `key`
  // is left untouched.
  if (ok) std::memcpy(key, digest, kKeySize);
  OPENSSL_cleanse(user_pad, sizeof(user_pad));
  OPENSSL_cleanse(both, sizeof(both));
  OPENSSL_cleanse(digest, sizeof(digest));
  return ok;
}

bool PageCodec::DerivePageKey(const uint8_t file_key[kKeySize], uint32_t page_number,
                              uint8_t key[kKeySize]) {
  // The hashed input is 24 bytes: the file key, the page number little-endian, then the four salt
  // bytes, so page 258 contributes 02 01 00 00.
  uint8_t input[kKeySize + 8];
  std::memcpy(input, file_key, kKeySize);
  PutLittleEndian32(page_number, input + kKeySize);
  std::memcpy(input + kKeySize + 4, kPageKeySalt, sizeof(kPageKeySalt));
  const bool ok = Md5Once(input, sizeof(input), key);
  OPENSSL_cleanse(input, sizeof(input));
  return ok;
}

bool PageCodec::DerivePageIv(uint32_t page_number, uint8_t iv[kKeySize]) {
  // A Park-Miller style generator seeded with the page number (Schrage's method, 32-bit signed).
  uint8_t seed[16];
  // The seed is the page number plus one: for page 1, z starts at 2 and the first word is 40692 *
  // 2 = 81384.
  int64_t z = static_cast<int64_t>(page_number) + 1;
  for (int i = 0; i < 4; ++i) {
    const int64_t q = z / 52774;
    z = 40692 * (z - 52774 * q) - 3791 * q;
    if (z < 0) z += 2147483399;
    PutLittleEndian32(static_cast<uint32_t>(z), seed + 4 * i);
  }
  // The four 32-bit words give 16 bytes, which MD5 turns into the IV.
  return Md5Once(seed, sizeof(seed), iv);
}

bool PageCodec::IsValidPageSize(size_t size) {
  // 4096 & 4095 is 0, so 4096 passes; 3000 & 2999 is not 0, so 3000 fails.
  return size >= kMinPageSize && size <= kMaxPageSize && (size & (size - 1)) == 0;
}

bool PageCodec::ClearHeaderLooksValid(const uint8_t* header) {
  size_t page_size = (static_cast<size_t>(header[0]) << 8) | header[1];
  // SQLite stores 65536 as 1 because it does not fit in two bytes; bytes 0x10 0x00 read as 4096.
  if (page_size == 1) page_size = 65536;
  return IsValidPageSize(page_size) && header[5] == 0x40 && header[6] == 0x20 && header[7] == 0x20;
}

PageCodec::PageCodec(const uint8_t file_key[kKeySize])
    : cipher_(EVP_CIPHER_CTX_new()), digest_(EVP_MD_CTX_new()) {
  std::memcpy(file_key_, file_key, kKeySize);
}

PageCodec::~PageCodec() {
  OPENSSL_cleanse(file_key_, sizeof(file_key_));
  EVP_CIPHER_CTX_free(cipher_);  // also wipes the expanded key schedule
  EVP_MD_CTX_free(digest_);
}

bool PageCodec::PageKeyAndIv(uint32_t page_number, uint8_t key[kKeySize], uint8_t iv[kKeySize]) {
  // Computes the same key as DerivePageKey, but through the instance's reusable digest context and
  // the cached MD5.
  if (digest_ == nullptr || Md5() == nullptr) return false;
  uint8_t input[kKeySize + 8];
  std::memcpy(input, file_key_, kKeySize);
  PutLittleEndian32(page_number, input + kKeySize);
  std::memcpy(input + kKeySize + 4, kPageKeySalt, sizeof(kPageKeySalt));
  const bool ok = EVP_DigestInit_ex2(digest_, Md5(), nullptr) == 1 &&
                  EVP_DigestUpdate(digest_, input, sizeof(input)) == 1 &&
                  EVP_DigestFinal_ex(digest_, key, nullptr) == 1;
  OPENSSL_cleanse(input, sizeof(input));
  return ok && DerivePageIv(page_number, iv);
}

bool PageCodec::Cbc(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
                    uint8_t* output, size_t length) {
  // Padding is off, so the length must be a multiple of 16, which every valid page size is; the
  // final length check catches any shortfall.
  if (cipher_ == nullptr || Aes128Cbc() == nullptr) return false;
  int written = 0;
  int final_written = 0;
  return EVP_CipherInit_ex2(cipher_, Aes128Cbc(), key, iv, encrypt ? 1 : 0, nullptr) == 1 &&
         EVP_CIPHER_CTX_set_padding(cipher_, 0) == 1 &&
         EVP_CipherUpdate(cipher_, output, &written, input, static_cast<int>(length)) == 1 &&
         EVP_CipherFinal_ex(cipher_, output + written, &final_written) == 1 &&
         static_cast<size_t>(written + final_written) == length;
}

bool PageCodec::Encrypt(uint32_t page_number, const uint8_t* input, uint8_t* output,
                        size_t page_size) {
  // SQLite numbers pages from 1, so page 0 is refused.
  if (!IsValidPageSize(page_size) || page_number == 0) return false;
  uint8_t key[kKeySize];
  uint8_t iv[kKeySize];
  bool ok = PageKeyAndIv(page_number, key, iv);
  if (ok && page_number != 1) {
    ok = Cbc(true, key, iv, input, output, page_size);
  } else if (ok) {
    // Page 1: bytes 0..15 and 16..end are encrypted separately (the IV restarts); the first
    // half-block of each is kept, and header bytes 16..23 stay in clear so that the page size
    // can be read before decrypting.
    uint8_t first[16];
    uint8_t clear_header[8];
    // Saved before the second Cbc, because with output == input that call overwrites bytes 16..23.
    std::memcpy(clear_header, input + 16, 8);
    // Both calls start from the same IV: bytes 0..15 become one block in `first`, and bytes
    // 16..end are encrypted as their own chain.
    ok = Cbc(true, key, iv, input, first, 16) &&
         Cbc(true, key, iv, input + 16, output + 16, page_size - 16);
    if (ok) {
      // Disk bytes 0..7 keep half of block 0's ciphertext, bytes 8..15 take the first 8 ciphertext
      // bytes of the 16..end chain, and bytes 16..23 get the clear header. The copy into 8..15
      // must happen before 16..23 is overwritten.
      std::memcpy(output, first, 8);
      std::memcpy(output + 8, output + 16, 8);
      std::memcpy(output + 16, clear_header, 8);
    }
    OPENSSL_cleanse(first, sizeof(first));
  }
  OPENSSL_cleanse(key, sizeof(key));
  return ok;
}

bool PageCodec::Decrypt(uint32_t page_number, const uint8_t* input, uint8_t* output,
                        size_t page_size) {
  if (!IsValidPageSize(page_size) || page_number == 0) return false;
  // Checked before any key work, so a page whose clear header bytes are not plausible is refused
  // at once.
  if (page_number == 1 && !ClearHeaderLooksValid(input + 16)) return false;
  uint8_t key[kKeySize];
  uint8_t iv[kKeySize];
  bool ok = PageKeyAndIv(page_number, key, iv);
  if (ok && page_number != 1) {
    ok = Cbc(false, key, iv, input, output, page_size);
  } else if (ok) {
    // The ciphertext of bytes 16..end is disk bytes 8..15 followed by disk bytes 24..end.
    uint8_t clear_header[8];
    // Copied first because the memmove below writes bytes 16..23 of `output`, which may be
    // `input`.
    std::memcpy(clear_header, input + 16, 8);
    std::memmove(output + 16, input + 8, 8);
    // When decrypting in place, bytes 24..end already sit where the ciphertext chain needs them.
    if (output != input) std::memcpy(output + 24, input + 24, page_size - 24);
    // The decrypted bytes 16..23 must equal the clear copy; a wrong key yields different bytes and
    // the page is rejected.
    ok = Cbc(false, key, iv, output + 16, output + 16, page_size - 16) &&
         std::memcmp(output + 16, clear_header, 8) == 0;
    // Bytes 0..15 of page 1 are always SQLite's fixed header string, so they are restored rather
    // than decrypted, even when the check above failed.
    std::memcpy(output, kSqliteMagic, sizeof(kSqliteMagic));
  }
  OPENSSL_cleanse(key, sizeof(key));
  return ok;
}
