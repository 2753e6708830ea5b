# Arbitrary bytes as an encrypted page, as the head of a database file and as its hot journal.
add_executable(fuzz_page_codec ${CMAKE_CURRENT_LIST_DIR}/page_codec.cpp)
target_compile_options(fuzz_page_codec PRIVATE -fsanitize=fuzzer)
target_link_options(fuzz_page_codec PRIVATE -fsanitize=fuzzer)
target_link_libraries(fuzz_page_codec PRIVATE raz_support)
