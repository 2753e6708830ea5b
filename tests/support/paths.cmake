# A program whose executable file the tests copy, delete or chroot under, to check what the
# process learns about itself from /proc/self/exe.
raz_add_test_helper(support paths_probe ${CMAKE_SOURCE_DIR}/tests/support/paths_probe.cpp)
