#!/bin/sh
# Fails when an executable exports (in its dynamic symbol table) any SQLite symbol or any symbol
# of the static libcrypto archive. Usage: check_hidden_symbols.sh LIBCRYPTO.a [--linked] EXE...
# "--linked" before an executable also requires that it does contain SQLite and libcrypto code,
# so that the check is not passing only because nothing was linked in.
set -u
archive=$1
shift
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
nm -g --defined-only "$archive" 2>/dev/null | awk 'NF == 3 { print $3 }' | sort -u > "$listing"
if [ ! -s "$listing" ]; then
  echo "no symbols read from $archive"
  exit 1
fi
status=0
linked=no
for exe in "$@"; do
  if [ "$exe" = "--linked" ]; then
    linked=yes
    continue
  fi
  if [ ! -f "$exe" ]; then
    echo "FAIL: $exe was not built"
    status=1
    continue
  fi
  exported=$(nm -D --defined-only "$exe" | awk 'NF >= 3 { print $NF }' | sed 's/@.*//' | sort -u)
  bad=$( (printf '%s\n' "$exported" | grep -E '^(sqlite3|SSL_|EVP_|OPENSSL_|OSSL_|ossl_|CRYPTO_|ERR_|BIO_|RAND_|AES_|MD5)';
          printf '%s\n' "$exported" | grep -Fx -f "$listing") | sort -u)
  if [ -n "$bad" ]; then
    echo "FAIL: $exe exports $(printf '%s\n' "$bad" | wc -l) library symbols, for example:"
    printf '%s\n' "$bad" | head -20
    status=1
  else
    echo "ok: $exe exports no SQLite or OpenSSL symbol"
  fi
  if [ "$linked" = yes ]; then
    for symbol in sqlite3_open_v2 EVP_CipherInit_ex2; do
      if ! nm "$exe" | grep -Eq " [tT] $symbol\$"; then
        echo "FAIL: $exe does not contain $symbol, so the check above proves nothing"
        status=1
      fi
    done
  fi
  linked=no
done
exit $status
