# Cases that run the host information code against real interfaces, /etc files and commands.
# They need private namespaces, so they are one program run through run_isolated.sh rather
# than part of test_hostinfo.
file(GLOB hostinfo_isolated_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/hostinfo/isolated/*.cpp)
add_executable(test_hostinfo_isolated ${hostinfo_isolated_srcs})
target_link_libraries(test_hostinfo_isolated PRIVATE
  raz_hostinfo GTest::gtest GTest::gmock GTest::gtest_main)
add_test(NAME hostinfo_isolated
  COMMAND ${CMAKE_SOURCE_DIR}/tests/hostinfo/run_isolated.sh
          $<TARGET_FILE:test_hostinfo_isolated>)
set_tests_properties(hostinfo_isolated PROPERTIES
  LABELS "unit;namespace" SKIP_RETURN_CODE 77 TIMEOUT 300)
