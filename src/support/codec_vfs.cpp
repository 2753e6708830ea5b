#include "support/codec_vfs.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "support/page_codec.h"

namespace {

constexpr char kVfsName[] = "raz-aes128cbc";
// Files private to one connection and deleted on close; they never reach the disk here.
constexpr int kMemoryFileFlags = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                                 SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB;
// Atomic-write capabilities would let SQLite buffer the journal in memory and spill it in
// chunks that are not page records; without them every journal page goes through JournalWrite.
constexpr int kAtomicWriteCaps =
    SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 | SQLITE_IOCAP_ATOMIC1K | SQLITE_IOCAP_ATOMIC2K |
    SQLITE_IOCAP_ATOMIC4K | SQLITE_IOCAP_ATOMIC8K | SQLITE_IOCAP_ATOMIC16K |
    SQLITE_IOCAP_ATOMIC32K | SQLITE_IOCAP_ATOMIC64K | SQLITE_IOCAP_BATCH_ATOMIC;
constexpr uint8_t kSqliteMagic[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                      'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr sqlite3_int64 kWalHeaderSize = 32;
constexpr sqlite3_int64 kWalFrameHeaderSize = 24;
constexpr uint32_t kWalMagicLittleEndian = 0x377f0682;
constexpr uint32_t kWalMagicBigEndian = 0x377f0683;

enum class FileKind { kMainDb, kJournal, kWal, kPassThrough, kMemory };
enum class KeyCheck { kUnknown, kMatches, kWrong };

struct CodecFile;

// Everything a file needs besides the sqlite3_file that SQLite sees.
struct FileState {
  FileKind kind = FileKind::kPassThrough;
  CodecFile* main = nullptr;         // journal and WAL: the database file they belong to
  std::unique_ptr<PageCodec> codec;  // main database: set by ApplyDatabaseKey
  KeyCheck key_check = KeyCheck::kUnknown;
  size_t page_size = 0;  // main database: of the file on disk, 0 while not known
  std::vector<uint8_t> scratch;
  // Journal: a record is "page number (4 bytes), page image, checksum (4 bytes)", written as
  // three calls. A 4-byte write remembered here is taken as the page number of a page-sized
  // write right after it, unless it sits where the checksum of the last record goes.
  sqlite3_int64 page_number_offset = -1;
  uint32_t page_number = 0;
  sqlite3_int64 checksum_offset = -1;
  uint32_t journal_page_size = 0;
  // WAL header facts.
  uint32_t wal_page_size = 0;
  // Memory files.
  std::vector<uint8_t> memory;
};

// The object SQLite allocates: plain data only, the real file of the default VFS follows it.
struct CodecFile {
  sqlite3_file base;
  FileState* state;
  sqlite3_file* real;
};

sqlite3_vfs g_vfs;
sqlite3_vfs* BaseVfs() { return static_cast<sqlite3_vfs*>(g_vfs.pAppData); }

uint32_t GetBigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
bool Resize(std::vector<uint8_t>& buffer, size_t size) {
  try {
    if (buffer.size() < size) buffer.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int RealRead(CodecFile* f, void* buffer, int amount, sqlite3_int64 offset) {
  return f->real->pMethods->xRead(f->real, buffer, amount, offset);
}
int RealWrite(CodecFile* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return f->real->pMethods->xWrite(f->real, buffer, amount, offset);
}

PageCodec* CodecOf(CodecFile* f) {
  CodecFile* main = f->state->kind == FileKind::kMainDb ? f : f->state->main;
  return main != nullptr ? main->state->codec.get() : nullptr;
}

bool IsPageAligned(int amount, sqlite3_int64 offset) {
  return amount > 0 && PageCodec::IsValidPageSize(static_cast<size_t>(amount)) &&
         offset % amount == 0;
}

// Page size in clear header bytes 16..17 of the database file, 0 when they are not a header.
size_t ClearPageSize(const uint8_t* header) {
  if (!PageCodec::ClearHeaderLooksValid(header + 16)) return 0;
  const size_t size = (static_cast<size_t>(header[16]) << 8) | header[17];
  return size == 1 ? 65536 : size;
}

// Whether the connection's key (or its lack of one) opens the database file, judged by page 1
// on disk; true while the file has no page 1 yet, since there is nothing to tell by.
bool KeyOpensDatabase(CodecFile* main) {
  FileState* s = main->state;
  if (s->key_check != KeyCheck::kUnknown) return s->key_check == KeyCheck::kMatches;
  uint8_t header[24];
  if (RealRead(main, header, sizeof(header), 0) != SQLITE_OK) return true;
  bool matches = false;
  if (!s->codec) {
    matches = std::memcmp(header, kSqliteMagic, sizeof(kSqliteMagic)) == 0;
  } else if (const size_t page_size = ClearPageSize(header); page_size != 0) {
    if (!Resize(s->scratch, 2 * page_size)) return false;
    const int rc = RealRead(main, s->scratch.data(), static_cast<int>(page_size), 0);
    if (rc == SQLITE_IOERR_SHORT_READ) return true;
    matches = rc == SQLITE_OK &&
              s->codec->Decrypt(1, s->scratch.data(), s->scratch.data() + page_size, page_size);
    OPENSSL_cleanse(s->scratch.data() + page_size, page_size);
  }
  s->key_check = matches ? KeyCheck::kMatches : KeyCheck::kWrong;
  return matches;
}

// ---- main database file ----

// SQLite reads a few header fields of page 1 on their own (100 bytes at open, the change
// counter at offset 24 before each transaction): answer them from the decrypted page.
int ReadPartOfPageOne(CodecFile* f, void* buffer, int amount, sqlite3_int64 offset) {
  FileState* s = f->state;
  uint8_t header[24];
  int rc = RealRead(f, header, sizeof(header), 0);
  const size_t page_size = rc == SQLITE_OK ? ClearPageSize(header) : 0;
  if (page_size == 0 || offset < 0 || static_cast<size_t>(offset) + amount > page_size ||
      !Resize(s->scratch, 2 * page_size)) {
    return RealRead(f, buffer, amount, offset);
  }
  uint8_t* raw = s->scratch.data();
  uint8_t* plain = raw + page_size;
  rc = RealRead(f, raw, static_cast<int>(page_size), 0);
  if (rc == SQLITE_OK && s->codec->Decrypt(1, raw, plain, page_size)) {
    std::memcpy(buffer, plain + offset, amount);
  } else {
    rc = RealRead(f, buffer, amount, offset);
  }
  OPENSSL_cleanse(plain, page_size);
  return rc;
}

int MainRead(CodecFile* f, void* buffer, int amount, sqlite3_int64 offset) {
  FileState* s = f->state;
  if (!s->codec) return RealRead(f, buffer, amount, offset);
  if (!IsPageAligned(amount, offset)) return ReadPartOfPageOne(f, buffer, amount, offset);
  const int rc = RealRead(f, buffer, amount, offset);
  if (rc != SQLITE_OK) return rc;  // a short read leaves zeros, which SQLite takes as no page
  if (!Resize(s->scratch, amount)) return SQLITE_IOERR_NOMEM;
  const auto page_number = static_cast<uint32_t>(offset / amount + 1);
  if (s->codec->Decrypt(page_number, static_cast<uint8_t*>(buffer), s->scratch.data(), amount)) {
    std::memcpy(buffer, s->scratch.data(), amount);
    OPENSSL_cleanse(s->scratch.data(), amount);
    return SQLITE_OK;
  }
  if (page_number != 1) return SQLITE_IOERR_READ;
  // A wrong key, or a file that is not encrypted: hand over page 1 without its magic string, so
  // that SQLite reports "file is not a database" instead of reading a plain file through a key
  // (and then writing encrypted pages into it).
  std::memset(buffer, 0, sizeof(kSqliteMagic));
  return SQLITE_OK;
}

// Page size of the database file: from its clear header, or 0 for a file without page 1.
size_t FilePageSize(CodecFile* f) {
  FileState* s = f->state;
  if (s->page_size == 0) {
    uint8_t header[24];
    if (RealRead(f, header, sizeof(header), 0) == SQLITE_OK) s->page_size = ClearPageSize(header);
  }
  return s->page_size;
}

int MainWrite(CodecFile* f, const void* buffer, int amount, sqlite3_int64 offset) {
  FileState* s = f->state;
  if (!s->codec) return RealWrite(f, buffer, amount, offset);
  // The pager writes whole pages only; anything else cannot be encrypted, so it is refused
  // rather than written in clear.
  if (!IsPageAligned(amount, offset)) return SQLITE_IOERR_WRITE;
  // A page size change (VACUUM or a backup from a database with another page size) makes the
  // pager write pages of the old size holding pages of the new one; each unit of encryption is a
  // page of the new size, which a single write does not tell. Refuse it: the transaction rolls
  // back and the file keeps its page size.
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (offset == 0) {
    const size_t declared = ClearPageSize(bytes);
    if (declared != 0 && declared != static_cast<size_t>(amount)) return SQLITE_IOERR_WRITE;
  }
  const size_t file_page_size = FilePageSize(f);
  if (file_page_size != 0 && file_page_size != static_cast<size_t>(amount)) {
    return SQLITE_IOERR_WRITE;
  }
  if (!Resize(s->scratch, amount)) return SQLITE_IOERR_NOMEM;
  const auto page_number = static_cast<uint32_t>(offset / amount + 1);
  if (!s->codec->Encrypt(page_number, bytes, s->scratch.data(), amount)) {
    return SQLITE_IOERR_WRITE;
  }
  const int rc = RealWrite(f, s->scratch.data(), amount, offset);
  if (rc == SQLITE_OK && offset == 0) s->page_size = static_cast<size_t>(amount);
  return rc;
}

// ---- rollback journal ----

uint32_t JournalPageSize(CodecFile* f) {
  FileState* s = f->state;
  if (s->journal_page_size == 0) {
    uint8_t field[4];
    if (RealRead(f, field, sizeof(field), 24) == SQLITE_OK &&
        PageCodec::IsValidPageSize(GetBigEndian32(field))) {
      s->journal_page_size = GetBigEndian32(field);
    }
  }
  return s->journal_page_size;
}

int JournalRead(CodecFile* f, void* buffer, int amount, sqlite3_int64 offset) {
  if (f->state->main == nullptr) return RealRead(f, buffer, amount, offset);
  if (!KeyOpensDatabase(f->state->main)) return SQLITE_IOERR_READ;
  PageCodec* codec = CodecOf(f);
  if (codec == nullptr || offset < 4 || !PageCodec::IsValidPageSize(amount) ||
      static_cast<uint32_t>(amount) != JournalPageSize(f)) {
    return RealRead(f, buffer, amount, offset);
  }
  uint8_t number[4];
  int rc = RealRead(f, number, sizeof(number), offset - 4);
  if (rc == SQLITE_OK) rc = RealRead(f, buffer, amount, offset);
  if (rc != SQLITE_OK) return rc;
  FileState* s = f->state;
  if (!Resize(s->scratch, amount)) return SQLITE_IOERR_NOMEM;
  if (!codec->Decrypt(GetBigEndian32(number), static_cast<uint8_t*>(buffer), s->scratch.data(),
                      amount)) {
    return SQLITE_IOERR_READ;  // never replay an image that does not decrypt
  }
  std::memcpy(buffer, s->scratch.data(), amount);
  OPENSSL_cleanse(s->scratch.data(), amount);
  return SQLITE_OK;
}

int JournalWrite(CodecFile* f, const void* buffer, int amount, sqlite3_int64 offset) {
  FileState* s = f->state;
  PageCodec* codec = CodecOf(f);
  if (codec == nullptr) return RealWrite(f, buffer, amount, offset);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  if (offset == 0 && amount >= 28) {
    const uint32_t size = GetBigEndian32(bytes + 24);
    s->journal_page_size = PageCodec::IsValidPageSize(size) ? size : 0;
  }
  if (amount == 4) {
    if (offset == s->checksum_offset) {
      s->page_number_offset = -1;
    } else {
      s->page_number_offset = offset;
      s->page_number = GetBigEndian32(bytes);
    }
    s->checksum_offset = -1;
    return RealWrite(f, buffer, amount, offset);
  }
  const bool is_record = s->page_number_offset >= 0 && offset == s->page_number_offset + 4 &&
                         s->page_number != 0 && PageCodec::IsValidPageSize(amount);
  const uint32_t page_number = s->page_number;
  s->page_number_offset = -1;
  s->checksum_offset = -1;
  if (!is_record) return RealWrite(f, buffer, amount, offset);
  if (!Resize(s->scratch, amount)) return SQLITE_IOERR_NOMEM;
  if (!codec->Encrypt(page_number, bytes, s->scratch.data(), amount)) return SQLITE_IOERR_WRITE;
  s->checksum_offset = offset + amount;
  return RealWrite(f, s->scratch.data(), amount, offset);
}

// ---- WAL ----

uint32_t WalPageSize(CodecFile* f) {
  FileState* s = f->state;
  if (s->wal_page_size == 0) {
    uint8_t header[kWalHeaderSize];
    if (RealRead(f, header, sizeof(header), 0) != SQLITE_OK) return 0;
    const uint32_t magic = GetBigEndian32(header);
    const uint32_t size = GetBigEndian32(header + 8);
    if ((magic != kWalMagicLittleEndian && magic != kWalMagicBigEndian) ||
        !PageCodec::IsValidPageSize(size)) {
      return 0;
    }
    s->wal_page_size = size;
  }
  return s->wal_page_size;
}

int WalRead(CodecFile* f, void* buffer, int amount, sqlite3_int64 offset) {
  if (f->state->main == nullptr) return RealRead(f, buffer, amount, offset);
  if (!KeyOpensDatabase(f->state->main)) return SQLITE_IOERR_READ;
  PageCodec* codec = CodecOf(f);
  // Recovery reads whole frames and checks their checksums over the stored (encrypted) bytes;
  // only the page reads of a single frame's data are decrypted.
  const uint32_t page_size = codec != nullptr && offset >= kWalHeaderSize ? WalPageSize(f) : 0;
  const sqlite3_int64 frame_size = page_size + kWalFrameHeaderSize;
  if (page_size == 0 || static_cast<uint32_t>(amount) != page_size ||
      (offset - kWalHeaderSize) % frame_size != kWalFrameHeaderSize) {
    return RealRead(f, buffer, amount, offset);
  }
  uint8_t number[4];
  int rc = RealRead(f, number, sizeof(number), offset - kWalFrameHeaderSize);
  if (rc == SQLITE_OK) rc = RealRead(f, buffer, amount, offset);
  if (rc != SQLITE_OK) return rc;
  FileState* s = f->state;
  if (!Resize(s->scratch, amount)) return SQLITE_IOERR_NOMEM;
  if (!codec->Decrypt(GetBigEndian32(number), static_cast<uint8_t*>(buffer), s->scratch.data(),
                      amount)) {
    return SQLITE_IOERR_READ;
  }
  std::memcpy(buffer, s->scratch.data(), amount);
  OPENSSL_cleanse(s->scratch.data(), amount);
  return SQLITE_OK;
}

// SQLite computes WAL frame checksums before the VFS sees the frame, over the plaintext, while
// the codec library's WAL files carry them over the encrypted bytes (and its connections chain
// new frames from the checksum kept in the shared wal-index). A frame appended here could not
// keep both right, so a keyed connection reads a peer's WAL and checkpoints it into the
// database file on close, but writes no frames: its write transactions on such a database fail
// with SQLITE_READONLY, leaving the WAL as it was.
int WalWrite(CodecFile* f, const void* buffer, int amount, sqlite3_int64 offset) {
  if (CodecOf(f) == nullptr) return RealWrite(f, buffer, amount, offset);
  return SQLITE_READONLY;
}

// ---- io methods of files on disk ----

CodecFile* AsCodec(sqlite3_file* file) { return reinterpret_cast<CodecFile*>(file); }

int DiskClose(sqlite3_file* file) {
  CodecFile* f = AsCodec(file);
  const int rc = f->real->pMethods != nullptr ? f->real->pMethods->xClose(f->real) : SQLITE_OK;
  if (!f->state->scratch.empty()) {
    OPENSSL_cleanse(f->state->scratch.data(), f->state->scratch.size());
  }
  delete f->state;
  f->state = nullptr;
  return rc;
}

int DiskRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = AsCodec(file);
  switch (f->state->kind) {
    case FileKind::kMainDb:
      return MainRead(f, buffer, amount, offset);
    case FileKind::kJournal:
      return JournalRead(f, buffer, amount, offset);
    case FileKind::kWal:
      return WalRead(f, buffer, amount, offset);
    default:
      return RealRead(f, buffer, amount, offset);
  }
}

int DiskWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  CodecFile* f = AsCodec(file);
  switch (f->state->kind) {
    case FileKind::kMainDb:
      return MainWrite(f, buffer, amount, offset);
    case FileKind::kJournal:
      return JournalWrite(f, buffer, amount, offset);
    case FileKind::kWal:
      return WalWrite(f, buffer, amount, offset);
    default:
      return RealWrite(f, buffer, amount, offset);
  }
}

int DiskTruncate(sqlite3_file* file, sqlite3_int64 size) {
  CodecFile* f = AsCodec(file);
  if (f->state->kind == FileKind::kJournal) f->state->journal_page_size = 0;
  if (f->state->kind == FileKind::kWal) f->state->wal_page_size = 0;
  if (f->state->kind == FileKind::kMainDb && size == 0) f->state->page_size = 0;
  return f->real->pMethods->xTruncate(f->real, size);
}
int DiskSync(sqlite3_file* file, int flags) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xSync(real, flags);
}
int DiskFileSize(sqlite3_file* file, sqlite3_int64* size) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xFileSize(real, size);
}
int DiskLock(sqlite3_file* file, int level) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xLock(real, level);
}
int DiskUnlock(sqlite3_file* file, int level) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xUnlock(real, level);
}
int DiskCheckReservedLock(sqlite3_file* file, int* out) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xCheckReservedLock(real, out);
}
int DiskFileControl(sqlite3_file* file, int op, void* arg) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xFileControl(real, op, arg);
}
int DiskSectorSize(sqlite3_file* file) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xSectorSize(real);
}
int DiskDeviceCharacteristics(sqlite3_file* file) {
  sqlite3_file* real = AsCodec(file)->real;
  return real->pMethods->xDeviceCharacteristics(real) & ~kAtomicWriteCaps;
}
int DiskShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  sqlite3_file* real = AsCodec(file)->real;
  if (real->pMethods->iVersion < 2) return SQLITE_IOERR_SHMMAP;
  return real->pMethods->xShmMap(real, region, size, extend, out);
}
int DiskShmLock(sqlite3_file* file, int offset, int n, int flags) {
  sqlite3_file* real = AsCodec(file)->real;
  if (real->pMethods->iVersion < 2) return SQLITE_IOERR_SHMLOCK;
  return real->pMethods->xShmLock(real, offset, n, flags);
}
void DiskShmBarrier(sqlite3_file* file) {
  sqlite3_file* real = AsCodec(file)->real;
  if (real->pMethods->iVersion >= 2) real->pMethods->xShmBarrier(real);
}
int DiskShmUnmap(sqlite3_file* file, int delete_flag) {
  sqlite3_file* real = AsCodec(file)->real;
  if (real->pMethods->iVersion < 2) return SQLITE_OK;
  return real->pMethods->xShmUnmap(real, delete_flag);
}

