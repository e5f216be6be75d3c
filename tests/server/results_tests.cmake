# Batches, formatting, options and metadata: unit tests and tests against quillon-server.
add_executable(results_unit_tests
    ${CMAKE_CURRENT_LIST_DIR}/fast_number_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/metadata_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/query_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/result_format_test.cpp)
target_include_directories(results_unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(results_unit_tests PRIVATE quillon_core GTest::gtest_main)
gtest_discover_tests(results_unit_tests DISCOVERY_TIMEOUT 30)

# A quillon-server per test suite, logins as the query window makes them.
add_library(results_server_session STATIC ${CMAKE_CURRENT_LIST_DIR}/server_session.cpp)
target_include_directories(results_server_session PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(results_server_session PUBLIC quillon_core test_support GTest::gtest)

add_executable(results_server_tests
    ${CMAKE_CURRENT_LIST_DIR}/fetch_result_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/metadata_server_test.cpp)
target_link_libraries(results_server_tests PRIVATE results_server_session GTest::gtest_main)
gtest_discover_tests(results_server_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
