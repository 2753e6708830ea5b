# Arbitrary bytes through the text rules of host information and as a /proc/net/dev file.
add_executable(fuzz_host_text_rules ${CMAKE_CURRENT_LIST_DIR}/host_text_rules.cpp)
target_compile_options(fuzz_host_text_rules PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_host_text_rules PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_host_text_rules PRIVATE raz_hostinfo)
