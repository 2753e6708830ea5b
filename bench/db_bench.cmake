# Page cipher throughput against OpenSSL's own AES-128-CBC, and inserts into an encrypted file
# against a plain one; each pair runs in one process and its ratio is printed at the end.
add_executable(db_bench ${CMAKE_CURRENT_LIST_DIR}/db_bench.cpp)
target_link_libraries(db_bench PRIVATE raz_support benchmark::benchmark)