// Version 2: no xFetch, so SQLite never maps the database and reads every page through xRead.
const sqlite3_io_methods kDiskMethods = {2,
                                         DiskClose,
                                         DiskRead,
                                         DiskWrite,
                                         DiskTruncate,
                                         DiskSync,
                                         DiskFileSize,
                                         DiskLock,
                                         DiskUnlock,
                                         DiskCheckReservedLock,
                                         DiskFileControl,
                                         DiskSectorSize,
                                         DiskDeviceCharacteristics,
                                         DiskShmMap,
                                         DiskShmLock,
                                         DiskShmBarrier,
                                         DiskShmUnmap,
                                         nullptr,
                                         nullptr};

// ---- memory files ----

int MemoryClose(sqlite3_file* file) {
  CodecFile* f = AsCodec(file);
  if (!f->state->memory.empty()) {
    OPENSSL_cleanse(f->state->memory.data(), f->state->memory.size());
  }
  delete f->state;
  f->state = nullptr;
  return SQLITE_OK;
}
int MemoryRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  const std::vector<uint8_t>& data = AsCodec(file)->state->memory;
  const auto size = static_cast<sqlite3_int64>(data.size());
  const sqlite3_int64 available =
      offset >= size ? 0 : std::min<sqlite3_int64>(amount, size - offset);
  if (available > 0) std::memcpy(buffer, data.data() + offset, available);
  if (available == amount) return SQLITE_OK;
  std::memset(static_cast<uint8_t*>(buffer) + available, 0, amount - available);
  return SQLITE_IOERR_SHORT_READ;
}
int MemoryWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  std::vector<uint8_t>& data = AsCodec(file)->state->memory;
  if (!Resize(data, static_cast<size_t>(offset) + amount)) return SQLITE_IOERR_NOMEM;
  std::memcpy(data.data() + offset, buffer, amount);
  return SQLITE_OK;
}
int MemoryTruncate(sqlite3_file* file, sqlite3_int64 size) {
  std::vector<uint8_t>& data = AsCodec(file)->state->memory;
  if (static_cast<sqlite3_int64>(data.size()) > size) data.resize(size);
  return SQLITE_OK;
}
int MemorySync(sqlite3_file*, int) { return SQLITE_OK; }
int MemoryFileSize(sqlite3_file* file, sqlite3_int64* size) {
  *size = static_cast<sqlite3_int64>(AsCodec(file)->state->memory.size());
  return SQLITE_OK;
}
int MemoryLock(sqlite3_file*, int) { return SQLITE_OK; }
int MemoryCheckReservedLock(sqlite3_file*, int* out) {
  *out = 0;
  return SQLITE_OK;
}
int MemoryFileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int MemorySectorSize(sqlite3_file*) { return 4096; }
int MemoryDeviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kMemoryMethods = {1,
                                           MemoryClose,
                                           MemoryRead,
                                           MemoryWrite,
                                           MemoryTruncate,
                                           MemorySync,
                                           MemoryFileSize,
                                           MemoryLock,
                                           MemoryLock,
                                           MemoryCheckReservedLock,
                                           MemoryFileControl,
                                           MemorySectorSize,
                                           MemoryDeviceCharacteristics,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};

