# A program that writes configuration values from its own process, for the tests of the lock
# shared between processes; the tests copy it into a temporary install directory.
raz_add_test_helper(support config_writer ${CMAKE_SOURCE_DIR}/tests/support/config_writer.cpp)
