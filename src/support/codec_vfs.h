// A SQLite VFS over the default one that keeps keyed databases encrypted on disk in the wxSQLite3
// "AES-128 CBC" page format (PageCodec): database pages, the page images of the rollback
// journal (checksums stay over the plaintext, as the codec library writes them). A WAL left by a
// peer is read (its frames decrypted) and checkpointed on close, but no frames are appended to
// it. Temporary files, statement journals and sort spills stay in memory. A connection whose key
// does not open the database file may not read its journal or WAL, so a wrong key can never roll
// back or checkpoint garbage.
#pragma once

#include <sqlite3.h>

// Registers the VFS with SQLite on first use (never as the default VFS) and returns its name
// for sqlite3_open_v2; null when it cannot be registered.
const char* CodecVfsName();

// The keying step of the codec library's `sqlite3_key`: keys the main database of a connection
// opened through CodecVfsName(), right after opening and before its first read. It has its own
// name because the SQLite linked here has no codec, and a function called sqlite3_key would
// clash with the real one of a codec-enabled SQLite that a framework library may load into the
// same process. An empty key leaves the connection unencrypted. Returns SQLITE_OK; SQLITE_MISUSE
// when the connection does not use this VFS; SQLITE_ERROR when the key cannot be derived.
int ApplyDatabaseKey(sqlite3* db, const void* key, int length);