// ---- the VFS ----

constexpr int RoundUp8(size_t n) { return static_cast<int>((n + 7) & ~static_cast<size_t>(7)); }

int VfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  CodecFile* f = AsCodec(file);
  f->base.pMethods = nullptr;
  f->state = new (std::nothrow) FileState();
  f->real =
      reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + RoundUp8(sizeof(CodecFile)));
  if (f->state == nullptr) return SQLITE_NOMEM;
  if ((flags & kMemoryFileFlags) != 0) {
    f->state->kind = FileKind::kMemory;
    f->base.pMethods = &kMemoryMethods;
    if (out_flags != nullptr) *out_flags = flags;
    return SQLITE_OK;
  }
  std::memset(f->real, 0, BaseVfs()->szOsFile);
  const int rc = BaseVfs()->xOpen(BaseVfs(), name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    if (f->real->pMethods != nullptr) f->real->pMethods->xClose(f->real);
    delete f->state;
    f->state = nullptr;
    return rc;
  }
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0) {
    f->state->kind = FileKind::kMainDb;
  } else if ((flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0 && name != nullptr) {
    f->state->kind = (flags & SQLITE_OPEN_WAL) != 0 ? FileKind::kWal : FileKind::kJournal;
    // The pager's own file name leads back to its database file.
    sqlite3_file* main = sqlite3_database_file_object(name);
    if (main != nullptr && main->pMethods == &kDiskMethods) f->state->main = AsCodec(main);
  }
  f->base.pMethods = &kDiskMethods;
  return SQLITE_OK;
}

