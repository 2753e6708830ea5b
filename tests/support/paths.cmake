# A program whose executable file the tests copy, delete or chroot under, to check what the
# process learns about itself from /proc/self/exe.
add_executable(paths_probe ${CMAKE_SOURCE_DIR}/tests/support/paths_probe.cpp)
target_link_libraries(paths_probe PRIVATE raz_support)
if(TARGET test_support)
  add_dependencies(test_support paths_probe)
  target_compile_definitions(test_support PRIVATE RAZ_PATHS_PROBE="$<TARGET_FILE:paths_probe>")
endif()
