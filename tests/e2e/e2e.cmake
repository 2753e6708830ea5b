# End-to-end scenarios: each tests/e2e/*.sh runs in its own sandbox (private namespaces) against
# the built launcher installed at its real path. They skip (77) where namespaces are refused.
add_executable(sandbox_init ${CMAKE_SOURCE_DIR}/testing/sandbox/sandbox_init.c)
set(RAZ_E2E_FRAMEWORKS ${CMAKE_BINARY_DIR}/Frameworks)
file(GLOB scenarios CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.sh)
foreach(scenario IN LISTS scenarios)
  get_filename_component(name ${scenario} NAME_WE)
  add_test(NAME e2e.${name}
    COMMAND ${CMAKE_SOURCE_DIR}/testing/sandbox/sandbox.sh
      --exe $<TARGET_FILE:razuzirovoruza> --init $<TARGET_FILE:sandbox_init>
      --frameworks ${RAZ_E2E_FRAMEWORKS} --state ${CMAKE_BINARY_DIR}/e2e-state/${name}
      -- ${scenario})
  set_tests_properties(e2e.${name} PROPERTIES LABELS e2e SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
