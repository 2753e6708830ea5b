# The framework holder tests load the stand-in libraries, copied into a per-test install
# directory from the build's Frameworks/ directory.
if(TARGET test_host AND TARGET framework_stub)
  add_dependencies(test_host framework_stub)
  target_compile_definitions(test_host PRIVATE
    RAZ_FRAMEWORK_STUB_DIR="${CMAKE_BINARY_DIR}/Frameworks")
endif()
