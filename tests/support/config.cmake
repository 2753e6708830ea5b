# A program that writes configuration values from its own process, for the tests of the lock
# shared between processes; the tests copy it into a temporary install directory.
add_executable(config_writer ${CMAKE_SOURCE_DIR}/tests/support/config_writer.cpp)
target_link_libraries(config_writer PRIVATE raz_support)
if(TARGET test_support)
  add_dependencies(test_support config_writer)
  target_compile_definitions(test_support PRIVATE RAZ_CONFIG_WRITER="$<TARGET_FILE:config_writer>")
endif()
