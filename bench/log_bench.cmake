# Lines per second through the log service against a plain format-and-write(2) loop.
add_executable(log_bench ${CMAKE_CURRENT_LIST_DIR}/log_bench.cpp)
target_link_libraries(log_bench PRIVATE raz_component)
