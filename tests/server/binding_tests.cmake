# Tests of the DB-Library binding, connections and server messages.
add_executable(binding_tests
    ${CMAKE_CURRENT_LIST_DIR}/server_messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_width_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/option_command_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/server_enum_test.cpp)
target_link_libraries(binding_tests PRIVATE quillon_core GTest::gtest_main)
gtest_discover_tests(binding_tests DISCOVERY_TIMEOUT 30)

# Against a real quillon-server.
add_executable(binding_server_tests
    ${CMAKE_CURRENT_LIST_DIR}/connection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/option_binding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stop_test.cpp)
target_link_libraries(binding_server_tests PRIVATE quillon_core test_support GTest::gtest_main)
gtest_discover_tests(binding_server_tests DISCOVERY_TIMEOUT 30)
