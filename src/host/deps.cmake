find_package(CURL REQUIRED)
target_link_libraries(raz_host PUBLIC CURL::libcurl ${CMAKE_DL_LIBS})
