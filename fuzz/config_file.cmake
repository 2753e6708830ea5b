# Arbitrary bytes as a configuration file, loaded, saved and loaded again.
add_executable(fuzz_config_file ${CMAKE_CURRENT_LIST_DIR}/config_file.cpp)
target_compile_options(fuzz_config_file PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_config_file PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_config_file PRIVATE raz_support)
