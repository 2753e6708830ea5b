# A program that dies by SIGKILL in the middle of a large encrypted transaction, for the crash
# recovery test. It is also a fully linked executable that certainly contains SQLite and
# libcrypto, beside the launcher itself, for the check that neither is exported.
raz_add_test_helper(support db_crash_writer ${CMAKE_SOURCE_DIR}/tests/support/db_crash_writer.cpp)
# Exports all of its own symbols (as a host of plug-ins may): only --exclude-libs keeps the
# archives' symbols out of its dynamic table then.
set_target_properties(db_crash_writer PROPERTIES ENABLE_EXPORTS ON)
if(TARGET CURL::libcurl)
  # Like the launcher: a shared library that itself uses OpenSSL symbols is in the link.
  target_link_libraries(db_crash_writer PRIVATE CURL::libcurl)
endif()

# SQLite and libcrypto are linked statically and must stay out of the dynamic symbol table: the
# framework libraries loaded at run time may carry their own SQLite.
add_test(NAME support.sqlite_and_openssl_symbols_not_exported
  COMMAND sh ${CMAKE_SOURCE_DIR}/tests/support/check_hidden_symbols.sh ${RAZ_CRYPTO_STATIC}
          $<TARGET_FILE:razuzirovoruza> --linked $<TARGET_FILE:db_crash_writer>)
set_tests_properties(support.sqlite_and_openssl_symbols_not_exported PROPERTIES LABELS unit)
