target_link_libraries(raz_component PUBLIC Boost::log Boost::log_setup Boost::thread Boost::filesystem)
target_compile_definitions(raz_component PUBLIC BOOST_LOG_DYN_LINK)
