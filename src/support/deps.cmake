target_link_libraries(raz_support PUBLIC Boost::filesystem Boost::system)

# SQLite and libcrypto are linked statically and kept out of the executable's dynamic symbol
# table: the closed framework libraries loaded later may bring their own SQLite (and libcurl
# brings the shared libcrypto). Only these two archives are named: hiding every archive would
# also hide the allocator of a statically linked sanitizer runtime (clang's ASan, libFuzzer).
find_library(RAZ_SQLITE_STATIC NAMES libsqlite3.a REQUIRED)
find_library(RAZ_CRYPTO_STATIC NAMES libcrypto.a REQUIRED)
target_link_libraries(raz_support PUBLIC ${RAZ_SQLITE_STATIC} ${RAZ_CRYPTO_STATIC} ${CMAKE_DL_LIBS} m)
target_link_options(raz_support INTERFACE "LINKER:--exclude-libs,libsqlite3.a:libcrypto.a")