int VfsDelete(sqlite3_vfs*, const char* name, int sync_dir) {
  return BaseVfs()->xDelete(BaseVfs(), name, sync_dir);
}
int VfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return BaseVfs()->xAccess(BaseVfs(), name, flags, out);
}
int VfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return BaseVfs()->xFullPathname(BaseVfs(), name, size, out);
}
void* VfsDlOpen(sqlite3_vfs*, const char* name) { return BaseVfs()->xDlOpen(BaseVfs(), name); }
void VfsDlError(sqlite3_vfs*, int size, char* out) { BaseVfs()->xDlError(BaseVfs(), size, out); }
void (*VfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return BaseVfs()->xDlSym(BaseVfs(), handle, symbol);
}
void VfsDlClose(sqlite3_vfs*, void* handle) { BaseVfs()->xDlClose(BaseVfs(), handle); }
int VfsRandomness(sqlite3_vfs*, int size, char* out) {
  return BaseVfs()->xRandomness(BaseVfs(), size, out);
}
int VfsSleep(sqlite3_vfs*, int microseconds) { return BaseVfs()->xSleep(BaseVfs(), microseconds); }
int VfsCurrentTime(sqlite3_vfs*, double* out) { return BaseVfs()->xCurrentTime(BaseVfs(), out); }
int VfsGetLastError(sqlite3_vfs*, int size, char* out) {
  return BaseVfs()->xGetLastError != nullptr ? BaseVfs()->xGetLastError(BaseVfs(), size, out) : 0;
}
int VfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return BaseVfs()->xCurrentTimeInt64(BaseVfs(), out);
}

bool RegisterVfs() {
  if (sqlite3_initialize() != SQLITE_OK) return false;
  sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
  if (base == nullptr || base->iVersion < 2) return false;
  g_vfs.iVersion = 2;
  g_vfs.szOsFile = RoundUp8(sizeof(CodecFile)) + base->szOsFile;
  g_vfs.mxPathname = base->mxPathname;
  g_vfs.zName = kVfsName;
  g_vfs.pAppData = base;
  g_vfs.xOpen = VfsOpen;
  g_vfs.xDelete = VfsDelete;
  g_vfs.xAccess = VfsAccess;
  g_vfs.xFullPathname = VfsFullPathname;
  g_vfs.xDlOpen = VfsDlOpen;
  g_vfs.xDlError = VfsDlError;
  g_vfs.xDlSym = VfsDlSym;
  g_vfs.xDlClose = VfsDlClose;
  g_vfs.xRandomness = VfsRandomness;
  g_vfs.xSleep = VfsSleep;
  g_vfs.xCurrentTime = VfsCurrentTime;
  g_vfs.xGetLastError = VfsGetLastError;
  g_vfs.xCurrentTimeInt64 = VfsCurrentTimeInt64;
  return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK;
}

}  // namespace

const char* CodecVfsName() {
  static const bool registered = RegisterVfs();
  return registered ? kVfsName : nullptr;
}

int ApplyDatabaseKey(sqlite3* db, const void* key, int length) {
  if (db == nullptr || length < 0) return SQLITE_MISUSE;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods != &kDiskMethods) {
    return SQLITE_MISUSE;
  }
  std::unique_ptr<PageCodec> codec;
  if (key != nullptr && length > 0) {
    uint8_t file_key[PageCodec::kKeySize];
    if (!PageCodec::DeriveFileKey(key, static_cast<size_t>(length), file_key)) {
      return SQLITE_ERROR;
    }
    codec.reset(new (std::nothrow) PageCodec(file_key));
    OPENSSL_cleanse(file_key, sizeof(file_key));
    if (codec == nullptr) return SQLITE_NOMEM;
  }
  sqlite3_mutex_enter(sqlite3_db_mutex(db));
  FileState* state = AsCodec(file)->state;
  state->codec = std::move(codec);
  state->key_check = KeyCheck::kUnknown;
  sqlite3_mutex_leave(sqlite3_db_mutex(db));
  return SQLITE_OK;
}
